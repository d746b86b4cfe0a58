/*
 * Builds the host-facing parameters: seven knobs from 0 to 255 in a fixed host order, then Bypass,
 * then the non-automatable style switch. Each id is the control number as text, or the style name,
 * with the shared version hint.
 */
#include "processor/PluginProcessor.h"

#include "processor/ParameterIds.h"
#include "parameters/SafeParameters.h"

namespace QAW
{
juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    using namespace ParameterIds;

    // The number is both the parameter id and the control it names in requests to the unit.
    struct Knob { int number; const char* name; };

    // Host order: hosts that address parameters by index (VST2) depend on it never changing.
    static constexpr Knob knobs[] = {
        { 2, "Pre-Delay" }, { 4, "Density" }, { 6, "Mix" },
        { 1, "Input" }, { 3, "Size" }, { 5, "Decay" }, { 7, "Brightness" },
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& knob : knobs)
        layout.add (std::make_unique<KnobParameter> (juce::ParameterID { juce::String (knob.number), parameterVersionHint },
                                                     knob.name, knobMinimum, knobMaximum, 0.0f));

    // Added after the knobs, as control 0, so the knobs keep host indices 0 to 6.
    layout.add (std::make_unique<SwitchParameter> (juce::ParameterID { juce::String (bypassKnobId), parameterVersionHint },
                                                   "Bypass", false));

    // Not automatable, since it only picks the window's colour edition; it starts on.
    layout.add (std::make_unique<SwitchParameter> (juce::ParameterID { deviceStyleGreen, parameterVersionHint },
                                                   "Device Style (Green)", true,
                                                   juce::AudioParameterBoolAttributes().withAutomatable (false)));
    return layout;
}
} // namespace QAW
