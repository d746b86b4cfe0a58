#include "link/KnobBatchProcessor.h"

#include "platform/Ipv4Address.h"
#include "platform/MonotonicClock.h"
#include "untrusted/PortNumber.h"
#include "platform/TcpStream.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

namespace
{
std::uint32_t floatBits (float value) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

float bitsToFloat (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

int knobNumber (const juce::String& id) noexcept
{
    const auto p = id.getCharPointer();

    if (p.isEmpty() || p[1] != 0 || ! juce::CharacterFunctions::isDigit (p[0]))
        return -1;

    const auto number = (int) (p[0] - '0');
    return number < KnobBatchProcessor::numKnobs ? number : -1;
}

constexpr std::int64_t nsPerMs = 1000000;

// A unit's address and HTTP port packed into one word, 0 meaning none.
std::uint64_t unitKey (std::optional<platform::Ipv4Address> address, int port) noexcept
{
    return (address && QAW::isPortNumber (port)) ? (((std::uint64_t) address->hostOrder << 16) | (std::uint64_t) port)
                                                 : std::uint64_t { 0 };
}

platform::Ipv4Address unitAddress (std::uint64_t unit) noexcept { return { (std::uint32_t) (unit >> 16) }; }
int unitPort (std::uint64_t unit) noexcept { return (int) (unit & 0xffff); }
} // namespace

//==============================================================================
/** One request on a pool thread: connect, send, wait for the unit to start answering, close. */
class KnobBatchProcessor::SendJob final : public juce::ThreadPoolJob
{
public:
    SendJob (KnobBatchProcessor& ownerToUse, std::uint64_t unitToUse, juce::String pathToUse)
        : juce::ThreadPoolJob ("Knob batch"), owner (ownerToUse), unit (unitToUse), path (std::move (pathToUse))
    {
    }

    JobStatus runJob() override
    {
        owner.requestFinished (unit, send());
        return jobHasFinished;
    }

private:
    /** True when the request reached the unit: connected, and every byte of it written. */
    bool send()
    {
        const auto cancel = [this] { return shouldExit(); };
        const platform::Deadline deadline (requestTimeoutMs);
        const auto address = unitAddress (unit);
        const auto port = unitPort (unit);

        auto host = address.toString();

        if (port != 80)
            host << ":" << port;

        const auto request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";

        platform::TcpStream stream;

        if (stream.connect (address, port, deadline.remainingMs(), cancel) != platform::TcpStream::ConnectResult::connected)
            return false;

        if (! stream.sendAll (request.toRawUTF8(), request.getNumBytesAsUTF8(), deadline, cancel))
            return false;

        stream.waitReadable (deadline.remainingMs(), cancel);
        return true;
    }

    KnobBatchProcessor& owner;
    const std::uint64_t unit;
    const juce::String path;
};

//==============================================================================
KnobBatchProcessor::KnobBatchProcessor()
    : juce::Thread ("Knob batch sender")
{
    ::sem_init (&wakeSignal, 0, 0);
    startThread (juce::Thread::Priority::high);
}

KnobBatchProcessor::~KnobBatchProcessor()
{
    // The post cuts short whatever the sender's thread waits for, asleep or between gathers, so
    // it ends at once and gathers nothing from here on.
    signalThreadShouldExit();
    ::sem_post (&wakeSignal);
    stopThread (-1);
    ::sem_destroy (&wakeSignal);

    {
        const juce::ScopedLock sl (lanesLock);
        shuttingDown = true;
    }

    // Waits are cut short by shouldExit, so running requests end almost at once; the pool's own
    // destructor then waits for its threads.
    pool.removeAllJobs (true, requestTimeoutMs);
}

KnobBatchProcessor::Batch::Batch (KnobBatchProcessor& senderToUse) noexcept
    : sender (senderToUse)
{
    sender.pendingState.fetch_add (oneOpenBatch, std::memory_order_seq_cst);
}

KnobBatchProcessor::Batch::~Batch()
{
    const auto state = sender.pendingState.fetch_sub (oneOpenBatch, std::memory_order_seq_cst) - oneOpenBatch;

    if (canBeGathered (state))
        sender.wakeIfAsleep();
}

void KnobBatchProcessor::queueKnobValue (const juce::String& id, float value, const juce::String& host, int port) noexcept
{
    queueKnobValue (knobNumber (id), value, platform::Ipv4Address::parse (host), port);
}

void KnobBatchProcessor::queueKnobValue (int knob, float value, std::optional<platform::Ipv4Address> address, int port) noexcept
{
    if (knob < 0 || knob >= numKnobs || ! std::isfinite (value))
        return;

    pendingUnit.store (unitKey (address, port), std::memory_order_relaxed);
    pendingValueBits[(size_t) knob].store (floatBits (value), std::memory_order_relaxed);
    // Sequentially consistent with the sender thread's "asleep, then check the state": either it
    // sees this value before sleeping or this call sees it asleep and wakes it.
    const auto state = pendingState.fetch_or (1u << knob, std::memory_order_seq_cst) | (1u << knob);

    if (canBeGathered (state))
        wakeIfAsleep();
}

void KnobBatchProcessor::wakeIfAsleep() noexcept
{
    if (asleep.load (std::memory_order_seq_cst) && asleep.exchange (false, std::memory_order_seq_cst))
        ::sem_post (&wakeSignal);
}

void KnobBatchProcessor::run()
{
    // The first value the sender sees after a gather starts a tick; when the tick ends, that
    // value leaves together with whatever was queued meanwhile. So values queued in one go
    // travel as one request, and gathers are at least one period apart.
    std::optional<std::int64_t> tickEnd;

    while (! threadShouldExit())
    {
        auto state = pendingState.load (std::memory_order_acquire);

        if (! canBeGathered (state))
        {
            sleepUntilQueued();
            continue;
        }

        const auto now = platform::monotonicNanoseconds();

        if (! tickEnd.has_value())
            tickEnd = now + batchPeriodMs * nsPerMs;

        if (now < *tickEnd)
        {
            waitUntil (*tickEnd);
            continue;
        }

        // Taken only while no Batch is open: one that opened since the load makes this fail.
        if (! pendingState.compare_exchange_strong (state, 0, std::memory_order_acq_rel))
            continue;

        gather (state & knobBits);
        tickEnd.reset();
    }
}

void KnobBatchProcessor::waitUntil (std::int64_t deadlineNs)
{
    const timespec deadline { (time_t) (deadlineNs / 1000000000), (long) (deadlineNs % 1000000000) };

    // Only the destructor posts while the thread is awake; an interrupted wait goes on.
    while (! threadShouldExit())
        if (::sem_clockwait (&wakeSignal, CLOCK_MONOTONIC, &deadline) != 0 && errno == ETIMEDOUT)
            return;
}

void KnobBatchProcessor::sleepUntilQueued()
{
    asleep.store (true, std::memory_order_seq_cst);

    if (canBeGathered (pendingState.load (std::memory_order_seq_cst)) || threadShouldExit())
    {
        if (asleep.exchange (false, std::memory_order_seq_cst))
            return;

        // A caller took the flag first and posts: that post is this sleep's, taken here so that
        // no stray post is left for a later wait.
    }

    while (::sem_wait (&wakeSignal) != 0 && errno == EINTR)
    {
    }
}

void KnobBatchProcessor::gather (std::uint32_t knobs)
{
    // A whole batch goes to the address given last, even when some of its values were queued
    // with another one.
    const auto unit = pendingUnit.load (std::memory_order_relaxed);

    if (unit == 0)
        return;

    const juce::ScopedLock sl (lanesLock);
    auto& lane = lanes[unit];

    // A newer value of a knob replaces one that is still waiting to be sent again.
    for (int knob = 0; knob < numKnobs; ++knob)
    {
        if ((knobs & (1u << knob)) != 0)
        {
            lane.waiting[knob] = bitsToFloat (pendingValueBits[(size_t) knob].load (std::memory_order_relaxed));
            lane.undelivered.erase (knob);
        }
    }

    dispatchIfIdle (unit, lane);
}

void KnobBatchProcessor::dispatchIfIdle (std::uint64_t unit, Lane& lane)
{
    if (lane.inFlight || lane.waiting.empty() || shuttingDown)
        return;

    lane.inFlight = true;
    lane.sending = std::move (lane.waiting);
    lane.waiting.clear();
    pool.addJob (new SendJob (*this, unit, buildKnobPath (lane.sending)), true);
}

void KnobBatchProcessor::requestFinished (std::uint64_t unit, bool reached)
{
    const juce::ScopedLock sl (lanesLock);
    const auto found = lanes.find (unit);

    if (found == lanes.end())
        return;

    auto& lane = found->second;
    lane.inFlight = false;

    // A value gathered meanwhile is newer, and leaves next anyway.
    if (! reached && ! shuttingDown && ! lane.sending.empty())
    {
        for (const auto& [knob, value] : lane.sending)
            if (lane.waiting.count (knob) == 0)
                lane.undelivered[knob] = value;

        lane.undeliveredSinceMs = (std::int64_t) platform::monotonicMilliseconds();
    }

    lane.sending.clear();

    // What gathered while this request was out follows at once rather than at the next tick.
    if (! lane.waiting.empty())
        dispatchIfIdle (unit, lane);
    else if (lane.isIdle())
        lanes.erase (found);
}

std::optional<std::int64_t> KnobBatchProcessor::undeliveredSince (platform::Ipv4Address address, int port) const
{
    const juce::ScopedLock sl (lanesLock);
    const auto found = lanes.find (unitKey (address, port));

    if (found == lanes.end() || found->second.undelivered.empty())
        return std::nullopt;

    return found->second.undeliveredSinceMs;
}

void KnobBatchProcessor::sendUndeliveredAgain (platform::Ipv4Address address, int port)
{
    const auto unit = unitKey (address, port);
    const juce::ScopedLock sl (lanesLock);
    const auto found = lanes.find (unit);

    if (found == lanes.end())
        return;

    // Nothing waits for a knob that is also waiting here: a gather drops the older value.
    auto& lane = found->second;
    lane.waiting.merge (lane.undelivered);
    lane.undelivered.clear();
    dispatchIfIdle (unit, lane);

    if (lane.isIdle())
        lanes.erase (found);
}

void KnobBatchProcessor::forgetUndelivered()
{
    forgetKnobs (knobBits);
}

void KnobBatchProcessor::forgetUndelivered (int knob)
{
    if (knob >= 0 && knob < numKnobs)
        forgetKnobs (1u << knob);
}

void KnobBatchProcessor::forgetKnobs (std::uint32_t knobs)
{
    const auto forget = [knobs] (std::map<int, float>& values)
    {
        for (auto it = values.begin(); it != values.end();)
            it = (knobs & (1u << it->first)) != 0 ? values.erase (it) : std::next (it);
    };

    const juce::ScopedLock sl (lanesLock);

    // What is on its way is forgotten too, so that its failure leaves nothing to send again.
    for (auto it = lanes.begin(); it != lanes.end();)
    {
        forget (it->second.undelivered);
        forget (it->second.sending);
        it = it->second.isIdle() ? lanes.erase (it) : std::next (it);
    }
}

juce::String KnobBatchProcessor::valueText (float value)
{
    return juce::String (value);
}

juce::String KnobBatchProcessor::buildKnobPath (const std::map<int, float>& values)
{
    juce::String path ("/knob?");
    bool first = true;

    for (const auto& [knob, value] : values)
    {
        if (! first)
            path << "/";

        path << knob << "/" << valueText (value);
        first = false;
    }

    return path;
}
