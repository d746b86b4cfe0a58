#include "standalone/StandaloneSettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace StandaloneProgram
{
namespace
{
/** The processor's state, at most the size of a preset, written as base64 (four characters for
    three bytes), with room for the audio set-up and a few small values. */
constexpr juce::int64 maximumSettingsFileBytes = 8 * 1024 * 1024;
} // namespace

juce::File settingsFile()
{
    // The framework's standalone application's own options on this platform.
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

QAW::PropertiesFileCheck setAsideUnreadableSettings()
{
    return QAW::setAsideUnreadablePropertiesFile (settingsFile(), QAW::FrameworkSettings::standaloneProgram, maximumSettingsFileBytes);
}
} // namespace StandaloneProgram
