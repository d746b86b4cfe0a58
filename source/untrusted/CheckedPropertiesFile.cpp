/*
 * Decides whether a framework properties file may be opened, and opens it only when that is
 * allowed. A default-constructed file is refused, as is one that the set-aside check reports as
 * unreadable. Each refusal writes its reason through the framework's logger, and the file itself
 * is left untouched.
 */
#include "untrusted/CheckedPropertiesFile.h"

#include "untrusted/UntrustedPropertiesFile.h"

namespace QAW
{
bool mayOpenPropertiesFile (const juce::File& file, FrameworkSettings settings, juce::int64 maximumBytes)
{
    // The framework's logger writes to standard error when the program has set none.
    if (file == juce::File())
    {
        juce::Logger::writeToLog ("No home folder: settings are neither read nor kept");
        return false;
    }

    // Only the unreadable result stops the opening; any other result lets the file open, whether
    // as it was or in place of one that was moved aside.
    if (setAsideUnreadablePropertiesFile (file, settings, maximumBytes) == PropertiesFileCheck::unreadable)
    {
        juce::Logger::writeToLog ("The settings file " + file.getFullPathName()
                                  + " holds what the program cannot read safely, and could not be moved aside;"
                                    " starting from the defaults without it, and leaving it as it is");
        return false;
    }

    return true;
}

std::unique_ptr<juce::PropertiesFile> openCheckedPropertiesFile (const juce::File& file,
                                                                FrameworkSettings settings,
                                                                const juce::PropertiesFile::Options& options,
                                                                juce::int64 maximumBytes)
{
    if (! mayOpenPropertiesFile (file, settings, maximumBytes))
        return nullptr;

    // The check has to come first, because constructing a properties file reads what the file
    // holds.
    return std::make_unique<juce::PropertiesFile> (file, options);
}
} // namespace QAW
