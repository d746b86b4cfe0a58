#pragma once

#include <juce_core/juce_core.h>

namespace QAW::ParameterIds
{
/** The unit's control numbers double as parameter ids: the same number names the control in
    requests to the unit and indexes its entry in the unit's "knobs" data. */
inline constexpr int bypassKnobId = 0;
inline constexpr int parameterVersionHint = 1;
inline constexpr float knobMinimum = 0.0f;
inline constexpr float knobMaximum = 255.0f;

/** Not a knob of the unit: chooses which colour edition the window draws. */
inline const char* const deviceStyleGreen = "ovl_style_green";
} // namespace QAW::ParameterIds
