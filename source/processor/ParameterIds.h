#pragma once

#include <juce_core/juce_core.h>

namespace QAW::ParameterIds
{
/** The unit's control numbers double as parameter ids: the same number names the control in
    requests to the unit and indexes its entry in the unit's "knobs" data. */
inline constexpr int numKnobIds = 8;
inline constexpr int bypassKnobId = 0;
inline constexpr int parameterVersionHint = 1;
inline constexpr float knobMinimum = 0.0f;
inline constexpr float knobMaximum = 255.0f;

/** Not a knob of the unit: chooses which colour edition the window draws. */
inline const char* const deviceStyleGreen = "ovl_style_green";

/** Returns the knob number an id stands for, or -1 when the id names no knob of the unit. */
[[nodiscard]] inline int knobNumberForId (const juce::String& id) noexcept
{
    if (id.length() != 1 || ! juce::CharacterFunctions::isDigit (id[0]))
        return -1;

    const auto number = (int) (id[0] - '0');
    return number < numKnobIds ? number : -1;
}
} // namespace QAW::ParameterIds
