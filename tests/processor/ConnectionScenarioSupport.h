#pragma once

#include "link/DeviceTreeIdentifiers.h"
#include "processor/PluginProcessor.h"
#include "support/KnobRequests.h"
#include "support/MessagePump.h"
#include "support/PrivateNetwork.h"
#include "support/ScopedEnvironment.h"
#include "support/SimulatedUnit.h"
#include "support/VethPair.h"

#include <unit_simulator/Unit.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Scenario
{
namespace ids = QAW::DeviceTreeIds;
using namespace std::chrono_literals;

inline const std::string addressA = "192.0.2.2";
inline const std::string addressB = "192.0.2.3";
inline const std::string spareAddress = "192.0.2.4";
inline const std::string serialA = "1111111111";
inline const std::string serialB = "2222222222";
constexpr int httpPort = 8080;

/** Long enough for a reconnect kick (5 s), a search and a listening window, with room to spare
    on a loaded machine. */
constexpr int connectTimeoutMs = 30000;

/** One plug-in instance as a host holds it. */
struct Instance
{
    std::unique_ptr<QAW::PluginProcessor> processor = std::make_unique<QAW::PluginProcessor>();

    /** The host shows the window once; connection management starts with it. */
    void openEditor()
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    }

    juce::ValueTree tree() const { return processor->apvts.state; }
    juce::String deviceIp() const { return tree()[ids::DEVICE_IP].toString(); }
    bool connected() const { return (bool) tree()[ids::CONNECTION]; }
    bool appliedTo (const std::string& address) const { return connected() && deviceIp() == juce::String (address); }
    juce::String arbitration() const { return tree()[ids::ARBITRATION_REASON].toString(); }
    float value (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    void setValue (const char* id, float plain)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    /** The host's audio call, bypassed or not. */
    void process (bool bypassed)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);
    }

    juce::MemoryBlock state() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { processor->setStateInformation (block.getData(), (int) block.getSize()); }

    /** The unit's data flows and its values have been taken over; a change made now is the
        user's own, not the echo of a value just taken over (those are ignored for 50 ms). */
    bool waitUntilSynchronised() const
    {
        const auto synchronised = TestSupport::pumpUntil ([&] { return (bool) tree()[ids::UDP_CONNECTED] && ! (bool) tree()[ids::PLUGIN_INIT]; });
        TestSupport::pumpFor (100);
        return synchronised;
    }

    bool waitUntilAppliedTo (const std::string& address, int timeoutMs = connectTimeoutMs) const
    {
        return TestSupport::pumpUntil ([&] { return appliedTo (address); }, timeoutMs);
    }
};

/** A saved host state naming a unit and holding values for every control. */
inline juce::MemoryBlock savedState (const std::string& serial, float knobValue, bool bypass = false)
{
    juce::XmlElement root ("OVL");
    root.setAttribute ("SERIAL", juce::String (serial));

    for (int id = 0; id < 8; ++id)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", juce::String (id));
        param->setAttribute ("value", id == 0 ? (bypass ? 1.0 : 0.0) : (double) knobValue + id);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

/** The network of every scenario, inside the test's own namespace: the computer at 192.0.2.1
    on one end of a veth pair, unit A (192.0.2.2) and unit B (192.0.2.3) on the other, and one
    spare address there for a unit that moves. Both units serve HTTP on 8080 and stream to the
    subnet's broadcast address at port 50002, as units on a LAN do, so several instances hear
    them. The user folders point into a temporary folder. */
class UnitNetwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! simtest::inPrivateNetwork())
            GTEST_SKIP() << "needs a private network namespace";

        folders.env().set ("QAW_DEVICE_HTTP_PORT", juce::String (httpPort));
        pair = std::make_unique<simtest::VethPair> ("ca", "cb");
        ASSERT_TRUE (pair->ready() && pair->addAddress ("ca", "192.0.2.1/24") && pair->addAddress ("cb", addressA + "/24")
                     && pair->addAddress ("cb", addressB + "/24") && pair->addAddress ("cb", spareAddress + "/24"));

        unitA = startUnit (addressA, serialA);
        unitB = startUnit (addressB, serialB);
    }

    void TearDown() override
    {
        instances.clear();
        unitA.reset();
        unitB.reset();
    }

    /** A unit as on a LAN: discovery on, its stream broadcast to the probe port every 50 ms. */
    static std::unique_ptr<sim::Unit> startUnit (const std::string& address, const std::string& serial)
    {
        auto config = TestSupport::quietUnitConfig (address, serial, httpPort);
        config.discoveryEnabled = true;
        config.dataPort = QAW::PluginProcessor::probePort;
        config.streamRunning = true;
        config.streamToBroadcast = true;
        config.streamInterval = 50ms;
        config.initialKnobs = { 0, 11, 22, 33, 44, 55, 66, 77 };
        return TestSupport::startUnit (config);
    }

    Instance& addInstance()
    {
        instances.push_back (std::make_unique<Instance>());
        return *instances.back();
    }

    /** Connects one fresh instance to unit A alone (B is switched off on the way). */
    Instance& connectOneInstanceToA()
    {
        unitB->powerOff();
        auto& instance = addInstance();
        instance.openEditor();
        EXPECT_TRUE (instance.waitUntilAppliedTo (addressA));
        EXPECT_TRUE (instance.waitUntilSynchronised());
        return instance;
    }

    /** Connects one fresh instance, by the address typed, to unit A alone, with A found by no
        search and its stream never reaching this computer (as behind a firewall that drops what
        comes in over UDP): the instance knows it only by that address. */
    Instance& connectByAddressToUnitAUnheard()
    {
        unitB->powerOff();
        unitA->setDiscoveryMode (sim::DiscoveryMode::Silent);
        unitA->pauseStream();
        auto& instance = addInstance();
        instance.openEditor();
        instance.processor->connectToDevice (addressA);
        EXPECT_TRUE (instance.waitUntilAppliedTo (addressA));
        return instance;
    }

    TestSupport::ScopedUserFolders folders;
    std::unique_ptr<simtest::VethPair> pair;
    std::unique_ptr<sim::Unit> unitA, unitB;
    std::vector<std::unique_ptr<Instance>> instances;
};

using TestSupport::knobBatches;
using TestSupport::waitForKnobRequests;
} // namespace Scenario
