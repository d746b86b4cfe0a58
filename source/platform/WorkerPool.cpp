/*
 * Runs queued work in queue order on a fixed set of std::thread workers that share one deque, one
 * mutex and two condition variables. A job is either a juce::ThreadPoolJob, which can be asked to
 * stop, or a plain function. Interruptible jobs are listed in `running`, and every job counts in
 * numRunning until its object is destroyed. removeAllJobs and the destructor wait on jobEnded for
 * that count to reach zero; the destructor then sets `ending` and joins every thread.
 */
#include "platform/WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace platform
{
void WorkerPool::Job::run()
{
    if (poolJob == nullptr)
    {
        work();
        return;
    }

    // Yielding between runs lets other threads be scheduled; any other result, jobHasFinished
    // included, ends the loop.
    while (poolJob->runJob() == juce::ThreadPoolJob::jobNeedsRunningAgain && ! poolJob->shouldExit())
        std::this_thread::yield();
}

void WorkerPool::Job::discard()
{
    if (ownsPoolJob)
        delete poolJob;

    poolJob = nullptr;
}

//==============================================================================
WorkerPool::WorkerPool (int numberOfThreads)
{
    // There is always at least one thread, so a count of 0 or below still gives a pool that runs
    // its work.
    const auto count = std::max (1, numberOfThreads);
    threads.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        threads.emplace_back ([this] { runThread(); });
}

WorkerPool::~WorkerPool()
{
    // Queued work is dropped first, so once `ending` is set the threads find an empty queue and
    // return instead of starting more.
    removeAllJobs (true, -1);

    {
        const std::lock_guard<std::mutex> sl (lock);
        ending = true;
    }

    workArrived.notify_all();

    for (auto& thread : threads)
        thread.join();
}

void WorkerPool::addJob (juce::ThreadPoolJob* job, bool deleteWhenFinished)
{
    jassert (job != nullptr);

    {
        const std::lock_guard<std::mutex> sl (lock);
        queued.push_back ({ job, deleteWhenFinished, {} });
    }

    workArrived.notify_one();
}

void WorkerPool::addJob (std::function<void()> work)
{
    jassert (work != nullptr);

    {
        const std::lock_guard<std::mutex> sl (lock);
        queued.push_back ({ nullptr, false, std::move (work) });
    }

    workArrived.notify_one();
}

bool WorkerPool::removeAllJobs (bool interruptRunningJobs, int timeoutMs)
{
    std::deque<Job> dropped;
    std::unique_lock<std::mutex> sl (lock);
    dropped.swap (queued);

    if (interruptRunningJobs)
        for (auto* job : running)
            job->signalJobShouldExit();

    const auto nothingRuns = [this] { return numRunning == 0; };

    if (timeoutMs < 0)
        jobEnded.wait (sl, nothingRuns);
    else
        jobEnded.wait_for (sl, std::chrono::milliseconds (timeoutMs), nothingRuns);

    const auto done = nothingRuns();
    sl.unlock();

    // Outside the lock: a job's destructor may queue or remove work of its own.
    for (auto& job : dropped)
        job.discard();

    return done;
}

int WorkerPool::getNumJobs() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) queued.size() + numRunning;
}

void WorkerPool::runThread()
{
    std::unique_lock<std::mutex> sl (lock);

    for (;;)
    {
        // A thread woken with `ending` set while work is still queued keeps taking work; it
        // returns only once the queue is empty.
        workArrived.wait (sl, [this] { return ending || ! queued.empty(); });

        if (queued.empty())
            return;

        auto job = std::move (queued.front());
        queued.pop_front();
        ++numRunning;

        if (job.poolJob != nullptr)
            running.push_back (job.poolJob);

        sl.unlock();
        job.run();
        sl.lock();

        // No one may ask it to stop once it is gone; it counts as running until it is, so
        // that what it uses outlives it.
        if (job.poolJob != nullptr)
            running.erase (std::find (running.begin(), running.end(), job.poolJob));

        sl.unlock();
        // The job is destroyed outside the lock, and numRunning drops only after that, so when
        // removeAllJobs returns true no job object is left alive.
        job.discard();
        job.work = nullptr;
        sl.lock();

        --numRunning;
        jobEnded.notify_all();
    }
}
} // namespace platform
