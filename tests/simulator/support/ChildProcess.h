#pragma once

#include "support/TestSockets.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

// A program started with pipes on stdin and stdout. Killed and reaped on destruction if it
// is still running, so a failing test leaves nothing behind.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool writeLine(const std::string& line);
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    void closeInput();
    void signal(int number);
    // Exit code, or nullopt when it did not exit normally in time.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    Socket input_;   // our end of its stdin
    Socket output_;  // our end of its stdout
    std::string pending_;
};

}  // namespace simtest
