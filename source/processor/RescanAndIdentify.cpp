#include "processor/IdentifyBlinker.h"

#include "link/DeviceTreeIdentifiers.h"
#include "processor/ParameterIds.h"

// Two actions of the device menu, both on the message thread: search again at once (coming
// back to the same unit), and make the unit in use blink.

namespace QAW
{
namespace ids = DeviceTreeIds;

void PluginProcessor::rescanDevices()
{
    // The search that follows takes the unit in use back when it finds it. A unit that was let
    // go (for a restored state that names another) never takes the place of the held one.
    if (const auto serial = apvts.state[ids::SERIAL].toString(); serial.isNotEmpty())
    {
        if (isConnectedTo (serial))
            connection.hold (serial);
        else
            connection.holdIfNone (serial);
    }

    // A new choice, also while an attempt is on its way: the new one queues behind it, and what
    // the older one finds is applied only when it is the held unit.
    connection.choose ({}, connection.heldSerial());
    releaseUnit (AfterRelease::searchNow);
}

void PluginProcessor::sendBypassToDevice (float value)
{
    knobSender.queueKnobValue ("0", value, apvts.state[ids::DEVICE_IP].toString(), httpPortInTree());
}

void PluginProcessor::startIdentify()
{
    if (destroying.load() || apvts.state[ids::DEVICE_IP].toString().isEmpty())
        return;

    // The previous blinker stops without restoring anything.
    identifyBlinker = std::make_unique<IdentifyBlinker> (selfReference);
}

//==============================================================================
PluginProcessor::IdentifyBlinker::IdentifyBlinker (juce::WeakReference<PluginProcessor> processor)
    : owner (std::move (processor))
{
    startTimer (identifyPeriodMs);
}

PluginProcessor::IdentifyBlinker::~IdentifyBlinker()
{
    stopTimer();
}

void PluginProcessor::IdentifyBlinker::timerCallback()
{
    auto* processor = owner.get();

    if (processor == nullptr || processor->destroying.load())
    {
        stopTimer();
        return;
    }

    if (ticksLeft > 0)
    {
        processor->sendBypassToDevice (lit ? 0.0f : 1.0f);
        lit = ! lit;
        --ticksLeft;
        return;
    }

    // The blink ends on what the Bypass parameter says now, not when it started: a change
    // made during the blink was never sent, and the unit must not be left on an old value.
    const auto* bypass = processor->apvts.getRawParameterValue (juce::String (ParameterIds::bypassKnobId));
    processor->sendBypassToDevice (bypass != nullptr ? bypass->load() : 0.0f);
    stopTimer();
}
} // namespace QAW
