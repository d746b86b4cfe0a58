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
    a handful of atomic stores, with no lock and no allocation. The sender's own thread (never
    the message thread, whose load would delay it) gathers what has been queued into one
    "/knob?" request (ids ascending, id/value pairs joined by "/") for the most recently given
    unit address and hands it to a pool of four threads.

    The first value queued after a gather starts a tick and is gathered when it ends, 5 ms
    later, with everything queued meanwhile; so gathers are at least 5 ms apart, and a fast
    movement produces at most one request per 5 ms, each carrying every knob that changed since
    the one before. While nothing is queued the thread sleeps, so idle instances cost nothing; the next
    queued value wakes it with a single semaphore post. Values that must reach the unit together
    however the caller's thread is scheduled are queued through one Batch: nothing queued while a
    Batch is open is gathered before it ends.

    Per unit at most one request is on its way; values queued meanwhile are coalesced and follow
    once it is done, so the unit always ends on the newest value. The unit's answer is not read;
    the sender only waits, up to 100 ms, for the unit to start answering so that requests to one
    unit never overtake each other. Values queued for an empty or invalid address are dropped.

    A request reached the unit when its connection was made and the whole request was written;
    the unit has it then, whether or not it answers in time, and it is never sent again. The
    values of a request that did not reach its unit (no connection, or the request not written
    whole) wait for that unit, each until a newer value of its knob is gathered for it; the owner
    sends them again, as one request, once it has heard from the unit again, or forgets them when
    other values replaced them.

    Owned by the processor; lives exactly as long as it does.
*/
class KnobBatchProcessor final : private juce::Thread
{
public:
    static constexpr int numKnobs = 8;
    static constexpr int batchPeriodMs = 5;
    static constexpr int requestTimeoutMs = 100;

    KnobBatchProcessor();
    ~KnobBatchProcessor() override;

    /** Values that travel as one request, whatever the sender's thread does while they are
        queued: what is queued through the sender from the Batch's start to its end, through the
        Batch or not, is gathered only once it ends. Any thread, real-time safe; keep it short,
        since every value of the sender waits for it. */
    class Batch final
    {
    public:
        explicit Batch (KnobBatchProcessor& senderToUse) noexcept;
        ~Batch();

        void queueKnobValue (const juce::String& id, float value, const juce::String& host, int port) noexcept
        {
            sender.queueKnobValue (id, value, host, port);
        }

    private:
        KnobBatchProcessor& sender;

        JUCE_DECLARE_NON_COPYABLE (Batch)
    };

    /** Any thread, real-time safe. id is the knob number as text ("0" to "7"); other ids and
        non-finite values are ignored. host is the unit's dotted IPv4 address, port its HTTP port. */
    void queueKnobValue (const juce::String& id, float value, const juce::String& host, int port) noexcept;

    /** The same for a knob number and an address already parsed; nullopt means no unit, and the
        value is dropped. */
    void queueKnobValue (int knob, float value, std::optional<platform::Ipv4Address> unitAddress, int port) noexcept;

    /** Not the audio thread: the moment (monotonic milliseconds) the latest request to this unit
        failed whose values still wait for it; nothing when no value waits. */
    [[nodiscard]] std::optional<std::int64_t> undeliveredSince (platform::Ipv4Address address, int port) const;

    /** Not the audio thread: the values waiting for this unit leave again, in one request with
        whatever is queued for it meanwhile. */
    void sendUndeliveredAgain (platform::Ipv4Address address, int port);

    /** Not the audio thread: the values the unit holds now come from elsewhere (the unit's own,
        taken over, or another instance's); nothing waiting, or on its way now, is sent again. */
    void forgetUndelivered();

    /** The same for one knob only. */
    void forgetUndelivered (int knob);

    /** The request path a batch of values produces, e.g. "/knob?1/127/3/64.5". */
    static juce::String buildKnobPath (const std::map<int, float>& values);

    /** The value text the unit receives: the framework's own float text (127, 64.5, 0.5). */
    static juce::String valueText (float value);

private:
    class SendJob;
    struct Lane
    {
        bool inFlight = false;
        std::map<int, float> waiting;     // gathered, not sent yet
        std::map<int, float> sending;     // the request on its way, less what was forgotten since
        std::map<int, float> undelivered; // from requests that did not reach the unit
        std::int64_t undeliveredSinceMs = 0;

        [[nodiscard]] bool isIdle() const noexcept { return ! inFlight && waiting.empty() && undelivered.empty(); }
    };

    void run() override;
    void gather (std::uint32_t knobs);
    void waitUntil (std::int64_t deadlineNs);
    void sleepUntilQueued();
    void wakeIfAsleep() noexcept;
    void dispatchIfIdle (std::uint64_t unit, Lane& lane);
    void requestFinished (std::uint64_t unit, bool reached);
    void forgetKnobs (std::uint32_t knobs);

    // Written by any thread without locking: one value slot per knob, and the unit address
    // packed as (IPv4 << 16) | port, 0 meaning none. pendingState holds, in its low bits, the
    // slots with an unsent value and, from bit 16 on, the number of open Batches; one word, so
    // the sender's thread takes the values only at a moment when no Batch is open.
    static constexpr std::uint32_t knobBits = (1u << numKnobs) - 1;
    static constexpr std::uint32_t oneOpenBatch = 1u << 16;
    static constexpr bool canBeGathered (std::uint32_t state) noexcept { return (state & knobBits) != 0 && state < oneOpenBatch; }
    std::array<std::atomic<std::uint32_t>, numKnobs> pendingValueBits {};
    std::atomic<std::uint32_t> pendingState { 0 };
    std::atomic<std::uint64_t> pendingUnit { 0 };

    // Set by the sender's thread before it sleeps; whoever clears it posts wakeSignal, so one
    // post per sleep and none while the thread is awake.
    std::atomic<bool> asleep { false };
    sem_t wakeSignal;

    // Sender's thread, pool threads and the owner's calls about undelivered values.
    mutable juce::CriticalSection lanesLock;
    std::map<std::uint64_t, Lane> lanes;
    bool shuttingDown = false;

    platform::WorkerPool pool { 4 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBatchProcessor)
};
