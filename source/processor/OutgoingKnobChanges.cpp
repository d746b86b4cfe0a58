#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/MessageThread.h"
#include "link/UDPReceiver.h"
#include "platform/Ipv4Address.h"
#include "platform/MonotonicClock.h"
#include "processor/ParameterIds.h"
#include "qaw_device_finder/DeviceFinder.h"
#include "untrusted/NumberText.h"

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
// The pause after the first question about values that did not reach the unit: two timer ticks.
constexpr std::int64_t firstUndeliveredCheckPauseMs = 1000;
} // namespace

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

    // The other instance's value is newer than any of this one's still waiting for the unit.
    knobSender.forgetUndelivered (knobIndex);
    markKnobEcho (knobIndex);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

//==============================================================================
// Message thread, from the timer while the unit counts as connected. Values whose request did
// not reach the unit wait in the knob sender; they go again, as one request, once the unit is
// heard again: a datagram of its stream arrived after that request failed, and the unit at its
// address answers with the serial of the unit in use. A dropout that the connection did not
// survive ends in a reconnect's apply step instead, whose rules decide what the unit gets.
//
// While values still wait, each question doubles the pause before the next, up to the reconnect
// interval: whoever streams from the unit's address without answering as the unit (another unit
// that took it, a peer forging datagrams while the unit is gone) is not asked at every tick for
// as long as it goes on. The first question after a dropout still goes at once.
void PluginProcessor::sendUndeliveredValuesOnceHeardAgain()
{
    const auto& tree = apvts.state;
    const auto ip = tree[ids::DEVICE_IP].toString();
    const auto serial = tree[ids::SERIAL].toString();
    const auto address = platform::Ipv4Address::parse (ip);

    if (undeliveredCheckRunning || (bool) pluginInitValue.getValue() || ! address || serial.isEmpty() || udpReceiver == nullptr)
        return;

    const auto failedAt = knobSender.undeliveredSince (*address, httpPortInTree());

    if (! failedAt)
    {
        undeliveredCheckPauseMs = 0;
        return;
    }

    const auto time = (std::int64_t) platform::monotonicMilliseconds();

    if (udpReceiver->lastHeardMs() <= *failedAt || time < nextUndeliveredCheckMs)
        return;

    undeliveredCheckPauseMs = juce::jlimit (firstUndeliveredCheckPauseMs, (std::int64_t) ConnectionState::reconnectIntervalMs,
                                            undeliveredCheckPauseMs * 2);
    nextUndeliveredCheckMs = time + undeliveredCheckPauseMs;
    undeliveredCheckRunning = true;

    jobPool.addJob ([this, ip, serial]
    {
        const auto sameUnit = ! destroying.load() && deviceFinder->GetSerialFromDevice (ip) == serial;

        runOnMessageThread ([ip, serial, sameUnit] (PluginProcessor& processor)
        {
            processor.undeliveredCheckRunning = false;
            const auto& now = processor.apvts.state;

            // Only to that very unit, still the one in use, and not while its values are being
            // taken over.
            if (! sameUnit || ! processor.isConnectedInTree() || (bool) processor.pluginInitValue.getValue()
                || now[ids::DEVICE_IP].toString() != ip || now[ids::SERIAL].toString() != serial)
                return;

            if (const auto unit = platform::Ipv4Address::parse (ip))
                processor.knobSender.sendUndeliveredAgain (*unit, processor.httpPortInTree());
        });
    });
}

// Message thread. Waiting values belong to the unit in use when their request failed, and only
// as long as nothing else decides what it holds: another address or serial, or the start of
// taking the unit's values over, forgets every one of them.
void PluginProcessor::forgetUndeliveredValuesOnChangeOf (const juce::ValueTree& changed, const juce::Identifier& property)
{
    if (changed != apvts.state)
        return;

    if (property == ids::DEVICE_IP || property == ids::SERIAL || (property == ids::PLUGIN_INIT && (bool) changed[property]))
        knobSender.forgetUndelivered();
}
} // namespace QAW
