// The host's saved state block, handed back to a processor on restore. The host keeps it, but
// it comes from a project file anyone can edit.

#include "FuzzSupport.h"

#include "processor/PluginProcessor.h"

#include <memory>

namespace
{
std::unique_ptr<QAW::PluginProcessor> processor;
std::uint64_t inputs = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::requirePrivateNetwork();
    fuzzing::useScratchHome(); // saving writes the unit's settings file too
    fuzzing::startFramework();
    processor = std::make_unique<QAW::PluginProcessor>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return -1;

    processor->setStateInformation (data, (int) size);

    for (auto* parameter : processor->getParameters())
    {
        const auto value = parameter->getValue();
        fuzzing::check (value >= 0.0f && value <= 1.0f, "a parameter left its normalised range");
    }

    // Now and then what the restore posted runs, as the host's message loop would run it, and
    // the state saves again.
    if (++inputs % 64 == 0)
    {
        fuzzing::runPostedMessages();

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        fuzzing::check (saved.getSize() > 0, "no state saved after a restore");
    }

    return 0;
}
