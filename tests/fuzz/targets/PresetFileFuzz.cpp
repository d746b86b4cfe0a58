// A preset file in the shared preset folder, loaded by name the way the preset strip does it.
// Files that are not presets of the current layout go on to the older layout's reader.

#include "FuzzSupport.h"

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
    if (size > 1 << 20)
        return -1;

    if (! presetFile.replaceWithData (data, size))
        fuzzing::fail ("could not write the preset file");

    auto& processor = fuzzing::processorUnderTest();
    const auto type = processor.apvts.state.getType();

    if (processor.getPresetManager().loadPreset ("fuzzed"))
        fuzzing::check (processor.apvts.state.hasType (type), "a loaded preset replaced the device tree's type");

    fuzzing::settleAfterInput();
    return 0;
}
