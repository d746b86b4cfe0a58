#include "ModuleMessageLoop.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <system_error>

namespace juce
{
// The framework's own Linux loop step (juce_events); its plug-in formats drive it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace ClapLayer
{
namespace
{
// Work that posts more work must not hold the host's main thread for ever.
constexpr int maxRoundsPerDispatch = 64;

// How long a host may leave a request for main-thread time unanswered before the next
// instance's host is asked, and how long hosts' timers may stay silent before hosts are asked at
// all: a busy host answers late, a host that ignores requests or ended its timers never does.
constexpr auto patience = std::chrono::milliseconds (500);
} // namespace

ModuleMessageLoop::ModuleMessageLoop()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    try
    {
        requester = std::thread ([this] { askForMainThreadTime(); });
    }
    catch (const std::system_error&)
    {
        // Without the thread only hosts' timers run the loop; everything else still answers.
    }
}

ModuleMessageLoop::~ModuleMessageLoop()
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        stopping = true;
    }

    membersChanged.notify_all();

    if (requester.joinable())
        requester.join();
}

void ModuleMessageLoop::join (const Member& member)
{
    jassert (isMessageThread());

    // A new timer gets its time to fire before it counts as silent.
    if (member.timerDriven)
        timerFired();

    {
        const std::lock_guard<std::mutex> sl (lock);
        members.push_back (&member);
    }

    membersChanged.notify_all();
}

void ModuleMessageLoop::leave (const Member& member)
{
    {
        // Waits for a request the thread is making of this member's host: none comes later. A
        // host that takes a lock of its own in request_callback and holds it while it destroys
        // the very instance being asked would wait here for ever; calling it after destroy would
        // be no better.
        std::unique_lock<std::mutex> sl (lock);
        requestEnded.wait (sl, [&] { return beingAsked != &member; });
        members.erase (std::remove (members.begin(), members.end(), &member), members.end());

        if (asked == &member)
            asked = nullptr;

        if (lastToAnswer == &member)
            lastToAnswer = nullptr;
    }

    membersChanged.notify_all();
}

void ModuleMessageLoop::answered (const Member& member)
{
    if (! isMessageThread() || dispatching)
        return;

    const std::lock_guard<std::mutex> sl (lock);

    if (asked == &member)
        asked = nullptr;

    lastToAnswer = &member;
}

void ModuleMessageLoop::timerFired()
{
    if (isMessageThread())
        lastTimerFired.store (Clock::now().time_since_epoch().count());
}

void ModuleMessageLoop::dispatchPending()
{
    // The framework's loop step must never run on two threads, nor inside itself.
    if (! isMessageThread() || dispatching)
        return;

    const juce::ScopedValueSetter<bool> inside (dispatching, true);

    for (int round = 0; round < maxRoundsPerDispatch; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return;
}

bool ModuleMessageLoop::needsRequests() const
{
    return ! members.empty()
           && (timersAreSilent()
               || std::none_of (members.begin(), members.end(), [] (const Member* member) { return member->timerDriven; }));
}

bool ModuleMessageLoop::timersAreSilent() const
{
    return Clock::now() - Clock::time_point (Clock::duration (lastTimerFired.load())) >= patience;
}

const ModuleMessageLoop::Member* ModuleMessageLoop::nextToAsk() const
{
    // The host that answered last is asked again; after a request left unanswered, the next in turn.
    if (asked == nullptr)
        return lastToAnswer != nullptr ? lastToAnswer : members.front();

    const auto unanswered = std::find (members.begin(), members.end(), asked);
    return unanswered == members.end() || std::next (unanswered) == members.end() ? members.front() : *std::next (unanswered);
}

void ModuleMessageLoop::askForMainThreadTime()
{
    juce::Thread::setCurrentThreadName ("Orvalith requests");
    std::unique_lock<std::mutex> sl (lock);

    while (! stopping)
    {
        if (! needsRequests())
        {
            // Timers that fire now may fall silent later.
            if (members.empty())
                membersChanged.wait (sl);
            else
                membersChanged.wait_for (sl, patience);

            continue;
        }

        // At most one request waits for its answer at a time.
        if (asked == nullptr || Clock::now() - askedAt >= patience)
        {
            asked = nextToAsk();
            askedAt = Clock::now();
            ask (sl, *asked);
        }

        membersChanged.wait_for (sl, std::chrono::milliseconds (periodMs));
    }
}

void ModuleMessageLoop::ask (std::unique_lock<std::mutex>& heldLock, const Member& member)
{
    // Any thread may ask. The member cannot leave meanwhile: leave waits for this request.
    beingAsked = &member;
    heldLock.unlock();

    if (member.host.request_callback != nullptr)
        member.host.request_callback (&member.host);

    heldLock.lock();
    beingAsked = nullptr;
    requestEnded.notify_all();
}
} // namespace ClapLayer
