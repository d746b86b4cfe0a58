#pragma once

#include <juce_core/juce_core.h>

namespace TestSupport
{
/** Everything the device link logged below a user data folder, file after file. */
inline juce::String logText (const juce::File& localData)
{
    juce::String all;

    for (const auto& file : localData.findChildFiles (juce::File::findFiles, true, "*.txt"))
        all << file.loadFileAsString();

    return all;
}
} // namespace TestSupport
