#include "untrusted/XmlShape.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace QAW
{
namespace
{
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
bool isCharacter (juce::uint32 code) noexcept
{
    return code != 0 && code <= 0x1fffff;
}

class XmlShapeScan
{
public:
    XmlShapeScan (const juce::String& text, int depthLimit) : p (text.getCharPointer()), maximumDepth (depthLimit) {}

    bool isSafe()
    {
        return skipProlog() && scanDocumentElement();
    }

private:
    enum class Tag { refused, opened, closedItself };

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

    // Up to the document element's "<": white space, comments and one leading XML declaration.
    // A document type, any other instruction or any text there is refused.
    bool skipProlog() noexcept
    {
        skipWhitespace();

        if (lookingAt ("<?xml") && ! skipPast ("?>"))
            return false;

        for (;;)
        {
            skipWhitespace();

            if (! lookingAt ("<!--"))
                return *p == '<' && ! lookingAt ("<!") && ! lookingAt ("<?");

            skipLiteral ("<!--");

            if (! skipPast ("-->"))
                return false;
        }
    }

    bool scanDocumentElement()
    {
        int depth = 0;

        for (;;)
        {
            if (p.isEmpty())
                return false; // an element is still open

            if (*p == '&')
            {
                if (! skipEntityReference())
                    return false;

                continue;
            }

            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (lookingAt ("<!--") || lookingAt ("<![CDATA["))
            {
                const auto comment = lookingAt ("<!--");
                skipLiteral (comment ? "<!--" : "<![CDATA[");

                if (! skipPast (comment ? "-->" : "]]>"))
                    return false;

                continue;
            }

            if (lookingAt ("</"))
            {
                // The reader takes any closing tag as the end of the element it is in.
                if (! skipPast (">"))
                    return false;

                if (--depth == 0)
                    return true; // the reader stops at the end of the document element

                continue;
            }

            ++p;

            if (++depth > maximumDepth)
                return false;

            const auto tag = scanTag();

            if (tag == Tag::refused)
                return false;

            if (tag == Tag::closedItself && --depth == 0)
                return true;
        }
    }

    // From behind the "<" to behind the tag's ">" or "/>".
    Tag scanTag()
    {
        skipWhitespace(); // the reader allows a gap between "<" and the name

        if (! skipName())
            return Tag::refused;

        attributeNames.clear();

        for (;;)
        {
            skipWhitespace();

            if (lookingAt ("/>") || *p == '>')
            {
                const auto closesItself = *p == '/';
                p += closesItself ? 2 : 1;
                return hasRepeatedAttribute() ? Tag::refused : (closesItself ? Tag::closedItself : Tag::opened);
            }

            const auto nameStart = p;

            if (! skipName())
                return Tag::refused;

            const juce::String name (nameStart, p);

            // The framework turns such an attribute into a block of bytes whose size is the
            // number before the value's first dot, allocated before the rest is read: "-3." asks
            // for nearly 2^64 bytes and ends the program, a large number takes the memory. This
            // program's trees hold only numbers and text, so no file it wrote has one.
            if (name.startsWith ("base64:"))
                return Tag::refused;

            attributeNames.push_back (name);
            skipWhitespace();

            if (*p != '=')
                return Tag::refused;

            ++p;
            skipWhitespace();

            if (! skipQuotedValue())
                return Tag::refused;
        }
    }

    bool skipName() noexcept
    {
        if (! isNameCharacter (*p))
            return false;

        while (isNameCharacter (*p))
            ++p;

        return true;
    }

    bool skipQuotedValue()
    {
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        ++p;

        while (*p != quote)
        {
            if (p.isEmpty())
                return false;

            if (*p == '&')
            {
                if (! skipEntityReference())
                    return false;
            }
            else
            {
                ++p;
            }
        }

        ++p;
        return true;
    }

    // The reader resolves any other name through the document type, or hands the name itself
    // back as text, which it then reads as elements when it starts with "<".
    bool skipEntityReference() noexcept
    {
        ++p;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (lookingAt (name, true))
            {
                skipLiteral (name);
                return true;
            }
        }

        if (*p != '#')
            return false;

        ++p;
        const auto hexadecimal = (*p == 'x' || *p == 'X');

        if (hexadecimal)
            ++p;

        juce::uint32 code = 0;
        int digits = 0;

        for (; *p != ';'; ++p)
        {
            const auto digit = hexadecimal ? juce::CharacterFunctions::getHexDigitValue (*p)
                                           : (juce::CharacterFunctions::isDigit (*p) ? (int) (*p - '0') : -1);

            // Six hexadecimal or seven decimal digits hold every character a string holds.
            if (digit < 0 || ++digits > (hexadecimal ? 6 : 7))
                return false;

            code = code * (hexadecimal ? 16u : 10u) + (juce::uint32) digit;
        }

        ++p;
        return isCharacter (code);
    }

    bool hasRepeatedAttribute()
    {
        std::sort (attributeNames.begin(), attributeNames.end());
        return std::adjacent_find (attributeNames.begin(), attributeNames.end()) != attributeNames.end();
    }

    juce::String::CharPointerType p;
    const int maximumDepth;
    std::vector<juce::String> attributeNames;
};
} // namespace

bool hasSafeXmlShape (const juce::String& text, int maximumDepth)
{
    return XmlShapeScan (text, maximumDepth).isSafe();
}
} // namespace QAW
