#include "editor/WindowSettingsFile.h"

namespace
{
// The file holds one number; anything near this size is not the window's.
constexpr juce::int64 maximumSettingsFileBytes = 64 * 1024;
} // namespace

QAW::PropertiesFileCheck setAsideUnreadableWindowSettings (const juce::File& file)
{
    return QAW::setAsideUnreadablePropertiesFile (file, QAW::FrameworkSettings::pluginWindow, maximumSettingsFileBytes);
}
