#pragma once

#include "platform/Ipv4Address.h"
#include "platform/WorkerPool.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

#include <semaphore.h>

/** Carries every control change from the computer to the unit.

    Callers queue single values from any thread, the host's audio thread included: queueing is
    a handful of atomic stores, with no lock and no allocation. Every 5 ms the sender's own
    tick thread (never the message thread, whose load would make the tick drift) gathers what
    has been queued into one "/knob?" request (ids ascending, id/value pairs joined
    by "/") for the most recently given unit address and hands it to a pool of four threads.

    Once nothing has been queued for a while the tick thread sleeps, so idle instances cost
    nothing; the next queued value wakes it with a single semaphore post, and its first tick
    follows shortly after so that values queued together still travel together.

    Per unit at most one request is on its way; values queued meanwhile are coalesced and follow
    once it is done, so the unit always ends on the newest value. The unit's answer is not read;
    the sender only waits, up to 100 ms, for the unit to start answering so that requests to one
    unit never overtake each other. Values queued for an empty or invalid address are dropped.

    Owned by the processor; lives exactly as long as it does.
*/
class KnobBatchProcessor final : private juce::Thread
{
public:
    static constexpr int numKnobs = 8;
    static constexpr int batchPeriodMs = 5;
    static constexpr int requestTimeoutMs = 100;
    static constexpr int gatherAfterWakeMs = 1;
    static constexpr int idleBeforeSleepMs = 250;

    /** idleMsBeforeSleeping: how long the tick thread keeps ticking with nothing queued. */
    explicit KnobBatchProcessor (int idleMsBeforeSleeping = idleBeforeSleepMs);
    ~KnobBatchProcessor() override;

    /** Any thread, real-time safe. id is the knob number as text ("0" to "7"); other ids and
        non-finite values are ignored. host is the unit's dotted IPv4 address, port its HTTP port. */
    void queueKnobValue (const juce::String& id, float value, const juce::String& host, int port) noexcept;

    /** The same for a knob number and an address already parsed; nullopt means no unit, and the
        value is dropped. */
    void queueKnobValue (int knob, float value, std::optional<platform::Ipv4Address> unitAddress, int port) noexcept;

    /** The request path a batch of values produces, e.g. "/knob?1/127/3/64.5". */
    static juce::String buildKnobPath (const std::map<int, float>& values);

    /** The value text the unit receives: the framework's own float text (127, 64.5, 0.5). */
    static juce::String valueText (float value);

private:
    class SendJob;
    struct Lane
    {
        bool inFlight = false;
        std::map<int, float> waiting;
    };

    void run() override;
    bool tick();
    void waitUntil (std::int64_t deadlineNs);
    void sleepUntilQueued();
    void dispatchIfIdle (std::uint64_t unit, Lane& lane);
    void requestFinished (std::uint64_t unit);

    // Written by any thread without locking: one value slot per knob, a mask of slots holding an
    // unsent value, and the unit address packed as (IPv4 << 16) | port, 0 meaning none.
    std::array<std::atomic<std::uint32_t>, numKnobs> pendingValueBits {};
    std::atomic<std::uint32_t> pendingMask { 0 };
    std::atomic<std::uint64_t> pendingUnit { 0 };

    // Set by the tick thread before it sleeps; whoever clears it posts wakeSignal, so one post
    // per sleep and none while the thread ticks.
    std::atomic<bool> asleep { false };
    sem_t wakeSignal;
    const std::int64_t idleNsBeforeSleeping;

    // Timer thread and pool threads.
    juce::CriticalSection lanesLock;
    std::map<std::uint64_t, Lane> lanes;
    bool shuttingDown = false;

    platform::WorkerPool pool { 4 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBatchProcessor)
};
