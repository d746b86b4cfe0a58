// A file in the older preset layout: the "<Root>" fragment found in its raw bytes and its knob
// elements mapped onto a copy of the device tree.

#include "FuzzSupport.h"

#include "presets/LegacyPresetReader.h"

#include <cmath>

namespace
{
juce::File legacyFile;

// Builds a fresh tree for every input (type "OVL", eight "PARAM" children with ids "0" to "7",
// each with value 64), so one input's migration never carries into the next.
juce::ValueTree deviceTreeCopy()
{
    juce::ValueTree tree ("OVL");

    for (int knob = 0; knob <= 7; ++knob)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", juce::String (knob), nullptr);
        param.setProperty ("value", 64.0, nullptr);
        tree.appendChild (param, nullptr);
    }

    return tree;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    legacyFile = fuzzing::useScratchHome().getChildFile ("older.fxb");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // 4 << 20 is 4 MiB. Returning -1 tells libFuzzer to keep larger inputs out of its corpus.
    if (size > 4 << 20)
        return -1;

    if (! legacyFile.replaceWithData (data, size))
        fuzzing::fail ("could not write the preset file");

    const auto result = QAW::loadLegacyPreset (legacyFile, deviceTreeCopy());

    // An invalid result means the file was not taken as an older preset, so there is nothing to
    // check.
    if (! result.isValid())
        return 0;

    fuzzing::check (result.hasType ("OVL") && result.getNumChildren() == 8, "a migrated tree lost its shape");

    for (const auto& param : result)
    {
        const auto value = (double) param.getProperty ("value");
        fuzzing::check (std::isfinite (value) && value >= 0.0 && value <= 255.0, "a migrated knob outside 0 to 255");
    }

    // Whatever the file held, knob "0" must come out at 0 and knob "1" at 255.
    fuzzing::check ((double) result.getChildWithProperty ("id", "0").getProperty ("value") == 0.0, "Bypass not off");
    fuzzing::check ((double) result.getChildWithProperty ("id", "1").getProperty ("value") == 255.0, "Input not at 255");
    return 0;
}
