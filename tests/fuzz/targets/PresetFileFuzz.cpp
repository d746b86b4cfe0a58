// A preset file in the shared preset folder, loaded by name the way the preset strip does it.
// Files that are not presets of the current layout go on to the older layout's reader.

#include "FuzzSupport.h"

#include "processor/PluginProcessor.h"

#include <memory>

namespace
{
std::unique_ptr<QAW::PluginProcessor> processor;
juce::File presetFile;
std::uint64_t inputs = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::requirePrivateNetwork();
    fuzzing::useScratchHome();
    fuzzing::startFramework();
    processor = std::make_unique<QAW::PluginProcessor>();
    presetFile = processor->getPresetManager().presetFile ("fuzzed");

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

    auto& presets = processor->getPresetManager();
    const auto type = processor->apvts.state.getType();

    if (presets.loadPreset ("fuzzed"))
        fuzzing::check (processor->apvts.state.hasType (type), "a loaded preset replaced the device tree's type");

    for (auto* parameter : processor->getParameters())
    {
        const auto value = parameter->getValue();
        fuzzing::check (value >= 0.0f && value <= 1.0f, "a parameter left its normalised range");
    }

    if (++inputs % 64 == 0)
        fuzzing::runPostedMessages();

    return 0;
}
