#pragma once

#include <cstdio>
#include <string>

#include <unistd.h>

namespace HostedTests
{
/** What the process writes to its standard error (file descriptor 2) while this lives, loaded
    modules included: where a plug-in's own messages go when its host offers no log. */
class CapturedStandardError
{
public:
    CapturedStandardError()
    {
        std::fflush (stderr);

        if (file != nullptr && saved >= 0)
            ::dup2 (::fileno (file), STDERR_FILENO);
    }

    ~CapturedStandardError()
    {
        release();

        if (file != nullptr)
            std::fclose (file);
    }

    CapturedStandardError (const CapturedStandardError&) = delete;
    CapturedStandardError& operator= (const CapturedStandardError&) = delete;

    /** Ends the capture and returns what it caught. */
    std::string text()
    {
        release();
        std::string caught;

        if (file == nullptr)
            return caught;

        std::rewind (file);
        char chunk[512];

        for (std::size_t read; (read = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
            caught.append (chunk, read);

        return caught;
    }

private:
    void release()
    {
        if (saved < 0)
            return;

        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
        saved = -1;
    }

    std::FILE* file = std::tmpfile();
    int saved = ::dup (STDERR_FILENO);
};
} // namespace HostedTests
