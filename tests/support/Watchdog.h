#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace TestSupport
{
/** Ends the test process with a message when the work it guards has not finished by the
    deadline. For work that, when it goes wrong, blocks in a system call or spins with no way to
    stop it from outside: the test then fails at once instead of waiting for the test runner's
    time-out. */
class Watchdog
{
public:
    Watchdog (std::string whatRuns, int timeoutMs)
        : what (std::move (whatRuns)),
          guard ([this, timeoutMs]
                 {
                     std::unique_lock<std::mutex> lock (mutex);

                     if (! finished.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return done; }))
                     {
                         std::fprintf (stderr, "still running after %d ms: %s\n", timeoutMs, what.c_str());
                         std::fflush (stderr);
                         std::abort();
                     }
                 })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        finished.notify_all();
        guard.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    const std::string what;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread guard;
};
} // namespace TestSupport
