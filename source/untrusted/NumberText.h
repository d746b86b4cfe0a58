#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

namespace QAW
{
/** The decimal integer that text begins with, read as the C library's atol reads it: leading
    white space skipped, an optional sign, then digits up to the first other character; 0 when
    there are none. A number too large for 64 bits saturates instead of wrapping. Takes a plain
    C string (nullptr reads as 0) or a juce::String's character pointer. Lock-free and
    allocation-free; any thread. */
template <typename CharPointer>
[[nodiscard]] long long leadingInteger (CharPointer text) noexcept
{
    const auto isBlank = [] (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };

    if constexpr (std::is_pointer_v<CharPointer>)
        if (text == nullptr)
            return 0;

    while (isBlank ((juce::juce_wchar) *text))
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

/** The decimal number that text begins with, read as the framework reads it
    (String::getDoubleValue: leading white space skipped, 0 when no number starts there), or 0
    when the text holds an exponent the framework's reader would overflow on (see
    hasOverlongExponent). Any thread. */
[[nodiscard]] double leadingNumber (const juce::String& text);

/** The port a text from outside names: its leading integer (as leadingInteger reads it) when
    that is a port number, otherwise nothing. */
[[nodiscard]] std::optional<int> portAtStartOf (const juce::String& text) noexcept;
[[nodiscard]] std::optional<int> portAtStartOf (const char* text) noexcept;
} // namespace QAW
