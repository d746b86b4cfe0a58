/*
 * Starts a program through posix_spawn with this process's environment plus "NAME=value"
 * overrides, every signal at its default and none blocked, and its standard error optionally sent
 * to a file. The object then tracks the child by pid: isRunning polls waitpid without blocking and
 * caches the wait status once reaped, and sendSignal, describeEnd and threadStacks read that
 * cached status. A child still running at destruction is killed and reaped.
 */
#include "hosting/SpawnedProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace HostedTests
{
namespace
{
// The text before the first '='; with no '=' the find gives npos and the whole string is the name.
std::string nameOf (const std::string& assignment)
{
    return assignment.substr (0, assignment.find ('='));
}

// Overrides come first, then each inherited entry whose name no override shares: overrides
// {"HOME=/x"} over {"HOME=/a", "PATH=/b"} give {"HOME=/x", "PATH=/b"}. An override
// "XDG_CONFIG_HOME=" leaves the variable set but empty, not removed.
std::vector<std::string> environmentWith (const std::vector<std::string>& overrides)
{
    std::vector<std::string> result (overrides);

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string assignment (*entry);
        bool overridden = false;

        for (const auto& replacement : overrides)
            overridden = overridden || nameOf (replacement) == nameOf (assignment);

        if (! overridden)
            result.push_back (assignment);
    }

    return result;
}

struct SpawnAttributes
{
    SpawnAttributes()
    {
        posix_spawnattr_init (&attributes);

        // A test runner may block or ignore signals; the program must get them as it would
        // from a desktop.
        sigset_t all, none;
        sigfillset (&all);
        sigemptyset (&none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }

    ~SpawnAttributes() { posix_spawnattr_destroy (&attributes); }

    SpawnAttributes (const SpawnAttributes&) = delete;
    SpawnAttributes& operator= (const SpawnAttributes&) = delete;

    posix_spawnattr_t attributes;
};

/** Where the program's standard error goes: where this process's goes, or into a file. */
struct StandardErrorFile
{
    explicit StandardErrorFile (const std::string& path)
    {
        posix_spawn_file_actions_init (&actions);

        // With no path no action is added, so the child inherits this process's standard error.
        if (! path.empty())
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }

    ~StandardErrorFile() { posix_spawn_file_actions_destroy (&actions); }

    StandardErrorFile (const StandardErrorFile&) = delete;
    StandardErrorFile& operator= (const StandardErrorFile&) = delete;

    posix_spawn_file_actions_t actions;
};

// The pointers point into the strings, so the vector passed in must stay unchanged until
// posix_spawn has run; the trailing nullptr ends the list as exec requires.
std::vector<char*> pointersTo (std::vector<std::string>& texts)
{
    std::vector<char*> pointers;

    for (auto& text : texts)
        pointers.push_back (text.data());

    pointers.push_back (nullptr);
    return pointers;
}
} // namespace

SpawnedProcess::SpawnedProcess (const std::string& program, const std::vector<std::string>& environmentOverrides)
    : SpawnedProcess (std::vector<std::string> { program }, environmentOverrides)
{
}

SpawnedProcess::SpawnedProcess (const std::vector<std::string>& command, const std::vector<std::string>& environmentOverrides,
                                const std::string& standardErrorFile)
{
    auto environment = environmentWith (environmentOverrides);
    // A copy, because pointersTo needs writable strings.
    auto arguments = command;
    const auto envp = pointersTo (environment);
    const auto argv = pointersTo (arguments);
    const SpawnAttributes spawnAttributes;
    const StandardErrorFile standardError (standardErrorFile);

    // posix_spawn returns its error number rather than setting errno, hence strerror on the
    // result; the path is used as given, with no PATH search.
    if (const auto error = posix_spawn (&pid, command.at (0).c_str(), &standardError.actions, &spawnAttributes.attributes,
                                        argv.data(), envp.data()))
        throw std::runtime_error ("cannot start " + command.at (0) + ": " + std::strerror (error));
}

SpawnedProcess::~SpawnedProcess()
{
    // isRunning has already reaped a child that ended, so the kill only reaches a live one, and
    // the blocking waitpid leaves no zombie.
    if (isRunning())
    {
        kill (pid, SIGKILL);

        int ignored = 0;
        waitpid (pid, &ignored, 0);
    }
}

bool SpawnedProcess::isRunning()
{
    if (status.has_value())
        return false;

    int result = 0;

    // WNOHANG makes waitpid return 0 while the child runs; a failing waitpid returning -1 also
    // counts as running.
    if (waitpid (pid, &result, WNOHANG) != pid)
        return true;

    // Cached, because a pid can be reaped only once.
    status = result;
    return false;
}

void SpawnedProcess::sendSignal (int signalNumber) const
{
    if (! status.has_value())
        kill (pid, signalNumber);
}

std::string SpawnedProcess::describeEnd() const
{
    if (! status.has_value())
        return "still running";

    if (WIFEXITED (*status))
        return "exit status " + std::to_string (WEXITSTATUS (*status));

    if (WIFSIGNALED (*status))
        return "signal " + std::to_string (WTERMSIG (*status));

    return "wait status " + std::to_string (*status);
}

std::string SpawnedProcess::threadStacks() const
{
    if (status.has_value())
        return {};

    // Stderr is discarded, so with no gdb the pipe yields nothing and the result is empty.
    const auto command = "gdb -p " + std::to_string (pid) + " -batch -nx -ex 'thread apply all bt 30' 2>/dev/null";
    std::string stacks;

    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char chunk[4096];

        for (size_t read = 0; (read = std::fread (chunk, 1, sizeof (chunk), pipe)) > 0;)
            stacks.append (chunk, read);

        ::pclose (pipe);
    }

    return stacks;
}
} // namespace HostedTests
