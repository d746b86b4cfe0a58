#pragma once

#include "support/MessagePump.h"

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
    sim::UnitConfig config;
    config.address = address;
    config.serial = serial;
    config.httpPort = httpPort;
    config.streamRunning = false;

    auto unit = std::make_unique<sim::Unit> (config);
    unit->start();
    return unit;
}

/** Everything the device link logged below a user data folder. */
inline juce::String logText (const juce::File& localData)
{
    juce::String all;

    for (const auto& file : localData.findChildFiles (juce::File::findFiles, true, "*.txt"))
        all << file.loadFileAsString();

    return all;
}
} // namespace DiscoveryTestSupport
