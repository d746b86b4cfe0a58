// The processor against simulated units on loopback, in one process:
//  - from a datagram's send to the parameter's new value,
//  - from setValueNotifyingHost to the request's arrival at the unit, with the message thread
//    busy (16 instances on one streaming unit, every change mirrored into the 15 others),
//  - processBlock of a connected instance against a bare pass-through processor.
//
// The message thread runs the framework's blocking dispatch loop, as in a host; a driver thread
// sends and measures.
#include "BenchmarkSupport.h"
#include "link/DeviceTreeIdentifiers.h"
#include "processor/DeviceLinkSettings.h"
#include "processor/PluginProcessor.h"
#include "processor/UnitRig.h"
#include "support/MinimalProcessor.h"
#include "support/ScopedEnvironment.h"
#include "support/UdpProbes.h"

#include <unit_simulator/Unit.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
namespace ids = QAW::DeviceTreeIds;
using Clock = std::chrono::steady_clock;

using UnitRig::dataPort;
constexpr int instances = 16;

double microseconds (Clock::duration d) { return std::chrono::duration<double, std::micro> (d).count(); }

/** Runs work on the message thread and waits for it. */
template <typename Work>
void onMessageThread (Work&& work)
{
    std::atomic<bool> done { false };
    juce::MessageManager::callAsync ([&] { work(); done = true; });

    while (! done)
        std::this_thread::yield();
}

/** Stamps the moment a parameter takes a new value (on the thread that set it). */
struct ChangeStamp final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { stamp.store (Clock::now().time_since_epoch().count()); }
    void parameterGestureChanged (int, bool) override {}

    std::atomic<Clock::rep> stamp { 0 };
};

void printPercentiles (const char* what, std::vector<double> samples, const char* unit)
{
    std::printf ("%s over %zu: p50 %.2f %s, p99 %.2f %s, max %.2f %s\n", what, samples.size(),
                 BenchmarkSupport::percentile (samples, 0.5), unit, BenchmarkSupport::percentile (samples, 0.99), unit,
                 BenchmarkSupport::percentile (samples, 1.0), unit);
}

void measureDatagramToParameter (sim::Unit& unit, QAW::PluginProcessor& processor)
{
    auto* input = processor.apvts.getParameter ("1");
    ChangeStamp changes;
    input->addListener (&changes);
    std::vector<double> latenciesMs;

    for (int i = 0; i < 2000; ++i)
    {
        // Knob 1 flagged as turned at the unit, so the processor follows it every time.
        const auto value = 1 + i % 200;
        const auto text = "{\"knobs\": [[0,0,0,0,0],[" + std::to_string (value) + ",0,0,0,1]], \"comp\": 0}";
        changes.stamp = 0;
        const auto sent = Clock::now();
        unit.sendRawDatagram (text);

        const auto deadline = sent + std::chrono::seconds (1);

        while (changes.stamp.load() == 0 && Clock::now() < deadline)
            std::this_thread::yield();

        if (const auto stamp = changes.stamp.load(); stamp != 0)
            latenciesMs.push_back (microseconds (Clock::time_point (Clock::duration (stamp)) - sent) / 1000.0);
    }

    input->removeListener (&changes);
    printPercentiles ("datagram -> parameter", latenciesMs, "ms");
}

void measureParameterToUnit (sim::Unit& unit, QAW::PluginProcessor& processor, const char* label)
{
    auto* preDelay = processor.apvts.getParameter ("2");
    std::vector<double> latenciesMs;

    for (int i = 0; i < 600; ++i)
    {
        const auto value = (float) (1 + i % 250);
        const auto before = unit.knobRequests().size();
        Clock::time_point set;

        onMessageThread ([&]
        {
            set = Clock::now();
            preDelay->setValueNotifyingHost (preDelay->convertTo0to1 (value));
        });

        const auto deadline = set + std::chrono::seconds (1);

        while (unit.knobRequests().size() == before && Clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::microseconds (50));

        const auto requests = unit.knobRequests();

        if (requests.size() > before)
            latenciesMs.push_back (microseconds (requests[before].arrival - set) / 1000.0);

        // Spread the changes as a hand on a knob would, off the batch tick's phase.
        std::this_thread::sleep_for (std::chrono::microseconds (2000 + (i * 769) % 5000));
    }

    printPercentiles (label, latenciesMs, "ms");
}

/** What a plain JUCE pass-through processor does per block, as the framework's template writes it. */
class BareProcessor final : public TestSupport::MinimalProcessor
{
public:
    BareProcessor()
        : MinimalProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}

    // Out of line, like the library's: the compiler must not inline this one into the timing loop.
    __attribute__ ((noinline)) void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        juce::ScopedNoDenormals noDenormals;

        for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
            buffer.clear (channel, 0, buffer.getNumSamples());
    }
};

/** Mean nanoseconds per processBlock of blocks calls. */
double timeBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blocks)
{
    juce::MidiBuffer midi;
    const auto start = Clock::now();

    for (int b = 0; b < blocks; ++b)
        processor.processBlock (buffer, midi);

    return microseconds (Clock::now() - start) * 1000.0 / blocks;
}

void measureProcessBlock (QAW::PluginProcessor& connected)
{
    BareProcessor bare;
    constexpr int samples = 512;

    for (auto* processor : { (juce::AudioProcessor*) &bare, (juce::AudioProcessor*) &connected })
    {
        processor->setPlayConfigDetails (2, 2, 48000.0, samples);
        processor->prepareToPlay (48000.0, samples);
    }

    juce::AudioBuffer<float> buffer (2, samples);
    juce::Random random (1);

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < samples; ++s)
            buffer.setSample (c, s, random.nextFloat() * 2.0f - 1.0f);

    // Knobs keep moving on the audio thread between blocks, as host automation does.
    auto* mix = connected.apvts.getParameter ("6");
    std::vector<double> bareNs, connectedNs;

    for (int round = 0; round < 400; ++round)
    {
        mix->setValueNotifyingHost (mix->convertTo0to1 ((float) (round % 255)));
        bareNs.push_back (timeBlocks (bare, buffer, 2000));
        connectedNs.push_back (timeBlocks (connected, buffer, 2000));
    }

    const auto bareMedian = BenchmarkSupport::percentile (bareNs, 0.5);
    const auto connectedMedian = BenchmarkSupport::percentile (connectedNs, 0.5);
    std::printf ("processBlock, stereo, %d samples: bare %.1f ns, connected instance %.1f ns, ratio %.3f (medians of 400 x 2000 blocks)\n",
                 samples, bareMedian, connectedMedian, connectedMedian / bareMedian);
}
} // namespace

int main()
{
    if (! BenchmarkSupport::enterPrivateNetworkOrRefuse())
        return 2;

    ::setenv (QAW::DeviceLinkSettings::httpPortVariable, juce::String (UnitRig::unitHttpPort).toRawUTF8(), 1);

    // Processors make their preset, settings and log folders in a home of the benchmark's own.
    const TestSupport::ScopedUserFolders scratchHome;
    juce::ScopedJuceInitialiser_GUI juceRunning;
    BenchmarkSupport::printMachine();

    auto unit = UnitRig::startUnit ("127.0.0.1", "0123456789");
    std::vector<std::unique_ptr<QAW::PluginProcessor>> processors;

    for (int i = 0; i < instances; ++i)
    {
        processors.push_back (std::make_unique<QAW::PluginProcessor>());
        auto& tree = processors.back()->apvts.state;
        tree.setProperty (ids::DEVICE_IP, "127.0.0.1", nullptr);
        tree.setProperty (ids::DEVICE_PORT, dataPort, nullptr);
        tree.setProperty (ids::PLUGIN_INIT, false, nullptr);
    }

    std::thread driving ([&]
    {
        const auto bindDeadline = Clock::now() + std::chrono::seconds (5);

        while (! TestSupport::isUdpPortBound (dataPort) && Clock::now() < bindDeadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        measureParameterToUnit (*unit, *processors.front(), "setValueNotifyingHost -> unit, 16 idle instances");
        measureDatagramToParameter (*unit, *processors.front());

        // The unit streams at its own rate to every instance, and each change is mirrored
        // into the 15 others on the message thread.
        unit->setStreamInterval (std::chrono::milliseconds (20));
        unit->resumeStream();
        measureParameterToUnit (*unit, *processors.front(), "setValueNotifyingHost -> unit, 16 instances, unit streaming");
        measureProcessBlock (*processors.back());
        unit->pauseStream();

        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    driving.join();
    processors.clear();
    return 0;
}
