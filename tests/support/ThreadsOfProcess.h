#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

namespace TestSupport
{
/** How many threads of this process carry the name (as the kernel keeps it: at most 15
    characters). */
inline int countThreadsNamed (const std::string& name)
{
    int count = 0;

    if (auto* tasks = opendir ("/proc/self/task"))
    {
        while (const auto* entry = readdir (tasks))
        {
            std::ifstream comm ("/proc/self/task/" + std::string (entry->d_name) + "/comm");
            std::string threadName;

            if (entry->d_name[0] != '.' && std::getline (comm, threadName) && threadName == name.substr (0, 15))
                ++count;
        }

        closedir (tasks);
    }

    return count;
}
} // namespace TestSupport
