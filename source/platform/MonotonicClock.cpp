/*
 * Reads CLOCK_MONOTONIC in nanoseconds, derives milliseconds from it, and lets Deadline compare
 * its stored end against that reading.
 */
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace platform
{
std::int64_t monotonicNanoseconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (std::int64_t) now.tv_sec * 1000000000 + now.tv_nsec;
}

std::uint64_t monotonicMilliseconds() noexcept
{
    return (std::uint64_t) monotonicNanoseconds() / 1000000u;
}

int Deadline::remainingMs() const noexcept
{
    const auto now = monotonicMilliseconds();
    // Clamped so that a very long remaining time still fits in an int.
    return now >= end ? 0 : (int) std::min<std::uint64_t> (end - now, (std::uint64_t) INT_MAX);
}
} // namespace platform
