#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace QAW
{
/** One reading of outside XML. */
struct XmlReadOptions
{
    int maximumDepth;
    int maximumElements;
    bool buildElements;           ///< false: only decide whether the text is taken
    bool keepText;                ///< text elements go into the result
    bool refuseOverlongExponents; ///< the framework reads numbers out of the result itself
    bool frameworkReadsTheTextToo; ///< the framework reads and writes the same text itself
};

struct XmlReading
{
    bool taken = false;
    std::unique_ptr<juce::XmlElement> element; ///< the document element, when built
};

/** Reads text into the elements, attributes and texts the framework's reader (juce::parseXML)
    would make of it, in one pass without recursion whose time grows with the text's length,
    and refuses everything hasSafeXmlShape refuses. With refuseOverlongExponents, an attribute
    value or a text that holds an exponent the framework's number reader overflows on refuses
    the whole text too; with frameworkReadsTheTextToo, so does an attribute value that would
    cost the framework's reader more than maximumFrameworkAttributeWork, and an element that
    follows a text among its siblings (see XmlShape.h). Any thread. */
[[nodiscard]] XmlReading readUntrustedXml (const juce::String& text, const XmlReadOptions& options);
} // namespace QAW
