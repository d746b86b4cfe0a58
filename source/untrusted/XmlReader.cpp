#include "untrusted/XmlReader.h"

#include "untrusted/XmlShape.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

// The framework's reader follows a text's rules closely enough for files the program writes, but
// it appends each entity reference of an attribute value to a string it measures and copies
// whole every time, so one value of many references costs the square of its length. This reader
// takes the same texts to the same elements in one pass; where the framework's reader would
// fail, loop, recurse without end or misread, it refuses.

namespace QAW
{
namespace
{
/** What one use of the reader takes: the only place that says it (see UntrustedXml). */
struct ReadOptions
{
    int maximumElements = std::numeric_limits<int>::max();
    bool keepText = false;                 ///< text elements go into the result
    bool frameworkReadsTheTextToo = false; ///< the framework reads and writes the same text itself
};

ReadOptions optionsFor (UntrustedXml use) noexcept
{
    switch (use)
    {
        case UntrustedXml::hostState:     return {};
        case UntrustedXml::presetFile:    return { maximumPresetXmlElements, false, false };
        case UntrustedXml::olderPreset:   return { maximumPresetXmlElements, true, false };
        case UntrustedXml::settingsFile:  return { std::numeric_limits<int>::max(), true, true };
        case UntrustedXml::settingsValue: return { std::numeric_limits<int>::max(), true, true };
    }

    return { 0, false, true }; // takes nothing
}

struct XmlReading
{
    bool taken = false;
    std::unique_ptr<juce::XmlElement> element; ///< the document element, when built
};

/** Tag and attribute names as the framework's reader delimits them. */
bool isNameCharacter (juce::juce_wchar c) noexcept
{
    if (c >= 128 && c < 160)
        return false;

    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

/** A character reference the writer could have made: it writes every character outside ASCII
    as one, and a string holds whatever four bytes of UTF-8 can (21 bits, halves of surrogate
    pairs included). Character 0 would end the text. */
bool isCharacter (juce::uint64 code) noexcept
{
    return code != 0 && code <= 0x1fffff;
}

class Reader
{
public:
    Reader (const juce::String& text, UntrustedXml use, bool shouldBuildElements)
        : p (text.getCharPointer()),
          options (optionsFor (use)),
          buildElements (shouldBuildElements),
          decodesText (buildElements && options.keepText)
    {
    }

    XmlReading read()
    {
        XmlReading result;

        if (skipProlog() && readDocumentElement())
        {
            result.taken = true;
            result.element = std::move (document);
        }

        return result;
    }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
        bool holdsText = false;
    };

    bool lookingAt (const char* literal, bool ignoringCase = false) const noexcept
    {
        auto q = p;

        for (; *literal != 0; ++literal, ++q)
        {
            const auto wanted = (juce::juce_wchar) (unsigned char) *literal;
            const auto c = ignoringCase ? juce::CharacterFunctions::toLowerCase (*q) : *q;

            if (c != wanted)
                return false;
        }

        return true;
    }

    void skipLiteral (const char* literal) noexcept { p += (int) std::strlen (literal); }

    /** Moves past the next occurrence of terminator; false when there is none. */
    bool skipPast (const char* terminator) noexcept
    {
        for (; ! p.isEmpty(); ++p)
        {
            if (lookingAt (terminator))
            {
                skipLiteral (terminator);
                return true;
            }
        }

        return false;
    }

    void skipWhitespace() noexcept
    {
        while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
            ++p;
    }

    /** White space and comments, as the reader skips them between elements. */
    bool skipWhitespaceAndComments() noexcept
    {
        for (;;)
        {
            skipWhitespace();

            if (! lookingAt ("<!--"))
                return true;

            skipLiteral ("<!--");

            if (! skipPast ("-->"))
                return false;
        }
    }

    // Up to the document element's "<": white space, comments and one leading XML declaration.
    // A document type, any other instruction or any text there is refused.
    bool skipProlog() noexcept
    {
        skipWhitespace();

        if (lookingAt ("<?xml") && ! skipPast ("?>"))
            return false;

        if (! skipWhitespaceAndComments())
            return false;

        return *p == '<' && ! lookingAt ("<!") && ! lookingAt ("<?");
    }

    bool readDocumentElement()
    {
        ++p;

        if (! readStartTag())
            return false;

        while (! open.empty())
            if (! readContent())
                return false;

        return true;
    }

    // One piece of an open element's content: white space, a child, a closing tag or a text.
    bool readContent()
    {
        const auto textStart = p;

        if (! skipWhitespaceAndComments() || p.isEmpty())
            return false; // an element is still open

        if (*p != '<')
        {
            // The reader keeps the white space in front of a text.
            p = textStart;
            return readText();
        }

        if (lookingAt ("</"))
        {
            // The reader takes any closing tag as the end of the element it is in.
            if (! skipPast (">"))
                return false;

            closeElement();
            return true;
        }

        if (lookingAt ("<![CDATA["))
        {
            skipLiteral ("<![CDATA[");
            const auto start = p;

            for (; ! lookingAt ("]]>"); ++p)
                if (p.isEmpty())
                    return false;

            const auto end = p;
            skipLiteral ("]]>");
            open.back().holdsText = true; // the framework's reader keeps even an empty one

            if (decodesText)
                addText (juce::String (start, end));

            return true;
        }

        ++p;
        return readStartTag();
    }

    // From behind the "<" to behind the tag's ">" or "/>". Instructions ("<?"), document types
    // and other declarations inside an element are refused here: they have no name.
    bool readStartTag()
    {
        if ((int) open.size() >= maximumXmlDepth || ++elements > options.maximumElements)
            return false;

        // Written on one line, an element after a text is given an indentation, and what follows
        // in it then writes the line end the one-line writer does not have: a null pointer.
        if (options.frameworkReadsTheTextToo && ! open.empty() && open.back().holdsText)
            return false;

        skipWhitespace(); // the reader allows a gap between "<" and the name

        const auto nameStart = p;

        if (! skipName() || ! noteName (nameStart, p))
            return false;

        std::unique_ptr<juce::XmlElement> element;

        if (buildElements)
            element = std::make_unique<juce::XmlElement> (juce::String (nameStart, p));

        attributeNames.clear();

        for (;;)
        {
            skipWhitespace();

            if (lookingAt ("/>") || *p == '>')
            {
                const auto closesItself = *p == '/';
                p += closesItself ? 2 : 1;

                if (hasRepeatedAttribute())
                    return false;

                open.push_back ({ std::move (element), {} });

                if (closesItself)
                    closeElement();

                return true;
            }

            if (! readAttribute (element.get()))
                return false;
        }
    }

    bool readAttribute (juce::XmlElement* element)
    {
        const auto nameStart = p;

        if (! skipName())
            return false;

        const auto nameEnd = p;
        const auto name = viewOf (nameStart, nameEnd);

        // The framework turns such an attribute into a block of bytes whose size is the number
        // before the value's first dot, allocated before the rest is read: "-3." asks for nearly
        // 2^64 bytes and ends the program, a large number takes the memory. This program's trees
        // hold only numbers and text, so no file it wrote has one.
        if (name.substr (0, 7) == "base64:" || (int) attributeNames.size() >= maximumXmlAttributesPerElement
            || ! noteName (nameStart, nameEnd))
            return false;

        attributeNames.push_back (name);
        skipWhitespace();

        if (*p != '=')
            return false;

        ++p;
        skipWhitespace();

        if (! readQuotedValue())
            return false;

        if (element != nullptr)
            element->setAttribute (juce::Identifier (juce::String (nameStart, nameEnd)), decoded.toUTF8());

        return true;
    }

    bool skipName() noexcept
    {
        if (! isNameCharacter (*p))
            return false;

        while (isNameCharacter (*p))
            ++p;

        return true;
    }

    static std::string_view viewOf (juce::String::CharPointerType start, juce::String::CharPointerType end) noexcept
    {
        return { start.getAddress(), (size_t) (end.getAddress() - start.getAddress()) };
    }

    bool noteName (juce::String::CharPointerType start, juce::String::CharPointerType end)
    {
        names.insert (viewOf (start, end));
        return (int) names.size() <= maximumXmlNames;
    }

    bool hasRepeatedAttribute()
    {
        std::sort (attributeNames.begin(), attributeNames.end());
        return std::adjacent_find (attributeNames.begin(), attributeNames.end()) != attributeNames.end();
    }

    // The value between either kind of quote; into decoded when elements are built.
    bool readQuotedValue()
    {
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        ++p;
        decoded.reset();
        juce::int64 characters = 0;
        juce::int64 references = 0; // as read, or as the framework's writer will write them back

        for (;;)
        {
            auto c = *p;

            if (c == quote)
                break;

            if (c == 0)
                return false;

            if (c == '&')
            {
                ++references;

                if (! readReference (c))
                    return false;
            }
            else
            {
                ++p;

                if (! isWrittenAsItIsByTheFramework (c))
                    ++references;
            }

            ++characters;

            if (buildElements)
                decoded.appendUTF8Char (c);
        }

        ++p;

        // Each reference, and each run of characters before one, costs the framework's reader
        // all of the value it has read so far. What it writes back holds no more references than
        // counted here, so a value let through once is let through again after the next save.
        return ! options.frameworkReadsTheTextToo || references * characters <= maximumFrameworkAttributeWork;
    }

    // A run of text up to the next tag, as the reader gathers it: comments skipped, a line end
    // of CR LF or CR read as LF, kept only when it holds more than white space.
    bool readText()
    {
        bool holdsMoreThanWhitespace = false;
        decoded.reset();

        for (;;)
        {
            auto c = *p;

            if (c == '<')
            {
                if (! lookingAt ("<!--"))
                    break;

                skipLiteral ("<!--");

                if (! skipPast ("-->"))
                    return false;

                continue;
            }

            if (c == 0)
                return false; // an element is still open

            if (c == '&')
            {
                if (! readReference (c))
                    return false;
            }
            else
            {
                ++p;

                if (c == '\r')
                {
                    if (*p == '\n')
                        continue;

                    c = '\n';
                }
            }

            holdsMoreThanWhitespace = holdsMoreThanWhitespace || ! juce::CharacterFunctions::isWhitespace (c);

            if (decodesText)
                decoded.appendUTF8Char (c);
        }

        open.back().holdsText = open.back().holdsText || holdsMoreThanWhitespace;

        if (decodesText && holdsMoreThanWhitespace)
            addText (decoded.toUTF8());

        return true;
    }

    void addText (const juce::String& text)
    {
        open.back().children.emplace_back (juce::XmlElement::createTextElement (text));
    }

    // The reader resolves any other name through the document type, or hands the name itself
    // back as text, which it then reads as elements when it starts with "<".
    bool readReference (juce::juce_wchar& character) noexcept
    {
        ++p;

        static constexpr struct
        {
            const char* name;
            char character;
        } predefined[] = { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };

        for (const auto& entity : predefined)
        {
            if (lookingAt (entity.name, true))
            {
                skipLiteral (entity.name);
                character = (juce::juce_wchar) entity.character;
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const auto hexadecimal = (*p == 'x' || *p == 'X');

        if (hexadecimal)
            ++p;

        // The reader stops a hexadecimal reference after 8 digits and a decimal one after 12,
        // and reads what follows as text; leading zeros count as digits.
        const int maximumDigits = hexadecimal ? 8 : 12;
        juce::uint64 code = 0;
        int digits = 0;

        for (; *p != ';'; ++p)
        {
            const auto digit = hexadecimal ? juce::CharacterFunctions::getHexDigitValue (*p)
                                           : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);

            if (digit < 0 || ++digits > maximumDigits)
                return false;

            code = code * (hexadecimal ? 16u : 10u) + (juce::uint64) digit;
        }

        ++p;

        if (! isCharacter (code))
            return false;

        character = (juce::juce_wchar) code;
        return true;
    }

    void closeElement()
    {
        auto finished = std::move (open.back());
        open.pop_back();

        // Prepending is the framework's one way to add a child without walking the list.
        if (finished.element != nullptr)
            for (auto child = finished.children.rbegin(); child != finished.children.rend(); ++child)
                finished.element->prependChildElement (child->release());

        if (open.empty())
            document = std::move (finished.element);
        else if (finished.element != nullptr)
            open.back().children.push_back (std::move (finished.element));
    }

    juce::String::CharPointerType p;
    const ReadOptions options;
    const bool buildElements, decodesText;

    std::vector<OpenElement> open;
    int elements = 0;
    std::unique_ptr<juce::XmlElement> document;
    std::vector<std::string_view> attributeNames; // of the tag being read
    std::unordered_set<std::string_view> names;
    juce::MemoryOutputStream decoded;
};
} // namespace

std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, UntrustedXml use)
{
    return Reader (text, use, true).read().element;
}

bool isTakenAs (const juce::String& text, UntrustedXml use)
{
    return Reader (text, use, false).read().taken;
}
} // namespace QAW
