#include "link/KnobBatchProcessor.h"

#include "platform/Ipv4Address.h"
#include "platform/TcpStream.h"

#include <cmath>
#include <cstring>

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
        send();
        owner.requestFinished (unit);
        return jobHasFinished;
    }

private:
    void send()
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
            return;

        if (stream.sendAll (request.toRawUTF8(), request.getNumBytesAsUTF8(), deadline, cancel))
            stream.waitReadable (deadline.remainingMs(), cancel);
    }

    KnobBatchProcessor& owner;
    const std::uint64_t unit;
    const juce::String path;
};

//==============================================================================
KnobBatchProcessor::KnobBatchProcessor()
{
    startTimer (batchPeriodMs);
}

KnobBatchProcessor::~KnobBatchProcessor()
{
    // Returns once the timer thread has ended, so no tick runs from here on.
    stopTimer();

    {
        const juce::ScopedLock sl (lanesLock);
        shuttingDown = true;
    }

    // Waits are cut short by shouldExit, so running requests end almost at once; the pool's own
    // destructor then waits for its threads.
    pool.removeAllJobs (true, requestTimeoutMs);
}

void KnobBatchProcessor::queueKnobValue (const juce::String& id, float value, const juce::String& host, int port) noexcept
{
    queueKnobValue (knobNumber (id), value, platform::Ipv4Address::parse (host), port);
}

void KnobBatchProcessor::queueKnobValue (int knob, float value, std::optional<platform::Ipv4Address> address, int port) noexcept
{
    if (knob < 0 || knob >= numKnobs || ! std::isfinite (value))
        return;

    const auto unit = (address && port > 0 && port <= 65535)
                        ? (((std::uint64_t) address->hostOrder << 16) | (std::uint64_t) port)
                        : std::uint64_t { 0 };

    pendingUnit.store (unit, std::memory_order_relaxed);
    pendingValueBits[(size_t) knob].store (floatBits (value), std::memory_order_relaxed);
    pendingMask.fetch_or (1u << knob, std::memory_order_release);
}

void KnobBatchProcessor::hiResTimerCallback()
{
    const auto mask = pendingMask.exchange (0, std::memory_order_acquire);

    if (mask == 0)
        return;

    // A whole batch goes to the address given last, even when some of its values were queued
    // with another one.
    const auto unit = pendingUnit.load (std::memory_order_relaxed);

    if (unit == 0)
        return;

    const juce::ScopedLock sl (lanesLock);
    auto& lane = lanes[unit];

    for (int knob = 0; knob < numKnobs; ++knob)
        if ((mask & (1u << knob)) != 0)
            lane.waiting[knob] = bitsToFloat (pendingValueBits[(size_t) knob].load (std::memory_order_relaxed));

    dispatchIfIdle (unit, lane);
}

void KnobBatchProcessor::dispatchIfIdle (std::uint64_t unit, Lane& lane)
{
    if (lane.inFlight || lane.waiting.empty() || shuttingDown)
        return;

    lane.inFlight = true;
    pool.addJob (new SendJob (*this, unit, buildKnobPath (lane.waiting)), true);
    lane.waiting.clear();
}

void KnobBatchProcessor::requestFinished (std::uint64_t unit)
{
    const juce::ScopedLock sl (lanesLock);
    const auto found = lanes.find (unit);

    if (found == lanes.end())
        return;

    found->second.inFlight = false;

    // What gathered while this request was out follows at once rather than at the next tick.
    if (! found->second.waiting.empty())
        dispatchIfIdle (unit, found->second);
    else
        lanes.erase (found);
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
