#include "untrusted/UntrustedText.h"

namespace QAW
{
namespace
{
constexpr int maximumExponentDigits = 9;     // what an int holds however the digits go
constexpr int maximumIntegerDigits = 18;     // what an int64 holds however the digits go

bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

bool hasOverlongDigitRun (const juce::String& text)
{
    int run = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        run = isDigit (*p) ? run + 1 : 0;

        if (run > maximumIntegerDigits)
            return true;
    }

    return false;
}

bool holdsOverlongExponent (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return hasOverlongExponent (element.getText());

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (hasOverlongExponent (element.getAttributeValue (i)))
            return true;

    for (const auto* child : element.getChildIterator())
        if (holdsOverlongExponent (*child))
            return true;

    return false;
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

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    auto rest = text.trimStart();

    if (rest.startsWith ("<?xml"))
    {
        const auto declarationEnd = rest.indexOf ("?>");

        if (declarationEnd < 0)
            return nullptr;

        rest = rest.substring (declarationEnd + 2);
    }

    if (rest.contains ("<?"))
        return nullptr;

    // Checked once parsed: entities in the text may spell the exponent's letter.
    auto xml = juce::parseXML (text);

    if (xml != nullptr && holdsOverlongExponent (*xml))
        return nullptr;

    return xml;
}

juce::var parseUntrustedJson (const juce::String& text)
{
    if (hasOverlongDigitRun (text) || hasOverlongExponent (text))
        return {};

    return juce::JSON::parse (text);
}
} // namespace QAW
