#pragma once

#include "support/MessagePump.h"

#include <unit_simulator/Unit.h>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

// What a simulated unit was told through "/knob?" requests, for tests that run the message loop.
namespace TestSupport
{
/** Every "/knob?" request the unit received, as its id/value pairs, in arrival order. */
inline std::vector<std::vector<sim::KnobPair>> knobBatches (const sim::Unit& unit)
{
    std::vector<std::vector<sim::KnobPair>> batches;

    for (const auto& request : unit.knobRequests())
        batches.push_back (request.pairs);

    return batches;
}

/** Whether the "/knob?" requests the unit has recorded, taken in order, leave every knob on
    the given value. The unit turns its knobs before it records the request that turned them, so
    a test that must count requests waits on this rather than on the knobs. */
inline bool requestsEndOn (const sim::Unit& unit, const std::array<double, sim::kKnobCount>& values)
{
    std::array<std::optional<double>, sim::kKnobCount> last;

    for (const auto& request : unit.knobRequests())
        for (const auto& pair : request.pairs)
            if (pair.id >= 0 && pair.id < sim::kKnobCount)
                last[(std::size_t) pair.id] = pair.value;

    for (std::size_t knob = 0; knob < values.size(); ++knob)
        if (last[knob] != values[knob])
            return false;

    return true;
}

/** Waits, running the message loop (the knob sender ticks there), until the unit has received
    at least count "/knob?" requests. */
inline bool waitForKnobRequests (const sim::Unit& unit, std::size_t count, int timeoutMs = 10000)
{
    return pumpUntil ([&] { return unit.knobRequests().size() >= count; }, timeoutMs);
}
} // namespace TestSupport
