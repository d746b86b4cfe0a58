#include <gtest/gtest.h>

#include "platform/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
/** Runs until asked to stop (or ten seconds pass) and records that it ran and that it is gone. */
class StoppableJob final : public juce::ThreadPoolJob
{
public:
    StoppableJob (std::atomic<bool>& startedFlag, std::atomic<bool>& deletedFlag)
        : juce::ThreadPoolJob ("stoppable"), started (startedFlag), deleted (deletedFlag)
    {
    }

    ~StoppableJob() override { deleted = true; }

    JobStatus runJob() override
    {
        started = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (! shouldExit() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        return jobHasFinished;
    }

private:
    std::atomic<bool>& started;
    std::atomic<bool>& deleted;
};

bool waitFor (const std::atomic<bool>& flag)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (! flag.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    return flag.load();
}
} // namespace

TEST (WorkerPool, StopsRunningJobsDropsQueuedWorkAndFreesOwnedJobsBeforeSayingSo)
{
    platform::WorkerPool pool (1);
    std::atomic<bool> started { false }, deleted { false }, queuedRan { false };

    pool.addJob (new StoppableJob (started, deleted), true);
    ASSERT_TRUE (waitFor (started));
    pool.addJob ([&queuedRan] { queuedRan = true; });
    EXPECT_EQ (pool.getNumJobs(), 2);

    // A bounded wait that the job outlasts says so, and leaves it running.
    EXPECT_FALSE (pool.removeAllJobs (false, 20));
    EXPECT_FALSE (deleted.load());

    EXPECT_TRUE (pool.removeAllJobs (true, -1));
    EXPECT_TRUE (deleted.load());
    EXPECT_EQ (pool.getNumJobs(), 0);

    // The pool still works after a removal, and the dropped work never ran.
    std::atomic<bool> laterRan { false };
    pool.addJob ([&laterRan] { laterRan = true; });
    EXPECT_TRUE (waitFor (laterRan));
    EXPECT_FALSE (queuedRan.load());
}

TEST (WorkerPool, EndingWaitsForWorkThatIgnoresStopRequestsAndReleasesWhatItHeld)
{
    std::atomic<bool> started { false }, finished { false };
    auto held = std::make_shared<int> (0);
    std::weak_ptr<int> watch = held;

    {
        platform::WorkerPool pool (2);

        // Longer than the framework's pool gives an idle thread before killing it.
        pool.addJob ([&started, &finished, held = std::move (held)]
        {
            started = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (700));
            finished = true;
        });

        ASSERT_TRUE (waitFor (started));
    }

    EXPECT_TRUE (finished.load());
    EXPECT_TRUE (watch.expired());
}
