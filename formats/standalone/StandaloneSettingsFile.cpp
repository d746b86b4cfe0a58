#include "standalone/StandaloneSettingsFile.h"

#include "platform/UserFolders.h"
#include "untrusted/CheckedPropertiesFile.h"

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
    const auto home = platform::homeFolder();
    return home != juce::File() ? home.getChildFile (".config").getChildFile (JucePlugin_Name ".settings") : juce::File();
}

std::unique_ptr<juce::PropertiesFile> openSettings()
{
    return QAW::openCheckedPropertiesFile (settingsFile(), QAW::FrameworkSettings::standaloneProgram, juce::PropertiesFile::Options(), maximumSettingsFileBytes);
}
} // namespace StandaloneProgram
