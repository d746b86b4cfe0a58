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

/** How many of the lines logged below a user data folder hold the given text. */
inline int loggedLinesHolding (const juce::File& localData, const juce::String& text)
{
    int found = 0;

    for (const auto& line : juce::StringArray::fromLines (logText (localData)))
        found += line.contains (text) ? 1 : 0;

    return found;
}
} // namespace TestSupport
