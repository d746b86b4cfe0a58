#pragma once

#include <juce_core/juce_core.h>

namespace QAW
{
/** The framework's XML and JSON readers for text that comes from outside (the unit's data, host
    state blocks, preset files, the window's settings file), kept away from what they cannot
    take. A refusal looks like text that does not parse. Any thread.

    - Both readers recurse once per level of nesting, without a limit: a datagram of tens of
      thousands of "[" or a file of as many nested elements overflows the stack. Deeper text
      than maximumJsonDepth or maximumXmlDepth is refused before either reader sees it.
    - The JSON reader puts every member name into the framework's global name pool, a sorted
      list whose every new entry costs in proportion to the names of the last half minute:
      datagrams full of new names would hold the message thread longer with each one. JSON is
      read by this program's own reader into the same values, keeping only the members its
      caller reads (see JsonReader.h).
    - The XML reader expands entities from a document type by calling itself without end, and
      reads unknown entity names back in as elements: XML with a document type, or with any
      entity reference but the predefined ones and character references, is refused (see
      UntrustedXml).
    - A processing instruction ("<?...?>") inside an element, followed by text, sends the XML
      reader into an endless loop. What this program writes carries at most the one leading XML
      declaration, so XML with any other "<?" is refused.
    - An element with an attribute twice keeps both copies; readers see the first, writers keep
      the last. Such XML is refused.
    - The number reader behind String::getDoubleValue, getDoubleAttribute and the JSON reader
      gathers an exponent in an int without a check: ten or more digits overflow it (undefined
      behaviour). Text is read as a number only through leadingNumber, which refuses such an
      exponent; JSON with a number that has one is refused (a string that only looks like one
      is text), and so is a settings value the framework reads as a number itself (see
      setAsideUnreadablePropertiesFile).
    - The JSON reader gathers an integer's digits in 64 bits without a check: JSON with an
      integer of more than 18 digits is refused. No number the unit writes comes near either
      length.
    - The XML reader spends time on the square of the entity references in one attribute value,
      and its lists of attributes and of names on the square of their lengths: XML is read by
      this program's own reader into the same elements (see parseUntrustedXml), with limits on
      attributes and names (see XmlShape.h). */

/** Arrays and objects nested in one another that outside JSON may hold. The unit's datagrams
    nest three deep ({"knobs": [[...]]}). */
inline constexpr int maximumJsonDepth = 64;

/** True when the bytes up to size or to the first NUL byte are UTF-8 the framework reads and
    writes back unchanged. Its own check (CharPointer_UTF8::isValidString) also lets through a
    character spelt with more bytes than it needs ("\xc1\xb2"); a string keeps those bytes, but
    its writers count the bytes of the shortest spelling, so a preset or state read with one
    would be saved cut short and refused when read again. Any thread. */
bool isCanonicalUtf8 (const char* data, size_t size);

/** Bytes from the network (a datagram, an HTTP answer) as text, up to size or the first NUL
    byte. The unit writes ASCII, but anyone on the network can send anything: bytes that are not
    canonical UTF-8 are taken one character per byte (Latin-1), never handed to the framework's
    UTF-8 reader. That reader asserts on invalid bytes, and it keeps a character spelt with more
    bytes than it needs, whose string then writes past its end when cut or copied. Any thread. */
juce::String textOfUntrustedBytes (const char* bytes, size_t size);

/** True when text holds an exponent of more than nine significant digits behind a mantissa.
    Text joined from several pieces (XmlElement::getAllSubText) must be checked once joined. */
bool hasOverlongExponent (const juce::String& text);

/** What juce::JSON::parse would give, with only the object members named in keptMembers, or
    a void var for text it cannot take safely; read in time that grows with the text's length. */
juce::var parseUntrustedJson (const juce::String& text, const juce::Array<juce::Identifier>& keptMembers);

/** True when two child elements of parent carry the same non-empty value of the attribute:
    a tree taking them would bind one of them and save both. */
bool hasRepeatedChildAttribute (const juce::XmlElement& parent, const juce::String& attributeName);
} // namespace QAW
