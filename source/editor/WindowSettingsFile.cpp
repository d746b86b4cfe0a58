#include "editor/WindowSettingsFile.h"

#include "untrusted/CheckedPropertiesFile.h"

namespace
{
// The file holds one number; anything near this size is not the window's.
constexpr juce::int64 maximumSettingsFileBytes = 64 * 1024;
} // namespace

std::unique_ptr<juce::PropertiesFile> openWindowSettings (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    return QAW::openCheckedPropertiesFile (file, QAW::FrameworkSettings::pluginWindow, options, maximumSettingsFileBytes);
}
