#include "untrusted/UntrustedText.h"

#include "untrusted/JsonReader.h"

#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace QAW
{
namespace
{
constexpr int maximumExponentDigits = 9;     // what an int holds however the digits go

bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}
} // namespace

bool hasOverlongExponent (const juce::String& text)
{
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if ((c == 'e' || c == 'E') && (isDigit (previous) || previous == '.'))
        {
            auto q = p;

            if (*q == '+' || *q == '-')
                ++q;

            // Leading zeros never reach the accumulator.
            while (*q == '0')
                ++q;

            int digits = 0;

            for (; isDigit (*q); ++q)
                if (++digits > maximumExponentDigits)
                    return true;
        }

        previous = c;
    }

    return false;
}

bool isCanonicalUtf8 (const char* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
        return false;

    // The sequences are well formed here, so only the lead byte and the one after it tell an
    // overlong spelling (a continuation byte never equals one of these leads).
    for (size_t i = 0; i < size && data[i] != 0; ++i)
    {
        const auto lead = (unsigned char) data[i];
        const auto next = i + 1 < size ? (unsigned char) data[i + 1] : 0;

        if (lead == 0xc0 || lead == 0xc1 || (lead == 0xe0 && next < 0xa0) || (lead == 0xf0 && next < 0x90))
            return false;
    }

    return true;
}

juce::String textOfUntrustedBytes (const char* bytes, size_t size)
{
    if (bytes == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto length = ::strnlen (bytes, size);

    if (isCanonicalUtf8 (bytes, length))
        return juce::String::fromUTF8 (bytes, (int) length);

    std::vector<juce::juce_wchar> characters (length + 1, 0);

    for (size_t i = 0; i < length; ++i)
        characters[i] = (juce::juce_wchar) (juce::uint8) bytes[i];

    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

juce::var parseUntrustedJson (const juce::String& text, const juce::Array<juce::Identifier>& keptMembers)
{
    return readJson (text, maximumJsonDepth, keptMembers);
}

bool hasRepeatedChildAttribute (const juce::XmlElement& parent, const juce::String& attributeName)
{
    std::set<juce::String> seen;

    for (const auto* child : parent.getChildIterator())
    {
        const auto value = child->getStringAttribute (attributeName);

        if (value.isNotEmpty() && ! seen.insert (value).second)
            return true;
    }

    return false;
}
} // namespace QAW
