#pragma once

#include <juce_core/juce_core.h>

namespace QAW::DeviceLinkSettings
{
/** The environment variable that points every instance at another HTTP port of the unit. */
inline constexpr const char* httpPortVariable = "QAW_DEVICE_HTTP_PORT";
inline constexpr int defaultHttpPort = 80;

/** The port a text names: its leading integer (QAW::leadingInteger) when that is 1 to 65535,
    otherwise 80. A null text (the variable is not set) gives 80 as well. Lock-free and
    allocation-free. */
[[nodiscard]] int httpPortFromText (const char* text) noexcept;

/** The port from QAW_DEVICE_HTTP_PORT, read now. */
[[nodiscard]] int httpPortFromEnvironment();

/** Where this device's settings live: the user's settings folder, then the maker, then the
    device name. Empty when the user's settings folder cannot be found, so that nothing is ever
    written relative to the working directory or the file system's root. Creates nothing. */
[[nodiscard]] juce::String settingsFolderPath (const juce::String& deviceName);
} // namespace QAW::DeviceLinkSettings
