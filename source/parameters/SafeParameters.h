#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace QAW
{
/** A knob parameter whose value can never become non-finite.

    Hosts, saved states and presets are outside input: a NaN or infinite value handed to the
    framework's float parameter would be stored and echoed back to the host. The range used here
    maps exactly like the framework's linear range for finite values, clamps infinities to the
    ends and turns NaN into the range start before any conversion happens. Text the host hands
    over is read with the program's one number reader (QAW::leadingNumber).
*/
class KnobParameter final : public juce::AudioParameterFloat
{
public:
    KnobParameter (const juce::ParameterID& id, const juce::String& name,
                   float minValue, float maxValue, float defaultValue);

    /** The linear, NaN-proof range with the framework's default 0.01 grid. */
    static juce::NormalisableRange<float> makeRange (float minValue, float maxValue);
};

/** A switch parameter whose normalised value is always exactly 0 or 1.

    The framework's bool parameter stores whatever normalised number it is given and reports it
    back unchanged, NaN included. This one reports its switch state instead and converts
    denormalised input through a range that maps anything non-finite to "off".
*/
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    SwitchParameter (const juce::ParameterID& id, const juce::String& name, bool defaultValue,
                     const juce::AudioParameterBoolAttributes& attributes = {});

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return safeRange; }

private:
    float getValue() const override { return get() ? 1.0f : 0.0f; }

    const juce::NormalisableRange<float> safeRange;
};

/** Clamps a denormalised value from outside into the parameter's range; NaN becomes the range
    start. Used wherever values arrive as text or numbers from saved states. */
[[nodiscard]] float sanitiseParameterValue (const juce::RangedAudioParameter& parameter, double value) noexcept;
} // namespace QAW
