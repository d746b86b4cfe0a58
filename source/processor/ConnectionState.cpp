/*
 * Keeps the connection manager's bookkeeping: numbered attempts and user choices, kick, sweep and
 * stream deadlines, and the held serial with any values waiting to be pushed. The attempt and
 * sweep flags are atomics so that pool jobs can clear them, while the two serial strings change
 * only under serialMutex.
 */
#include "processor/ConnectionState.h"

namespace QAW
{
std::uint64_t ConnectionState::beginAttempt() noexcept
{
    // Attempts are numbered from 1, so 0 means that none is in flight and also serves as the
    // refusal value; with lastAttempt 4 and no attempt under way, the flag becomes 5 and 5 is
    // returned.
    std::uint64_t none = 0;

    if (! attemptInFlight.compare_exchange_strong (none, lastAttempt + 1))
        return 0;

    return ++lastAttempt;
}

void ConnectionState::endAttempt (std::uint64_t attempt) noexcept
{
    // Clears the flag only while it still names this attempt, so an attempt that a later choose()
    // replaced leaves the newer attempt's flag alone.
    attemptInFlight.compare_exchange_strong (attempt, 0);
}

void ConnectionState::choose (const juce::String& address, const juce::String& serial)
{
    // Leaving served out resets it to false, and clearing the flag lets the next kick start an
    // attempt at once.
    choice = { choice.number + 1, address, serial };
    attemptInFlight.store (0);
}

bool ConnectionState::isStale (std::uint64_t choiceNumber, const juce::String& address, const juce::String& serial) const
{
    if (choiceNumber == choice.number)
        return false;

    // If choice 3 confirms serial ABC, a unit found for choice 2 with serial ABC is kept and any
    // other serial is stale.
    if (choice.serial.isNotEmpty())
        return serial != choice.serial;

    return choice.address.isEmpty() || address != choice.address;
}

bool ConnectionState::takeSilentUnitCheckIfDue (std::int64_t nowMs) noexcept
{
    if (streamDueMs == 0 || nowMs < streamDueMs)
        return false;

    streamDueMs = 0;
    return true;
}

bool ConnectionState::takeKickIfDue (std::int64_t nowMs) noexcept
{
    // A lastKickMs of 0 makes the kick due at once; with the last kick at 10000, a tick at 14000
    // is too early and one at 15000 is due.
    if (lastKickMs != 0 && nowMs - lastKickMs < reconnectIntervalMs)
        return false;

    lastKickMs = nowMs;
    return true;
}

bool ConnectionState::takeSweepIfDue (std::int64_t nowMs)
{
    // With the last sweep at 20000 and a jitter of 3000, the next sweep falls due at 38000.
    if (nowMs - lastSweepMs < sweepJitterMs + sweepIntervalMs)
        return false;

    // The jitter drawn now lengthens the wait before the next sweep, so the sweeps of
    // several instances drift apart.
    lastSweepMs = nowMs;
    sweepJitterMs = juce::Random::getSystemRandom().nextInt (sweepJitterRangeMs);
    return true;
}

juce::String ConnectionState::heldSerial() const
{
    const std::lock_guard<std::mutex> lock (serialMutex);
    return held;
}

void ConnectionState::hold (const juce::String& serial)
{
    const std::lock_guard<std::mutex> lock (serialMutex);
    held = serial;

    // Values pending for the same serial survive, so holding that unit again keeps its push.
    if (pushPendingFor != serial)
        pushPendingFor = {};
}

void ConnectionState::holdIfNone (const juce::String& serial)
{
    const std::lock_guard<std::mutex> lock (serialMutex);

    if (held.isEmpty())
        held = serial;
}

bool ConnectionState::holdsAnotherThan (const juce::String& serial) const
{
    const std::lock_guard<std::mutex> lock (serialMutex);
    return held.isNotEmpty() && held != serial;
}

void ConnectionState::pushWhenApplied (const juce::String& serial)
{
    const std::lock_guard<std::mutex> lock (serialMutex);
    pushPendingFor = serial;
}

void ConnectionState::dropPendingPush()
{
    const std::lock_guard<std::mutex> lock (serialMutex);
    pushPendingFor = {};
}

bool ConnectionState::isPushPendingFor (const juce::String& serial) const
{
    const std::lock_guard<std::mutex> lock (serialMutex);
    return serial.isNotEmpty() && pushPendingFor == serial;
}

bool ConnectionState::takePendingPush (const juce::String& serial)
{
    const std::lock_guard<std::mutex> lock (serialMutex);

    if (serial.isEmpty() || pushPendingFor != serial)
        return false;

    pushPendingFor = {};
    return true;
}
} // namespace QAW
