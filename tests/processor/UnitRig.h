#pragma once

#include "link/DeviceTreeIdentifiers.h"
#include "processor/DeviceLinkSettings.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/ScopedEnvironment.h"
#include "support/SimulatedUnit.h"
#include "support/UdpProbes.h"

#include <unit_simulator/Unit.h>

#include <memory>
#include <string>
#include <vector>

namespace UnitRig
{
namespace ids = QAW::DeviceTreeIds;

/** Every unit of a test listens for HTTP on this port, each on its own loopback address, so one
    port setting reaches them all. */
inline constexpr int unitHttpPort = 8080;
inline constexpr int dataPort = 50001;

/** A unit on a loopback address: HTTP on unitHttpPort, no discovery, its stream idle until a
    test sends. */
inline std::unique_ptr<sim::Unit> startUnit (const std::string& address, const std::string& serial)
{
    auto config = TestSupport::quietUnitConfig (address, serial, unitHttpPort);
    config.dataPort = dataPort;

    auto unit = TestSupport::startUnit (config);
    unit->setStreamDestination ("127.0.0.1", dataPort);
    return unit;
}

/** User folders and the HTTP port for the processors of one test. Declare it before them. */
struct Environment
{
    Environment() { folders.env().set (QAW::DeviceLinkSettings::httpPortVariable, juce::String (unitHttpPort)); }

    TestSupport::ScopedUserFolders folders;
};

/** What the connection manager leaves behind once it has applied a unit: its address and data
    port in the tree, and the initial synchronisation as asked. Returns once the data port is
    being listened to. */
inline bool attach (QAW::PluginProcessor& processor, const juce::String& unitAddress, bool initialSync = false)
{
    auto& tree = processor.apvts.state;
    tree.setProperty (ids::DEVICE_IP, unitAddress, nullptr);
    tree.setProperty (ids::DEVICE_PORT, dataPort, nullptr);
    tree.setProperty (ids::PLUGIN_INIT, initialSync, nullptr);
    return TestSupport::pumpUntil ([] { return TestSupport::isUdpPortBound (dataPort); });
}

inline float valueOf (QAW::PluginProcessor& processor, int knob)
{
    return processor.apvts.getRawParameterValue (juce::String (knob))->load();
}

/** Sets a parameter as the window's controls do: on the message thread, inside a gesture. */
inline void setFromWindow (QAW::PluginProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}
} // namespace UnitRig
