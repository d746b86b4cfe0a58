#pragma once

#include "support/LogFiles.h"
#include "support/MessagePump.h"
#include "support/SimulatedUnit.h"
#include "support/VethPair.h"

#include <unit_simulator/Unit.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace DiscoveryTestSupport
{
/** Runs blocking work on a worker, as the processor does, while this (the message) thread
    keeps the message loop going, so what the work posts arrives. nullopt when it did not end
    in time. */
template <typename Work>
auto runWhilePumping (Work work, int timeoutMs = 120000) -> std::optional<decltype (work())>
{
    auto result = std::async (std::launch::async, std::move (work));
    const auto done = TestSupport::pumpUntil ([&] { return result.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                                              timeoutMs);

    if (! done)
        return std::nullopt;

    return result.get();
}

/** Lets everything posted to the message thread so far arrive. */
inline bool settle()
{
    auto arrived = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([arrived] { *arrived = true; });
    return TestSupport::pumpUntil ([arrived] { return arrived->load(); });
}

/** A unit on an address of a veth end, with a fixed HTTP port so that one client reaches
    every unit. Its data stream stays off. */
inline std::unique_ptr<sim::Unit> startVethUnit (const std::string& address, const std::string& serial, int httpPort = 8080)
{
    auto config = TestSupport::quietUnitConfig (address, serial, httpPort);
    config.discoveryEnabled = true;
    return TestSupport::startUnit (config);
}

/** The network most discovery tests share: the computer at 192.0.2.1 on one end of a veth pair,
    unit A (192.0.2.2, serial 1111111111) and unit B (192.0.2.3, serial 2222222222) on the other.
    False when any piece could not be made. */
inline bool buildTwoUnitNetwork (const std::string& computerEnd, const std::string& unitEnd,
                                 std::unique_ptr<simtest::VethPair>& pair,
                                 std::unique_ptr<sim::Unit>& unitA, std::unique_ptr<sim::Unit>& unitB)
{
    pair = std::make_unique<simtest::VethPair> (computerEnd, unitEnd);

    if (! (pair->ready() && pair->addAddress (computerEnd, "192.0.2.1/24") && pair->addAddress (unitEnd, "192.0.2.2/24")
           && pair->addAddress (unitEnd, "192.0.2.3/24")))
        return false;

    unitA = startVethUnit ("192.0.2.2", "1111111111");
    unitB = startVethUnit ("192.0.2.3", "2222222222");
    return true;
}

using TestSupport::logText;
} // namespace DiscoveryTestSupport
