#pragma once

#include "processor/HostStateBlock.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace ClapLayer
{
/** The host's bypass switch is not one of the processor's parameters, so the processor's own
    state does not carry it: it follows that state in the layout the framework's VST3 plug-in
    writes (an empty 64-bit word, a value tree "JUCEPrivateData" holding "Bypass", the tree's
    size as a 64-bit word and the text "JUCEPrivateData"). A session saved by either format
    restores the other, bypass included. */

/** The largest section read: the framework's layout holds a few short properties, and the one
    this layer writes is a few dozen bytes. A larger section is not read: the processor still
    gets its own part, and the state says nothing of the bypass. */
inline constexpr std::size_t maximumSectionBytes = 4096;

/** The largest saved state the host may hand back: the processor's largest, then the section
    with its two words and its name. Anything larger is no state of this plug-in. */
inline constexpr std::size_t maximumSavedStateBytes = (std::size_t) QAW::maximumHostStateBlockBytes + 2 * sizeof (juce::int64)
                                                      + maximumSectionBytes + 15;

/** The processor's state followed by the host's bypass. */
[[nodiscard]] juce::MemoryBlock withHostBypass (const juce::MemoryBlock& processorState, bool bypassed);

/** A saved state taken apart: the processor's own part, and the host's bypass when the state
    carries it. Saved state is outside input: a part that does not add up leaves the whole
    block to the processor and says nothing of the bypass. */
struct SavedState
{
    const void* processorState = nullptr;
    std::size_t processorStateSize = 0;
    std::optional<bool> hostBypassed;
};

[[nodiscard]] SavedState splitHostBypass (const void* data, std::size_t size);
} // namespace ClapLayer
