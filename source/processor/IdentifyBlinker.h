#pragma once

#include "processor/PluginProcessor.h"

namespace QAW
{
/** Makes the unit blink its Bypass button so that the user can tell which unit this instance
    talks to: 20 alternating values every 300 ms (1, 0, 1, ...), then the Bypass parameter's
    value of that moment. The values go straight to the unit; the parameter does not move.

    Owned by the processor; message thread only. Deleting it stops the blinking at once. */
class PluginProcessor::IdentifyBlinker final : private juce::Timer
{
public:
    explicit IdentifyBlinker (juce::WeakReference<PluginProcessor> owner);
    ~IdentifyBlinker() override;

private:
    void timerCallback() override;

    juce::WeakReference<PluginProcessor> owner;
    bool lit = false;
    int ticksLeft = identifyBlinks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IdentifyBlinker)
};
} // namespace QAW
