/*
 * Derives the unit's HTTP port from an environment variable and finds the per-device settings
 * folder under the user's application data folder.
 */
#include "processor/DeviceLinkSettings.h"

#include "platform/UserFolders.h"
#include "untrusted/NumberText.h"

#include <cstdlib>

namespace QAW::DeviceLinkSettings
{
namespace
{
constexpr const char* makerFolderName = "Quillmar";
} // namespace

int httpPortFromText (const char* text) noexcept
{
    return portAtStartOf (text).value_or (defaultHttpPort);
}

int httpPortFromEnvironment()
{
    return httpPortFromText (std::getenv (httpPortVariable));
}

juce::String settingsFolderPath (const juce::String& deviceName)
{
    const auto base = platform::applicationDataFolder();

    // A default File means the data folder was not found; returning empty keeps paths from
    // resolving against the working directory.
    if (base == juce::File())
        return {};

    return base.getChildFile (makerFolderName).getChildFile (deviceName).getFullPathName();
}
} // namespace QAW::DeviceLinkSettings
