#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QAW
{
/** The small red lamp of a knob that the unit reports as overridden at its hardware. */
class OverrideLED final : public juce::Component
{
public:
    enum ColourIds
    {
        ledColourId = 0x2000000
    };

    OverrideLED();

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverrideLED)
};
} // namespace QAW
