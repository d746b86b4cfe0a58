/*
 * Turns the bytes up to the first zero byte, or up to numBytes, into text. Canonical UTF-8 is
 * decoded as such; any other bytes become one code point per byte, equal to the byte's value.
 */
#include "link/DatagramText.h"
#include "untrusted/UntrustedText.h"

#include <cstring>
#include <vector>

namespace QAW
{
juce::String textOfDatagram (const char* bytes, int numBytes)
{
    if (bytes == nullptr || numBytes <= 0)
        return {};

    const auto length = (int) ::strnlen (bytes, (size_t) numBytes);

    if (isCanonicalUtf8 (bytes, (size_t) length))
        return juce::String::fromUTF8 (bytes, length);

    // The extra element stays zero and ends the UTF-32 text.
    std::vector<juce::juce_wchar> characters ((size_t) length + 1, 0);

    for (int i = 0; i < length; ++i)
        characters[(size_t) i] = (juce::juce_wchar) (juce::uint8) bytes[i];

    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace QAW
