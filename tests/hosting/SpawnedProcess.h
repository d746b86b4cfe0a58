#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace HostedTests
{
/** A program started as a desktop session starts one: with this process's environment, some
    variables replaced, and default signal handling. One still running when this object goes
    is killed and reaped, so a failing test leaves nothing behind.
*/
class SpawnedProcess
{
public:
    /** Each override is "NAME=value"; throws std::runtime_error when the program can't start. */
    SpawnedProcess (const std::string& program, const std::vector<std::string>& environmentOverrides);

    /** The same, with the program's arguments after it, and its standard error written to a
        file when one is named. */
    SpawnedProcess (const std::vector<std::string>& command, const std::vector<std::string>& environmentOverrides,
                    const std::string& standardErrorFile = {});
    ~SpawnedProcess();

    SpawnedProcess (const SpawnedProcess&) = delete;
    SpawnedProcess& operator= (const SpawnedProcess&) = delete;

    /** Reaps the program if it has ended. */
    bool isRunning();

    void sendSignal (int signalNumber) const;

    /** The wait status, once the program has ended and been reaped. */
    std::optional<int> waitStatus() const noexcept { return status; }

    /** How the program ended ("exit status 0", "signal 11"), or "still running". */
    std::string describeEnd() const;

    /** Where each thread of the program still running is, as the debugger reads it: what a
        program that stopped answering was waiting for. Empty once it has ended, or without gdb. */
    std::string threadStacks() const;

private:
    pid_t pid = -1;
    std::optional<int> status;
};
} // namespace HostedTests
