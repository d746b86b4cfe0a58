// The host's saved state block, handed back to a processor on restore. The host keeps it, but
// it comes from a project file anyone can edit. Whatever a restore took, the state the processor
// saves next must restore to the very same values: what the host shows is what it keeps.

#include "FuzzSupport.h"

#include "processor/HostStateBlock.h"
#include "processor/PluginProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::processorUnderTest();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) QAW::maximumHostStateBlockBytes)
        return -1;

    auto& processor = fuzzing::processorUnderTest();
    processor.setStateInformation (data, (int) size);

    const auto restored = fuzzing::parameterValues (processor);
    const auto serial = processor.getHeldSerial();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    fuzzing::check (saved.getSize() > 0, "no state saved after a restore");

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    fuzzing::check (fuzzing::parameterValues (processor) == restored, "a saved state restores to other values");
    fuzzing::check (processor.getHeldSerial() == serial, "a saved state restores another unit");

    fuzzing::settleAfterInput();
    return 0;
}
