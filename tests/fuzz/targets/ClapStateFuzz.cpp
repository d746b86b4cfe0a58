// The CLAP plug-in's saved state as the host hands it back: the processor's own state, followed
// by the host's bypass in the layout the framework's VST3 plug-in writes. The host keeps it, but
// it comes from a project file anyone can edit. Whatever the split takes, the processor's part
// must lie inside the input, a bypass it found must come from a section within the section's limit
// and survive being written and split again.

#include "FuzzSupport.h"

#include "HostBypassInState.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > ClapLayer::maximumSavedStateBytes)
        return -1;

    const auto split = ClapLayer::splitHostBypass (data, size);
    fuzzing::check (split.processorState == data || size == 0, "the processor's part starts elsewhere");
    fuzzing::check (split.processorStateSize <= size, "the processor's part runs past the state");

    if (! split.hostBypassed.has_value())
        return 0;

    const auto sectionSize = size - split.processorStateSize - 2 * sizeof (juce::int64) - std::strlen ("JUCEPrivateData");
    fuzzing::check (sectionSize <= ClapLayer::maximumSectionBytes, "a section past the largest read was read");

    const juce::MemoryBlock processorPart (split.processorState, split.processorStateSize);
    const auto written = ClapLayer::withHostBypass (processorPart, *split.hostBypassed);
    const auto again = ClapLayer::splitHostBypass (written.getData(), written.getSize());

    fuzzing::check (again.hostBypassed == split.hostBypassed, "a bypass written again reads otherwise");
    fuzzing::check (again.processorStateSize == split.processorStateSize
                        && std::memcmp (again.processorState, split.processorState, split.processorStateSize) == 0,
                    "the processor's part written again reads otherwise");
    return 0;
}
