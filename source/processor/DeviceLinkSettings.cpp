#include "processor/DeviceLinkSettings.h"

#include "platform/UserFolders.h"

#include <cstdlib>
#include <limits>

namespace QAW::DeviceLinkSettings
{
namespace
{
constexpr const char* makerFolderName = "Quillmar";

bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

long long leadingInteger (const char* text) noexcept
{
    if (text == nullptr)
        return 0;

    while (isBlank (*text))
        ++text;

    const bool negative = *text == '-';

    if (*text == '-' || *text == '+')
        ++text;

    constexpr auto limit = std::numeric_limits<long long>::max();
    long long magnitude = 0;

    for (; *text >= '0' && *text <= '9'; ++text)
    {
        const auto digit = (long long) (*text - '0');
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }

    return negative ? -magnitude : magnitude;
}

int httpPortFromText (const char* text) noexcept
{
    const auto number = leadingInteger (text);
    return (number >= 1 && number <= 65535) ? (int) number : defaultHttpPort;
}

int httpPortFromEnvironment()
{
    return httpPortFromText (std::getenv (httpPortVariable));
}

juce::String settingsFolderPath (const juce::String& deviceName)
{
    const auto base = platform::applicationDataFolder();

    if (base == juce::File())
        return {};

    return base.getChildFile (makerFolderName).getChildFile (deviceName).getFullPathName();
}
} // namespace QAW::DeviceLinkSettings
