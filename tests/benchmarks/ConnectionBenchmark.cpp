// The connection manager against simulated units behind a veth pair: how soon a unit is applied,
// how soon a returning unit is applied again, how long a destructor takes mid-attempt, how long
// the message thread is ever held while a unit vanishes and returns, and what 16 idle instances
// on one streaming unit cost.
#include "BenchmarkSupport.h"
#include "link/DeviceTreeIdentifiers.h"
#include "processor/PluginProcessor.h"
#include "support/ScopedEnvironment.h"
#include "support/VethPair.h"

#include <unit_simulator/Unit.h>

#include <sys/resource.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

namespace juce
{
// The framework's blocking dispatch of one message, as its own endless loop uses it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;
namespace ids = QAW::DeviceTreeIds;

const std::string unitAddress = "192.0.2.2";

double msSince (Clock::time_point start) { return std::chrono::duration<double, std::milli> (Clock::now() - start).count(); }

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 60000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (Clock::now() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

/** Runs a step of the simulated unit on a thread of its own while the message loop runs: the
    unit stopping its own threads takes tens of milliseconds, which must not count as the program
    holding its message thread. */
bool onUnitThread (const std::function<void()>& step)
{
    auto done = std::async (std::launch::async, step);
    return pumpUntil ([&] { return done.wait_for (std::chrono::seconds (0)) == std::future_status::ready; });
}

std::unique_ptr<sim::Unit> startUnit()
{
    sim::UnitConfig config;
    config.address = unitAddress;
    config.serial = "1111111111";
    config.httpPort = 8080;
    config.dataPort = QAW::PluginProcessor::probePort;
    config.streamToBroadcast = true;
    auto unit = std::make_unique<sim::Unit> (config);
    unit->start();
    return unit;
}

struct Instance
{
    std::unique_ptr<QAW::PluginProcessor> processor = std::make_unique<QAW::PluginProcessor>();

    void openEditor() { std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor()); }
    bool applied() const
    {
        const auto& tree = processor->apvts.state;
        return (bool) tree[ids::CONNECTION] && tree[ids::DEVICE_IP].toString() == juce::String (unitAddress);
    }

    // Loss is noticed through the data stream, so a round waits for the unit's data first.
    bool streaming() const { return applied() && (bool) processor->apvts.state[ids::UDP_CONNECTED]; }
};

/** Records the longest gap between the ticks of a 1 ms timer: how long the message thread was
    held by anything. */
struct BlockWatch final : juce::Timer
{
    BlockWatch() { startTimer (1); }
    ~BlockWatch() override { stopTimer(); }
    void timerCallback() override
    {
        const auto now = Clock::now();
        longestMs = std::max (longestMs, std::chrono::duration<double, std::milli> (now - last).count());
        last = now;
    }
    Clock::time_point last = Clock::now();
    double longestMs = 0.0;
};

void report (const char* what, const std::vector<double>& samples)
{
    std::printf ("%s: p50 %.1f ms, min %.1f ms, max %.1f ms (%zu rounds)\n", what, BenchmarkSupport::percentile (samples, 0.5),
                 BenchmarkSupport::percentile (samples, 0.0), BenchmarkSupport::percentile (samples, 1.0), samples.size());
}

bool editorToApplied (sim::Unit&)
{
    std::vector<double> times;

    for (int round = 0; round < 5; ++round)
    {
        Instance instance;
        // A host loads the plug-in, then shows its window.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
        const auto start = Clock::now();
        instance.openEditor();

        if (! pumpUntil ([&] { return instance.applied(); }))
            return false;

        times.push_back (msSince (start));
    }

    report ("editor created to unit applied (one unit, one instance)", times);
    return true;
}

bool returnAndBlocks (sim::Unit& unit)
{
    Instance instance;
    instance.openEditor();

    if (! pumpUntil ([&] { return instance.applied(); }))
        return false;

    // The same watch over a quiet stretch: what the machine's scheduling alone costs.
    double quietLongestMs = 0.0;
    {
        BlockWatch quiet;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5000);
        quietLongestMs = quiet.longestMs;
    }

    std::vector<double> times;
    BlockWatch watch;

    for (int round = 0; round < 3; ++round)
    {
        if (! pumpUntil ([&] { return instance.streaming(); }))
            return false;

        if (! onUnitThread ([&] { unit.powerOff(); }) || ! pumpUntil ([&] { return ! instance.applied(); }))
            return false;

        const auto start = Clock::now();

        if (! onUnitThread ([&] { unit.powerOn(); }) || ! pumpUntil ([&] { return instance.applied(); }))
            return false;

        times.push_back (msSince (start));
    }

    report ("unit back to applied again", times);
    std::printf ("longest message-thread block while the unit vanished and returned 3 times: %.1f ms (connected and quiet for 5 s: %.1f ms)\n",
                 watch.longestMs, quietLongestMs);
    return true;
}

bool destructorMidAttempt (sim::Unit& unit)
{
    unit.setHttpMode (sim::HttpMode::Silent);
    std::vector<double> times;

    for (int round = 0; round < 5; ++round)
    {
        auto instance = std::make_unique<Instance>();
        const auto held = unit.heldConnectionCount();
        instance->openEditor();

        if (! pumpUntil ([&] { return unit.heldConnectionCount() > held; }))
            return false;

        const auto start = Clock::now();
        instance.reset();
        times.push_back (msSince (start));
        unit.releaseHeldConnections();
    }

    unit.setHttpMode (sim::HttpMode::Normal);
    report ("destructor during an attempt on a silent unit", times);
    return true;
}

/** How long setStateInformation holds the host's thread: into a fresh instance, and into one
    connected to the unit while the unit answers, accepts and stays silent, or while the address in
    use has gone quiet (nobody answers it any more). */
bool restoreTimes (sim::Unit& unit)
{
    juce::MemoryBlock saved;
    {
        Instance source;
        source.openEditor();

        if (! pumpUntil ([&] { return source.applied(); }))
            return false;

        source.processor->getStateInformation (saved);
    }

    enum class Case { fresh, present, silent, unreachable };
    const std::pair<Case, const char*> cases[] = { { Case::fresh, "fresh instance" },
                                                     { Case::present, "connected, unit present" },
                                                     { Case::silent, "connected, unit accepts and stays silent" },
                                                     { Case::unreachable, "connected, address unreachable" } };

    for (const auto& [which, name] : cases)
    {
        std::vector<double> times;

        for (int round = 0; round < 5; ++round)
        {
            Instance instance;

            if (which != Case::fresh)
            {
                instance.openEditor();

                if (! pumpUntil ([&] { return instance.applied(); }))
                    return false;
            }

            if (which == Case::silent)
                unit.setHttpMode (sim::HttpMode::Silent);

            // An address on the unit's network that no host answers: what a unit that went away
            // leaves behind while the instance still holds it.
            if (which == Case::unreachable)
                instance.processor->apvts.state.setProperty (ids::DEVICE_IP, "192.0.2.77", nullptr);

            const auto start = Clock::now();
            instance.processor->setStateInformation (saved.getData(), (int) saved.getSize());
            times.push_back (msSince (start));

            unit.setHttpMode (sim::HttpMode::Normal);
            unit.releaseHeldConnections();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }

        report ((juce::String ("setStateInformation, ") + name).toRawUTF8(), times);
    }

    return true;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec / 1e6 + (double) usage.ru_stime.tv_sec
           + (double) usage.ru_stime.tv_usec / 1e6;
}

/** CPU share of the process over a window of the running message loop, in % of one core.
    The framework's timed loop polls every millisecond, which would cost more than everything
    measured; a host's loop sleeps until a message comes, and so does this one. The processors'
    own 500 ms timers guarantee a message within every half second. */
double cpuShareWhilePumping (int windowMs)
{
    const auto cpuStart = cpuSeconds();
    const auto start = Clock::now();

    while (msSince (start) < windowMs)
        juce::dispatchNextMessageOnSystemQueue (false);

    return 100.0 * (cpuSeconds() - cpuStart) / (msSince (start) / 1000.0);
}

bool idleCost()
{
    // The unit runs as its own process here, so its streaming does not count.
    juce::ChildProcess simulator;

    if (! simulator.start (juce::StringArray { UNIT_SIM_PROGRAM, "--ignore-stdin", "--unit",
                                               juce::String (unitAddress) + ",serial=1111111111,http=8080,data=50002,stream-to=broadcast" }))
        return false;

    juce::Thread::sleep (500);
    constexpr int count = 16;
    std::vector<std::unique_ptr<Instance>> instances;

    for (int i = 0; i < count; ++i)
        instances.push_back (std::make_unique<Instance>());

    // The same instances before their windows open: they never touch the network.
    const auto unconnected = cpuShareWhilePumping (5000);

    for (auto& instance : instances)
        instance->openEditor();

    if (! pumpUntil ([&] { return std::all_of (instances.begin(), instances.end(), [] (auto& i) { return i->applied(); }); }))
        return false;

    // Past the first sweeps; then a window that holds at least one more sweep per instance.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
    const auto connected = cpuShareWhilePumping (25000);

    std::printf ("idle: %d instances on one unit streaming every 50 ms: %.2f %% of a core in all, %.3f %% per instance "
                 "(the same instances unconnected: %.3f %% each)\n",
                 count, connected, connected / count, unconnected / count);
    instances.clear();
    simulator.kill();
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const bool idleOnly = argc > 1 && juce::String (argv[1]) == "--idle-only";

    if (! BenchmarkSupport::enterPrivateNetworkOrRefuse())
        return 1;

    juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    BenchmarkSupport::printMachine();

    // Processors make their preset, settings and log folders in a home of the benchmark's own.
    const TestSupport::ScopedUserFolders scratchHome;
    ::setenv ("QAW_DEVICE_HTTP_PORT", "8080", 1);

    bool ok = false;
    {
        simtest::VethPair pair ("cba", "cbb");

        if (pair.ready() && pair.addAddress ("cba", "192.0.2.1/24") && pair.addAddress ("cbb", unitAddress + "/24"))
        {
            if (! idleOnly)
            {
                auto unit = startUnit();
                ok = editorToApplied (*unit) && restoreTimes (*unit) && returnAndBlocks (*unit) && destructorMidAttempt (*unit);
            }
            else
            {
                ok = true;
            }

            ok = ok && idleCost();
        }
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return ok ? 0 : 1;
}
