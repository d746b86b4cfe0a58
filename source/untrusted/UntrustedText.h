#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace QAW
{
/** The framework's XML and JSON readers for text that comes from outside (the unit's data, host
    state blocks, preset files), kept away from what they cannot take. Any thread.

    - A processing instruction ("<?...?>") inside an element, followed by text, sends the XML
      parser into an endless loop. What this program writes carries at most the one leading XML
      declaration, so XML with any other "<?" is refused.
    - The number reader behind String::getDoubleValue, getDoubleAttribute and the JSON reader
      gathers an exponent in an int without a check: ten or more digits overflow it (undefined
      behaviour). XML whose attributes or text hold such a number, and JSON that does, is refused.
    - The JSON reader gathers an integer's digits in 64 bits without a check: JSON with a run of
      more than 18 digits is refused. No number the unit writes comes near either length. */

/** True when text holds an exponent of more than nine significant digits behind a mantissa.
    Text joined from several pieces (XmlElement::getAllSubText) must be checked once joined. */
bool hasOverlongExponent (const juce::String& text);

/** juce::parseXML, or nullptr for text it cannot take safely. */
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text);

/** juce::JSON::parse, or a void var for text it cannot take safely. */
juce::var parseUntrustedJson (const juce::String& text);
} // namespace QAW
