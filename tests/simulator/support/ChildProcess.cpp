/*
 * Runs a program as a child process with pipes on its stdin and stdout, for tests that talk to it
 * in lines. The constructor makes both pipes and starts the child with `posix_spawn`. `writeLine`
 * and `readLine` then exchange text, with `readLine` buffering partial output in `pending_`.
 * `closeInput` and `signal` tell the child to end, and `waitForExit` reaps it. The destructor
 * kills and reaps a child that was never reaped, so none outlives the test.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

// The child gets the test's own environment through this.
extern char** environ;

namespace simtest {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    int toChild[2];
    int fromChild[2];
    // Both pipes are close-on-exec, so the child keeps only the ends duplicated onto its stdin and
    // stdout.
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    // The child's ends close in this process when the constructor returns. Without that,
    // `readLine` would never see end of file when the child exits.
    Socket childInput(toChild[0]);
    Socket childOutput(fromChild[1]);
    input_ = Socket(toChild[1]);
    output_ = Socket(fromChild[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors made by dup2 do not carry close-on-exec, so these survive into the child while
    // the originals close.
    posix_spawn_file_actions_adddup2(&actions, childInput.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, childOutput.get(), STDOUT_FILENO);

    std::vector<char*> argv;
    // The pointers refer to `arguments`, which outlives the spawn call. `argv[0]` is used as a
    // path, because `posix_spawn` does not search PATH.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // `pid_` is set only when the spawn succeeds, so every other member treats a non-positive pid
    // as "nothing to do".
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // A child that was already reaped is never signalled again, because its pid may have been
    // reused.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ChildProcess::writeLine(const std::string& line) {
    const std::string text = line + '\n';
    // A single write: a partial write counts as failure as much as an error does.
    return ::write(input_.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One read may bring several lines; those after the first wait in `pending_` for the next
        // call.
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        // The time left is worked out again on each pass, so all reads in one call share one
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd entry{output_.get(), POLLIN, 0};
        // A timeout (0) or an error (-1) both end the call with no line.
        if (::poll(&entry, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
        char chunk[1024];
        const ssize_t count = ::read(output_.get(), chunk, sizeof chunk);
        // End of file or a read error gives no line. Any unfinished line stays in `pending_`.
        if (count <= 0) return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(count));
    }
}

// Closing the write end gives the child end of input on its stdin.
void ChildProcess::closeInput() { input_.reset(); }

void ChildProcess::signal(int number) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, number);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || reaped_) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            // Only a normal exit yields a code; a child killed by a signal gives nullopt but still
            // counts as reaped.
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        // The deadline is checked after waitpid, so a child that ended just in time is still
        // reaped. Between tries the loop sleeps 10ms.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace simtest
