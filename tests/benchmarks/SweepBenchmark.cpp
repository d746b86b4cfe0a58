// How long one discovery sweep takes with one and with three simulated units behind a veth
// pair. Every address in the namespace is an interface of the computer, so the number of
// probes is printed with each figure.
#include "BenchmarkSupport.h"
#include "link/DeviceTreeIdentifiers.h"
#include "platform/NetworkInterfaces.h"
#include "qaw_broadcast/Broadcast.h"
#include "support/ScopedEnvironment.h"
#include "support/VethPair.h"

#include <unit_simulator/Unit.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

std::unique_ptr<sim::Unit> startUnit (const std::string& address, const std::string& serial)
{
    sim::UnitConfig config;
    config.address = address;
    config.serial = serial;
    config.httpPort = 8080;
    config.streamRunning = false;
    auto unit = std::make_unique<sim::Unit> (config);
    unit->start();
    return unit;
}

/** Runs one sweep on a worker while this thread keeps the message loop going. */
double sweepMilliseconds (QAW::Broadcast& broadcast, int& found)
{
    const auto start = Clock::now();
    auto sweep = std::async (std::launch::async, [&] { return broadcast.broadcastToAllInterfaces(); });

    while (sweep.wait_for (std::chrono::seconds (0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    const auto elapsed = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    sweep.get();
    found = (int) broadcast.getFoundDevices().size();
    return elapsed;
}

bool measure (int unitCount)
{
    simtest::VethPair pair ("swa", "swb");

    if (! pair.ready() || ! pair.addAddress ("swa", "192.0.2.1/24"))
        return false;

    std::vector<std::unique_ptr<sim::Unit>> units;

    for (int i = 0; i < unitCount; ++i)
    {
        const auto address = "192.0.2." + std::to_string (2 + i);

        if (! pair.addAddress ("swb", address + "/24"))
            return false;

        units.push_back (startUnit (address, std::string (10, (char) ('1' + i))));
    }

    const auto rows = platform::listIpv4Interfaces();
    const auto probes = rows ? (int) rows->size() : 0;

    juce::ValueTree tree ("OVL");
    tree.setProperty (QAW::DeviceTreeIds::DEVICE_NAME, "OVL", nullptr);
    QAW::Broadcast broadcast ("OVL", tree);

    constexpr int rounds = 5;
    std::vector<double> times;
    int found = 0;

    for (int i = 0; i < rounds; ++i)
        times.push_back (sweepMilliseconds (broadcast, found));

    std::printf ("%d unit(s), %d probes per sweep, %d found: sweep p50 %.1f ms, min %.1f ms, max %.1f ms (%d rounds)\n",
                 unitCount, probes, found, BenchmarkSupport::percentile (times, 0.5), BenchmarkSupport::percentile (times, 0.0),
                 BenchmarkSupport::percentile (times, 1.0), rounds);
    return found == unitCount;
}
} // namespace

int main()
{
    if (! BenchmarkSupport::enterPrivateNetworkOrRefuse())
        return 1;

    if (! simtest::haveIpTool())
    {
        std::fprintf (stderr, "the 'ip' tool is needed to build veth pairs\n");
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    BenchmarkSupport::printMachine();

    // The log and the processors' folders go to a home of the benchmark's own, not the user's.
    const TestSupport::ScopedUserFolders scratchHome;

    const auto ok = measure (1) && measure (3);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return ok ? 0 : 1;
}
