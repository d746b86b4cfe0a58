/*
 * Makes the program's parameter types hold only finite values in range, whatever a host, state or
 * preset hands over. One clamp does the work: the knob's range runs all three of its conversions
 * through it, the switch's range rounds its result to 0 or 1, and sanitiseParameterValue narrows a
 * double to float before clamping it.
 */
#include "parameters/SafeParameters.h"

#include "untrusted/NumberText.h"

#include <cmath>

namespace QAW
{
namespace
{
// NaN fails every comparison, so jlimit alone would pass it on; it is caught first. Infinities
// clamp to the ends.
float clampFinite (float value, float start, float end) noexcept
{
    if (std::isnan (value))
        return start;

    return juce::jlimit (start, end, value);
}
} // namespace

juce::NormalisableRange<float> KnobParameter::makeRange (float minValue, float maxValue)
{
    constexpr float interval = 0.01f;

    juce::NormalisableRange<float> range (
        minValue, maxValue,
        [] (float start, float end, float proportion)
        {
            return start + (end - start) * clampFinite (proportion, 0.0f, 1.0f);
        },
        [] (float start, float end, float value)
        {
            return (clampFinite (value, start, end) - start) / (end - start);
        },
        [] (float start, float end, float value)
        {
            value = clampFinite (value, start, end);
            // Snaps to the 0.01 grid counted from start: with start 0 and value 0.326, floor (32.6
            // + 0.5) is 33, giving 0.33.
            value = start + interval * std::floor ((value - start) / interval + 0.5f);
            // Rounding can carry the snapped value past end or below start, so it is clamped
            // again; an empty or inverted range yields start.
            return (value <= start || end <= start) ? start : (value >= end ? end : value);
        });

    // Kept for what the framework derives from it: step count and displayed decimal places.
    range.interval = interval;
    return range;
}

KnobParameter::KnobParameter (const juce::ParameterID& id, const juce::String& name,
                              float minValue, float maxValue, float defaultValue)
    : juce::AudioParameterFloat (id, name, makeRange (minValue, maxValue), defaultValue,
                                 // A value typed in the host: read as the framework reads it, but
                                 // never with an exponent its reader would overflow on.
                                 juce::AudioParameterFloatAttributes().withValueFromStringFunction (
                                     [] (const juce::String& text) { return (float) QAW::leadingNumber (text); }))
{
}

SwitchParameter::SwitchParameter (const juce::ParameterID& id, const juce::String& name, bool defaultValue,
                                  const juce::AudioParameterBoolAttributes& attributes)
    : juce::AudioParameterBool (id, name, defaultValue, attributes),
      safeRange (0.0f, 1.0f,
                 [] (float, float, float proportion) { return clampFinite (proportion, 0.0f, 1.0f); },
                 [] (float, float, float value) { return clampFinite (value, 0.0f, 1.0f); },
                 [] (float, float, float value) { return clampFinite (value, 0.0f, 1.0f) >= 0.5f ? 1.0f : 0.0f; })
{
}

float sanitiseParameterValue (const juce::RangedAudioParameter& parameter, double value) noexcept
{
    const auto& range = parameter.getNormalisableRange();
    // A double outside float's range would overflow when narrowed, so it is first limited to
    // float's extremes; NaN is replaced beforehand, since jlimit would keep it.
    return clampFinite ((float) juce::jlimit ((double) std::numeric_limits<float>::lowest(),
                                              (double) std::numeric_limits<float>::max(),
                                              std::isnan (value) ? (double) range.start : value),
                        range.start, range.end);
}
} // namespace QAW
