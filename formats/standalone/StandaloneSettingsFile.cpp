#include "standalone/StandaloneSettingsFile.h"

#include "platform/UserFolders.h"
#include "untrusted/CheckedPropertiesFile.h"

#include <climits>

namespace StandaloneProgram
{
namespace
{
/** The processor's state, at most the size of a preset, written as base64 (four characters for
    three bytes), with room for the audio set-up and a few small values. */
constexpr juce::int64 maximumSettingsFileBytes = 8 * 1024 * 1024;

/** The framework keeps the path typed into its "Save current state" dialog before it saves
    there, so also a name too long for any file, pasted in, whose save then fails. Written back
    as references, such a path could cost the framework's reader more than the settings check
    lets a value cost (QAW::isQuickForTheFrameworkAsAnAttributeValue), and the whole file would be
    set aside at the next start. A path of more bytes than the system takes names no file, and
    is not kept: the dialog then opens where it opens first. Every path the system takes is far
    below what the check lets through. */
class StandaloneSettings final : public juce::PropertiesFile
{
public:
    using juce::PropertiesFile::PropertiesFile;

protected:
    void propertyChanged() override
    {
        static const juce::String lastStateFile { "lastStateFile" };

        // Removing it tells of the change again, without the path.
        if (getValue (lastStateFile).getNumBytesAsUTF8() >= PATH_MAX)
            removeValue (lastStateFile);
        else
            juce::PropertiesFile::propertyChanged();
    }
};
} // namespace

juce::File settingsFile()
{
    const auto home = platform::homeFolder();
    return home != juce::File() ? home.getChildFile (".config").getChildFile (JucePlugin_Name ".settings") : juce::File();
}

std::unique_ptr<juce::PropertiesFile> openSettings()
{
    const auto file = settingsFile();

    if (! QAW::mayOpenPropertiesFile (file, QAW::FrameworkSettings::standaloneProgram, maximumSettingsFileBytes))
        return nullptr;

    return std::make_unique<StandaloneSettings> (file, juce::PropertiesFile::Options());
}
} // namespace StandaloneProgram
