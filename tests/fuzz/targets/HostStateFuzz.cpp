// The host's saved state block, handed back to a processor on restore. The host keeps it, but
// it comes from a project file anyone can edit.

#include "FuzzSupport.h"

#include "processor/PluginProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::processorUnderTest();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return -1;

    auto& processor = fuzzing::processorUnderTest();
    processor.setStateInformation (data, (int) size);

    // The state saves again after any restore (which also writes the settings file, so only
    // now and then).
    if (fuzzing::settleAfterInput())
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        fuzzing::check (saved.getSize() > 0, "no state saved after a restore");
    }

    return 0;
}
