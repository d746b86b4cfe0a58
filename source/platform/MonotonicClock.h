#pragma once

#include <cstdint>

namespace platform
{
/** Milliseconds since an arbitrary fixed point; never jumps with the wall clock. */
[[nodiscard]] std::uint64_t monotonicMilliseconds() noexcept;

/** The same clock in nanoseconds, CLOCK_MONOTONIC's own count, for deadlines handed to the
    system's timed waits. */
[[nodiscard]] std::int64_t monotonicNanoseconds() noexcept;

/** A point in monotonic time by which a bounded operation must have ended. */
class Deadline
{
public:
    explicit Deadline (std::uint64_t timeoutMs) noexcept : end (monotonicMilliseconds() + timeoutMs) {}

    [[nodiscard]] bool hasPassed() const noexcept { return monotonicMilliseconds() >= end; }

    /** What is left, in milliseconds, never negative. */
    [[nodiscard]] int remainingMs() const noexcept;

private:
    std::uint64_t end;
};
} // namespace platform
