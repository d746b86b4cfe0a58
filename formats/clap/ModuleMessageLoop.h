#pragma once

#include <clap/host.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ClapLayer
{
/** The framework's message loop, shared by every plug-in instance of the module.

    The framework keeps one message queue per module, and its Linux loop must never be entered by
    two threads at once. So one thread is the message thread for every instance: the thread that
    initialises the module's first instance, which in a CLAP host is the host's main thread. It
    stays so while any initialised instance lives; when the last one goes, the module forgets it
    and the next instance to be initialised chooses again.

    Only that thread dispatches, and never inside its own dispatch (a host may turn its loop
    inside a plug-in's call). It dispatches from the timer of every instance whose host offers
    timer support. While no such instance lives, or while their timers have all gone silent (a
    host may end them itself), a thread of the module asks the host of one instance at a time for
    main-thread time (request_callback, which any thread may call), at the timer's pace, and the
    dispatch runs in that instance's on_main_thread. That thread never touches the queue, and
    holds no lock of the module's while it is inside the host: some hosts take a lock of their own
    there that they also hold while they call instances. A host that leaves the request unanswered
    for a while is passed over for the next; with no host that answers, nothing runs the loop, and
    instances answer what needs no loop (their parameters and their state) all the same.

    Made and destroyed on the message thread, by the instances that share it.
*/
class ModuleMessageLoop
{
public:
    /** One initialised instance, as the loop knows it. */
    struct Member
    {
        const clap_host_t& host;

        /** Its host's timer fires on the message thread and runs the loop. */
        bool timerDriven = false;
    };

    /** The calling thread becomes the framework's message thread. */
    ModuleMessageLoop();
    ~ModuleMessageLoop();

    ModuleMessageLoop (const ModuleMessageLoop&) = delete;
    ModuleMessageLoop& operator= (const ModuleMessageLoop&) = delete;

    bool isMessageThread() const noexcept { return std::this_thread::get_id() == messageThread; }

    /** Called on the message thread; an instance whose host calls from another thread does not
        join, since its host's main thread cannot run the loop. */
    void join (const Member& member);
    void leave (const Member& member);

    /** The member's host gave the main-thread time the loop asked it for. */
    void answered (const Member& member);

    /** A host's timer fired: while they fire, no host is asked for main-thread time. */
    void timerFired();

    /** Dispatches what is pending now, a bounded number of rounds; nothing off the message thread
        or inside a dispatch. */
    void dispatchPending();

    /** The pace of timers and of requests for main-thread time: 60 Hz keeps windows fluid, and
        CLAP hosts accept anything from 30 Hz up. */
    static constexpr uint32_t periodMs = 16;

private:
    using Clock = std::chrono::steady_clock;

    void askForMainThreadTime();
    void ask (std::unique_lock<std::mutex>& heldLock, const Member& member);
    bool needsRequests() const;
    bool timersAreSilent() const;
    const Member* nextToAsk() const;

    const std::thread::id messageThread = std::this_thread::get_id();

    // The message thread's own: whether it is inside a dispatch.
    bool dispatching = false;

    std::mutex lock;
    std::condition_variable membersChanged, requestEnded;
    std::vector<const Member*> members;

    // The member whose host the asking thread is inside now, without the lock.
    const Member* beingAsked = nullptr;
    const Member* asked = nullptr;
    const Member* lastToAnswer = nullptr;
    Clock::time_point askedAt;
    bool stopping = false;

    // Written on the message thread, read by the thread that asks.
    std::atomic<Clock::rep> lastTimerFired { Clock::now().time_since_epoch().count() };

    std::thread requester;
};
} // namespace ClapLayer
