#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "processor/DeviceSettingsFile.h"
#include "processor/HostStateBlock.h"
#include "processor/SafeParameters.h"
#include "qaw_device_finder/DeviceFinder.h"
#include "qaw_tcp_ip/TcpIp.h"

// The host saves and restores each instance here, on a thread of its choosing. A save copies
// the device tree without touching the live tree off the message thread; a restore takes the
// held unit's serial and the parameter values, sets the values at once, and hands everything
// that concerns the device tree and the unit to the message thread.

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
const juce::Identifier deviceTreeType { "OVL" };
} // namespace

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto copy = savedStateMirror.copyForSaving();

    // The unit this instance holds, also while it is absent: a save made then must not forget
    // which unit the values belong to.
    if (const auto held = connection.heldSerial(); held.isNotEmpty())
        copy.setProperty (ids::SERIAL, held, nullptr);

    if (auto xml = copy.createXml())
        copyXmlToBinary (*xml, destData);

    writeDeviceSettingsFile (copy);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = xmlFromStateBlock (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (deviceTreeType.toString()))
        return;

    const auto restoredSerial = xml->getStringAttribute (ids::SERIAL.toString());

    connection.hold (restoredSerial);

    // Is the unit at the address in use the one the instance holds now? The probe and the
    // question use the link's thread-safe copies of the tree, never the tree itself.
    bool rightUnitAtAddress = false;

    if (tcpIp->probeConnection() != TcpIp::socketTrouble)
        rightUnitAtAddress = deviceFinder->CheckRightDevice() == 1;

    // The values are set now, on this thread; none of them goes to the unit on the way, so a
    // state meant for one unit never reaches another. They follow in one push once the unit
    // they belong to is applied (or at once when it already is).
    restoringState.store (true);

    for (auto* element : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = element->getStringAttribute ("id");

        if (id.isEmpty())
            continue;

        if (auto* parameter = apvts.getParameter (id))
        {
            const auto value = sanitiseParameterValue (*parameter, element->getDoubleAttribute ("value", 0.0));
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    restoringState.store (false);

    if (restoredSerial.isNotEmpty())
        connection.pushWhenApplied (restoredSerial);

    linkReady.store (true);

    runOnMessageThread ([rightUnitAtAddress] (PluginProcessor& processor)
    {
        processor.applyRestoredUnitOnMessageThread (rightUnitAtAddress);
    });
}

bool PluginProcessor::isConnectedTo (const juce::String& serial) const
{
    const auto& tree = apvts.state;
    return serial.isNotEmpty() && isConnectedInTree() && tree[ids::SERIAL].toString() == serial
           && tree[ids::DEVICE_IP].toString().isNotEmpty();
}

// Message thread: what the restore means for the unit in use.
void PluginProcessor::applyRestoredUnitOnMessageThread (bool rightUnitAtAddress)
{
    const auto held = connection.heldSerial();

    if (held.isEmpty())
    {
        // Without a saved unit the instance takes the unit's knob positions over when the check
        // found its unit; otherwise it keeps the restored values as any change.
        if (rightUnitAtAddress)
            pluginInitValue = true;
        else if (! (bool) pluginInitValue.getValue())
            pushParameterValues (apvts.state[ids::DEVICE_IP].toString());

        return;
    }

    pluginInitValue = false;

    if (isConnectedTo (held))
    {
        // Already on the saved unit: no apply step will come, so the values go now.
        if (connection.takePendingPush (held))
            pushParameterValues (apvts.state[ids::DEVICE_IP].toString());

        return;
    }

    // On another unit: let it go and look for the saved one.
    if (apvts.state[ids::DEVICE_IP].toString().isNotEmpty() || isConnectedInTree())
        releaseUnit (true);
}
} // namespace QAW
