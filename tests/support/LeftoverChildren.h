#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace TestSupport
{
/** Makes this test process the one that inherits what its children leave behind, so that
    endLeftoverChildren() reaches those too. Call first, while no other thread runs. */
inline void adoptOrphansOfChildren()
{
    ::prctl (PR_SET_CHILD_SUBREAPER, 1);
}

/** Ends every process still left as a child of this one. The framework's window code forks a
    settings reader from whichever module needs a desktop first; under the address sanitizer
    such a child can take the sanitizer's lock before it replaces itself with the reader, and
    then spins for ever, long after its test has passed. */
inline void endLeftoverChildren()
{
    const auto self = ::getpid();
    std::vector<pid_t> children;

    if (auto* proc = ::opendir ("/proc"))
    {
        while (const auto* entry = ::readdir (proc))
        {
            const auto pid = (pid_t) std::atoi (entry->d_name);

            if (pid <= 0 || pid == self)
                continue;

            char path[64] {};
            std::snprintf (path, sizeof (path), "/proc/%d/stat", (int) pid);

            if (auto* stat = std::fopen (path, "r"))
            {
                // pid (name) state ppid: the name may hold blanks and brackets, so read from the last ')'.
                char line[512] {};
                const auto length = std::fread (line, 1, sizeof (line) - 1, stat);
                std::fclose (stat);
                line[length] = '\0';

                const char* afterName = nullptr;

                for (const char* c = line; *c != '\0'; ++c)
                    if (*c == ')')
                        afterName = c + 1;

                char state = 0;
                int parent = 0;

                if (afterName != nullptr && std::sscanf (afterName, " %c %d", &state, &parent) == 2 && parent == self)
                    children.push_back (pid);
            }
        }

        ::closedir (proc);
    }

    for (const auto pid : children)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}
} // namespace TestSupport
