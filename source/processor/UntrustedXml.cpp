/*
 * Refuses text that holds any "<?" besides one leading XML declaration, then hands the untouched
 * original text to the framework's parser.
 */
#include "processor/UntrustedXml.h"

namespace QAW
{
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text)
{
    auto rest = text.trimStart();

    if (rest.startsWith ("<?xml"))
    {
        const auto declarationEnd = rest.indexOf ("?>");

        // A declaration that never closes is refused as well.
        if (declarationEnd < 0)
            return nullptr;

        rest = rest.substring (declarationEnd + 2);
    }

    if (rest.contains ("<?"))
        return nullptr;

    return juce::parseXML (text);
}
} // namespace QAW
