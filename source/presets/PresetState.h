#pragma once

#include "untrusted/XmlShape.h"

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

/** What a preset may hold that the program never writes itself (the content of another build,
    or made up): names of types and properties, and elements besides the root and the PARAM
    elements of the program's parameters. It goes into the live state with the preset and from
    there into every state saved afterwards, so it is bounded: with at most this much besides the
    program's own, no element of the live state holds more attributes, no saved state more names
    (QAW::maximumXmlAttributesPerElement, QAW::maximumXmlNames) and no saved preset more elements
    (QAW::maximumPresetXmlElements) than the readers take. Whatever is saved after a load thus loads
    again. */
inline constexpr int maximumForeignPresetNames = 128;
inline constexpr int maximumForeignPresetElements = 4096;

/** The most that content takes as the program writes it again (see writtenSize), each of its
    attributes counted on a line of its own: what it adds to every later save, however much
    smaller the file it came in. Half of what a preset file or a host state may hold; the other
    half is left for what the program writes itself beside it: the name a preset is saved
    under, its own values (maximumOwnValueBytes each), its parameters, and the connection's
    runtime part (the unit's last stream texts, at most a datagram's 65,507 bytes written six
    times over, and the units found with their serials). Whatever is saved after a load thus
    loads again, as a preset and as a host state. */
inline constexpr juce::int64 maximumForeignPresetBytes = QAW::maximumSavedXmlBytes / 2;

/** The most one of the program's own values on a preset's root takes as written: it writes
    numbers there, and a sentence that names a held serial (QAW::maximumSerialLength). */
inline constexpr juce::int64 maximumOwnValueBytes = 1024;

/** True when a tree read from a preset file holds no more foreign content than the limits
    above, and no own value larger than the program writes; one that holds more was written by
    no build. */
[[nodiscard]] bool holdsLittleForeignContent (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameterState);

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
