#include "processor/ConnectionState.h"

namespace QAW
{
bool ConnectionState::takeKickIfDue (std::int64_t nowMs) noexcept
{
    if (lastKickMs != 0 && nowMs - lastKickMs < reconnectIntervalMs)
        return false;

    lastKickMs = nowMs;
    return true;
}

bool ConnectionState::takeSweepIfDue (std::int64_t nowMs)
{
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
} // namespace QAW
