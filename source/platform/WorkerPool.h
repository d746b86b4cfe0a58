#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform
{
/** A fixed set of threads that run queued work, in the order it was queued.

    The framework's pool gives its idle threads half a second to end and then kills them; on a
    loaded machine a thread that is not scheduled within that time is cut off holding whatever it
    held, and what its owner frees next is used after it was freed. Everything these threads run
    watches a stop flag and waits only with bounds, so this pool waits for its threads to end
    instead, however long a busy machine takes to let them.

    Any thread may queue work or remove it; the destructor runs on the owner's thread and must not
    be called from one of the pool's own threads. */
class WorkerPool final
{
public:
    explicit WorkerPool (int numberOfThreads);

    /** Drops queued work, asks running jobs to stop and waits until every thread has ended. */
    ~WorkerPool();

    /** Queues a job that can be asked to stop (through its shouldExit()). The pool deletes it
        once it has run when deleteWhenFinished is true. */
    void addJob (juce::ThreadPoolJob* job, bool deleteWhenFinished);

    /** Queues work that watches its owner's own flags to end early. */
    void addJob (std::function<void()> work);

    /** Drops queued work, asks running jobs to stop if interruptRunningJobs, and waits up to
        timeoutMs (-1: as long as it takes) for the running ones to end.
        Returns true when nothing runs any more. */
    bool removeAllJobs (bool interruptRunningJobs, int timeoutMs);

    /** How many jobs are queued or running. */
    [[nodiscard]] int getNumJobs() const;

private:
    struct Job
    {
        juce::ThreadPoolJob* poolJob = nullptr;
        bool ownsPoolJob = false;
        std::function<void()> work;

        void run();
        void discard();
    };

    void runThread();

    mutable std::mutex lock;
    std::condition_variable workArrived;
    std::condition_variable jobEnded;
    std::deque<Job> queued;              ///< guarded by lock
    std::vector<juce::ThreadPoolJob*> running; ///< guarded by lock; only interruptible jobs
    int numRunning = 0;                  ///< guarded by lock
    bool ending = false;                 ///< guarded by lock

    std::vector<std::thread> threads;    ///< owner's thread only

    JUCE_DECLARE_NON_COPYABLE (WorkerPool)
};
} // namespace platform
