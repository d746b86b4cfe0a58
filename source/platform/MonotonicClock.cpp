#include "platform/MonotonicClock.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace platform
{
std::uint64_t monotonicMilliseconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (std::uint64_t) now.tv_sec * 1000u + (std::uint64_t) now.tv_nsec / 1000000u;
}

int Deadline::remainingMs() const noexcept
{
    const auto now = monotonicMilliseconds();
    return now >= end ? 0 : (int) std::min<std::uint64_t> (end - now, (std::uint64_t) INT_MAX);
}
} // namespace platform
