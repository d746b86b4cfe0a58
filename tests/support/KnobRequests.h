#pragma once

#include "support/MessagePump.h"

#include <unit_simulator/Unit.h>

#include <cstddef>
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

/** Waits, running the message loop (the knob sender ticks there), until the unit has received
    at least count "/knob?" requests. */
inline bool waitForKnobRequests (const sim::Unit& unit, std::size_t count, int timeoutMs = 10000)
{
    return pumpUntil ([&] { return unit.knobRequests().size() >= count; }, timeoutMs);
}
} // namespace TestSupport
