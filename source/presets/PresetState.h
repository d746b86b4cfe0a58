#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Service
{
/** The device tree carries the parameter values and the live connection together. These rules
    separate them: what a preset file holds, and what a loaded preset may change.

    Message thread. */

/** The root properties that describe the connection rather than the sound; never written to a
    preset, and never taken from one. Built once, shared by every instance. */
[[nodiscard]] const juce::Array<juce::Identifier>& runtimePropertyIds();

/** The child lists of the connection (units found, serials seen, device names); every child of
    these types is taken out of a tree, as are the unit's per-knob override flags. */
[[nodiscard]] const juce::Array<juce::Identifier>& runtimeChildTypes();

/** Takes the runtime part out of a copy of the device tree before it is written: runtime
    children and properties, the unit's per-knob override flags, and the parameters the host
    cannot automate (the colour edition belongs to the window, not to a sound). */
void sanitisePresetState (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameterState);

/** Makes a state read from a file fit to become the live state: the live runtime properties, a
    copy of the live list of units found and the live non-automatable parameters go in, whatever
    the file held; override flags go out; every parameter value is clamped into its range, as
    for host state. Returns the merged copy; the tree passed in is not changed. */
[[nodiscard]] juce::ValueTree mergeForLoading (const juce::ValueTree& fromFile,
                                               juce::AudioProcessorValueTreeState& parameterState);
} // namespace Service
