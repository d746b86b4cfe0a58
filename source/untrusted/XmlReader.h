#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace QAW
{
/** What a text of outside XML is. The caller names what it reads; what each use takes and
    refuses beyond the common rules below is kept in one place, beside the reader
    (XmlReader.cpp).

    Every use takes only what the framework's XML reader can take without harm: one document
    element, nested no deeper than maximumXmlDepth, with no more attributes on an element and no
    more different names than the limits of XmlShape.h allow, no document type (and so no entity
    definitions), no processing instruction but a leading XML declaration, no entity reference
    but the five predefined ones and character references to real characters (leading zeros
    allowed, up to the 8 hexadecimal or 12 decimal digits the framework's reader takes), and no
    element that holds an attribute twice (the framework would keep both copies, and what is
    shown would differ from what is saved) or any attribute the framework would decode as bytes
    ("base64:" names). Anything the reader does not understand is refused; only the text up to
    the end of the document element is looked at, as the framework's reader ignores the rest. */
enum class UntrustedXml
{
    /** The XML of a host state block: its elements and attributes; the texts between elements
        are left out, as a restore never reads them. Its numbers are read through leadingNumber,
        so a name that looks like an overlong number is taken. */
    hostState,

    /** A preset file of the current layout: as a host state, with at most
        maximumPresetXmlElements elements (each becomes a tree that is copied, merged and saved
        again). */
    presetFile,

    /** The fragment of a preset of the older layout: as a preset file, texts included, as its
        knob values are the texts of its elements (read through leadingNumber). */
    olderPreset,

    /** A settings file the framework reads, and writes back, itself. Texts are kept, as the
        framework keeps a value's text; it may hold no attribute value that would cost the
        framework's reader more than maximumFrameworkAttributeWork, and no element that follows
        a text among its siblings (XmlShape.h). Numbers are not judged here: the framework
        reads only some of the values as numbers (see setAsideUnreadablePropertiesFile). */
    settingsFile,

    /** A value of a settings file that the framework reads as XML, and writes back as such, on
        the same terms as the file itself. */
    settingsValue,
};

/** The document element juce::parseXML would give, or nullptr for text it cannot take safely
    or that the use refuses: read in one pass without recursion, in time that grows with the
    text's length, into the same elements, attributes and texts as the framework's reader.
    Any thread. */
[[nodiscard]] std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, UntrustedXml use);

/** Whether parseUntrustedXml would take the text for the use, found without building its
    elements. Any thread. */
[[nodiscard]] bool isTakenAs (const juce::String& text, UntrustedXml use);
} // namespace QAW
