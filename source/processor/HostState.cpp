#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "processor/DeviceSettingsFile.h"
#include "processor/HostStateBlock.h"
#include "parameters/SafeParameters.h"
#include "untrusted/NumberText.h"
#include "qaw_device_finder/DeviceFinder.h"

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

    // From here on no reconnect applies any unit but the restored one, and no value set before
    // the restore goes to any unit again.
    connection.hold (restoredSerial);
    knobSender.forgetUndelivered();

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
            const auto value = sanitiseParameterValue (*parameter, leadingNumber (element->getStringAttribute ("value")));
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    restoringState.store (false);

    if (restoredSerial.isNotEmpty())
        connection.pushWhenApplied (restoredSerial);

    linkReady.store (true);

    // Nothing on the host's thread waits on the network: what the restore means for the unit
    // in use is decided on the message thread, which asks the unit from the pool if it must.
    runOnMessageThread ([] (PluginProcessor& processor) { processor.applyRestoredUnit(); });
}

bool PluginProcessor::isConnectedTo (const juce::String& serial) const
{
    const auto& tree = apvts.state;
    return serial.isNotEmpty() && isConnectedInTree() && tree[ids::SERIAL].toString() == serial
           && tree[ids::DEVICE_IP].toString().isNotEmpty();
}

// Message thread: what the restore means for the unit in use.
void PluginProcessor::applyRestoredUnit()
{
    const auto held = connection.heldSerial();
    const auto ip = apvts.state[ids::DEVICE_IP].toString();

    if (held.isEmpty())
    {
        // A state that names no unit: the instance takes the unit's knob positions over when
        // the unit in use answers as itself, and otherwise keeps the restored values as any
        // change. The question goes to the unit from the pool.
        if (ip.isEmpty())
            return;

        jobPool.addJob ([this, ip]
        {
            if (destroying.load())
                return;

            const bool answersAsItself = deviceFinder->CheckRightDevice() == 1;

            runOnMessageThread ([ip, answersAsItself] (PluginProcessor& processor)
            {
                processor.applyRestoredValuesWithoutUnit (ip, answersAsItself);
            });
        });
        return;
    }

    pluginInitValue = false;

    if (isConnectedTo (held))
    {
        // Already on the saved unit: no apply step will come, so the values go now.
        if (connection.takePendingPush (held))
            pushParameterValues (ip);

        return;
    }

    // On another unit: let it go and look for the saved one.
    if (ip.isNotEmpty() || isConnectedInTree())
        releaseUnit (AfterRelease::searchNow);
}

// Message thread: the answer about the unit in use, after a state that names no unit. Dropped
// when a unit has been restored, chosen or applied since.
void PluginProcessor::applyRestoredValuesWithoutUnit (const juce::String& ip, bool unitAnswersAsItself)
{
    if (connection.heldSerial().isNotEmpty() || apvts.state[ids::DEVICE_IP].toString() != ip)
        return;

    if (unitAnswersAsItself)
        pluginInitValue = true;
    else if (! (bool) pluginInitValue.getValue())
        pushParameterValues (ip);
}
} // namespace QAW
