#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/MessageThread.h"
#include "platform/MonotonicClock.h"
#include "processor/ParameterIds.h"
#include "untrusted/NumberText.h"

namespace QAW
{
namespace ids = DeviceTreeIds;

// Runs on whichever thread changed the value, the host's audio thread included: it reads only
// atomics (the echo deadlines and the unit snapshot), takes no lock and allocates nothing. Only
// a change made on the message thread reads the tree, to pass it on to sibling instances.
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ParameterIds::deviceStyleGreen)
        return;

    const auto index = leadingInteger (parameterID.toRawUTF8());

    if (index < 0 || index >= numKnobs)
        return;

    const auto knob = (int) index;

    if (isEcho (knob))
        return;

    // The person at the unit's front panel has this knob; sending would fight them.
    if (unitLink.isOverridden (knob))
        return;

    // While the unit's values are being taken over nothing goes back to it; restored values
    // reach the unit only once the unit they belong to is applied.
    if (unitLink.isInitialSyncRunning() || restoringState.load())
        return;

    knobSender.queueKnobValue (knob, newValue, unitLink.unitAddress(), unitLink.httpPort());

    if (MessageThread::isCurrent())
        instanceRegistry->notifyOtherInstances (this, apvts.state[ids::DEVICE_IP].toString(), knob, newValue);
}

bool PluginProcessor::isEcho (int index) const noexcept
{
    return (std::int64_t) platform::monotonicMilliseconds() < echoDeadlines[(size_t) index].load();
}

void PluginProcessor::markKnobEcho (int index) noexcept
{
    if (index < 0 || index >= numKnobs)
        return;

    echoDeadlines[(size_t) index].store ((std::int64_t) platform::monotonicMilliseconds() + echoWindowMs);
}

// Message thread, called through the registry by the instance where the change was made; that
// instance has already queued the value for the unit, so this one only shows it.
void PluginProcessor::onSiblingKnobChange (const juce::String& deviceIp, int knobIndex, float value)
{
    if (deviceIp.isEmpty() || deviceIp != apvts.state[ids::DEVICE_IP].toString())
        return;

    auto* parameter = apvts.getParameter (juce::String (knobIndex));

    if (parameter == nullptr)
        return;

    markKnobEcho (knobIndex);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace QAW
