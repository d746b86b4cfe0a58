// A preset file in the shared preset folder, loaded by name the way the preset strip does it.
// Files that are not presets of the current layout go on to the older layout's reader. Whatever
// a load took, saving it as a preset and loading that again must give the very same values:
// what the window shows is what a save keeps.

#include "FuzzSupport.h"

#include "processor/HostStateBlock.h"
#include "processor/PluginProcessor.h"

namespace
{
juce::File presetFile;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    presetFile = fuzzing::processorUnderTest().getPresetManager().presetFile ("fuzzed");

    if (presetFile == juce::File() || ! presetFile.getParentDirectory().createDirectory())
        fuzzing::fail ("no preset folder below the scratch home");

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 4 << 20)
        return -1;

    if (! presetFile.replaceWithData (data, size))
        fuzzing::fail ("could not write the preset file");

    auto& processor = fuzzing::processorUnderTest();
    auto& presets = processor.getPresetManager();
    const auto type = processor.apvts.state.getType();

    if (presets.loadPreset ("fuzzed"))
    {
        fuzzing::check (processor.apvts.state.hasType (type), "a loaded preset replaced the device tree's type");

        const auto loaded = fuzzing::parameterValues (processor);
        fuzzing::check (presets.savePreset ("saved again"), "a loaded preset could not be saved");
        fuzzing::check (presets.loadPreset ("saved again"), "a saved preset could not be loaded");
        fuzzing::check (fuzzing::parameterValues (processor) == loaded, "a saved preset loads other values");

        // What the preset carries goes into the host's saved state too, which must restore.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        fuzzing::check (state.getSize() <= (size_t) QAW::maximumHostStateBlockBytes, "a host state larger than any that is restored");
        processor.setStateInformation (state.getData(), (int) state.getSize());
        fuzzing::check (fuzzing::parameterValues (processor) == loaded, "the host state saved after a preset restores other values");
    }

    fuzzing::settleAfterInput();
    return 0;
}
