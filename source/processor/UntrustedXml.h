#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace QAW
{
/** juce::parseXML for text that comes from outside (host state blocks, preset files), kept away
    from what the framework's parser cannot take: a processing instruction ("<?...?>") inside an
    element, followed by text, sends it into an endless loop. What this program writes carries at
    most the one leading XML declaration, so text with any other "<?" is refused (nullptr).
    Any thread. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);
} // namespace QAW
