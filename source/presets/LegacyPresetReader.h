#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace QAW
{
/** Reads a preset of the older layout: a file whose bytes hold a fragment "<Root>...</Root>"
    with one element per knob ("Knob0" ... "Knob5", letter case ignored), each a position from 0
    to 1. Returns the given copy of the device tree with the mapped knobs set (in 0 to 255),
    Bypass off and Input at 255; an invalid tree when the file is not of that layout.

    Only reads: no file is written and no live state is touched. Message thread (it is the
    preset manager's loader). */
[[nodiscard]] juce::ValueTree loadLegacyPreset (const juce::File& file, juce::ValueTree state);

/** Sets "value" of the first direct child whose "id" is the knob number; nothing without one. */
void setParamValueInState (juce::ValueTree state, int knobNumber, float value);
} // namespace QAW
