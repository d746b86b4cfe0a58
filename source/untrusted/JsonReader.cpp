#include "untrusted/JsonReader.h"

#include "untrusted/UntrustedText.h"

#include <cstring>

namespace QAW
{
namespace
{
constexpr int maximumIntegerDigits = 18; // what an int64 holds however the digits go

/** One reading. Each read function returns false where the framework's reader fails, and
    stops there; a value is built only where into is not null, so a member left out costs
    the reading of its text and nothing more. Never moves past the text's terminating zero. */
class Reader
{
public:
    Reader (const juce::String& text, int maximumDepthToUse, const juce::Array<juce::Identifier>& keptMembersToUse)
        : position (text.getCharPointer()), maximumDepth (maximumDepthToUse), keptMembers (keptMembersToUse)
    {
    }

    /** An object or an array, or nothing at all; what follows it is not read. */
    juce::var readDocument()
    {
        skipWhitespace();
        juce::var result;

        if (match ('{') ? readObject (&result, 1) : match ('[') ? readArray (&result, 1) : position.isEmpty())
            return result;

        return {};
    }

private:
    using Chars = juce::String::CharPointerType;

    static bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }
    juce::juce_wchar peek() const noexcept { return *position; }
    void skipWhitespace() noexcept { position = position.findEndOfWhitespace(); }

    bool match (juce::juce_wchar c) noexcept
    {
        if (peek() != c || c == 0)
            return false;

        ++position;
        return true;
    }

    bool matchWord (const char* rest) noexcept
    {
        for (; *rest != 0; ++rest)
            if (! match ((juce::juce_wchar) *rest))
                return false;

        return true;
    }

    bool readValue (juce::var* into, int depth)
    {
        skipWhitespace();
        const auto c = peek();

        if (c == 0)
            return false;

        ++position;

        switch (c)
        {
            case '{': return readObject (into, depth + 1);
            case '[': return readArray (into, depth + 1);
            case '"':
            case '\'':
                return readString (c, into != nullptr ? &text : nullptr) && (into == nullptr || store (into, text.toUTF8()));
            case '-':
                skipWhitespace();
                return readNumber (into, true);
            case 't': return matchWord ("rue") && store (into, true);
            case 'f': return matchWord ("alse") && store (into, false);
            case 'n': return matchWord ("ull") && store (into, {});
            default: break;
        }

        if (isDigit (c))
        {
            --position;
            return readNumber (into, false);
        }

        return false;
    }

    static bool store (juce::var* into, juce::var value)
    {
        if (into != nullptr)
            *into = std::move (value);

        return true;
    }

    /** After the opening brace. */
    bool readObject (juce::var* into, int depth)
    {
        if (depth > maximumDepth)
            return false;

        juce::DynamicObject::Ptr object (into != nullptr ? new juce::DynamicObject() : nullptr);

        for (;;)
        {
            skipWhitespace();

            if (match ('}'))
                break;

            if (! match ('"') || ! readString ('"', &text) || text.getDataSize() == 0)
                return false;

            const auto* kept = object != nullptr ? keptMemberNamed (text) : nullptr;
            skipWhitespace();
            juce::var value;

            if (! match (':') || ! readValue (kept != nullptr ? &value : nullptr, depth))
                return false;

            // As the framework's object does, a member named twice keeps its first place and
            // its last value.
            if (kept != nullptr)
                object->setProperty (*kept, std::move (value));

            skipWhitespace();

            if (match (','))
                continue;

            if (match ('}'))
                break;

            return false;
        }

        return into == nullptr || store (into, juce::var (object.get()));
    }

    /** After the opening bracket. */
    bool readArray (juce::var* into, int depth)
    {
        if (depth > maximumDepth)
            return false;

        juce::Array<juce::var> items;

        for (;;)
        {
            skipWhitespace();

            if (match (']'))
                break;

            juce::var item;

            if (! readValue (into != nullptr ? &item : nullptr, depth))
                return false;

            if (into != nullptr)
                items.add (std::move (item));

            skipWhitespace();

            if (match (','))
                continue;

            if (match (']'))
                break;

            return false;
        }

        return into == nullptr || store (into, std::move (items));
    }

    /** After the opening quote; the characters go to out when it is not null, emptied first.
        Escapes as the framework reads them: an unknown one stands for its own character, and
        one that makes a zero fails. */
    bool readString (juce::juce_wchar quote, juce::MemoryOutputStream* out)
    {
        if (out != nullptr)
            out->reset();

        for (;;)
        {
            auto c = peek();

            if (c == 0)
                return false;

            ++position;

            if (c == quote)
                return true;

            if (c == '\\')
            {
                c = peek();

                if (c == 0)
                    return false;

                ++position;

                switch (c)
                {
                    case 'a': c = '\a'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'u':
                        if (! readHexCharacter (c))
                            return false;
                        break;
                    default: break;
                }

                if (c == 0)
                    return false;
            }

            if (out != nullptr)
                out->appendUTF8Char (c);
        }
    }

    bool readHexCharacter (juce::juce_wchar& c) noexcept
    {
        c = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto digit = juce::CharacterFunctions::getHexDigitValue (peek());

            if (digit < 0)
                return false;

            ++position;
            c = (c << 4) + (juce::juce_wchar) digit;
        }

        return true;
    }

    /** At a digit (after the sign and the space after it, for a negative number). A number with
        a fraction or an exponent is read by the framework's number reader, as its JSON reader
        does, unless its exponent overflows that reader; an integer becomes an int, or an int64
        when its magnitude needs more than 31 bits. */
    bool readNumber (juce::var* into, bool negative)
    {
        if (! isDigit (peek()))
            return false;

        const auto start = position;
        juce::int64 magnitude = 0;
        int digits = 0;

        for (; isDigit (peek()); ++position)
        {
            if (++digits > maximumIntegerDigits)
                return false;

            magnitude = magnitude * 10 + (peek() - '0');
        }

        const auto next = peek();

        if (next == 'e' || next == 'E' || next == '.')
        {
            if (hasOverlongExponent (juce::String (start, endOfNumberAt (position))))
                return false;

            position = start;
            const auto value = juce::CharacterFunctions::readDoubleValue (position);
            return store (into, negative ? -value : value);
        }

        if (! (juce::CharacterFunctions::isWhitespace (next) || next == ',' || next == '}' || next == ']' || next == 0))
            return false;

        const auto value = negative ? -magnitude : magnitude;
        return store (into, (magnitude >> 31) != 0 ? juce::var (value) : juce::var ((int) value));
    }

    /** Past what the framework's number reader reads on from the end of a number's integer
        digits: a fraction, then an exponent with its sign. */
    static Chars endOfNumberAt (Chars p) noexcept
    {
        if (*p == '.')
            ++p;

        while (isDigit (*p))
            ++p;

        if (*p == 'e' || *p == 'E')
        {
            ++p;

            if (*p == '+' || *p == '-')
                ++p;

            while (isDigit (*p))
                ++p;
        }

        return p;
    }

    const juce::Identifier* keptMemberNamed (const juce::MemoryOutputStream& name) const noexcept
    {
        for (const auto& kept : keptMembers)
        {
            const auto& keptName = kept.toString();

            if (keptName.getNumBytesAsUTF8() == name.getDataSize()
                && std::memcmp (keptName.toRawUTF8(), name.getData(), name.getDataSize()) == 0)
                return &kept;
        }

        return nullptr;
    }

    Chars position;
    const int maximumDepth;
    const juce::Array<juce::Identifier>& keptMembers;
    juce::MemoryOutputStream text; // the string or member name read last
};
} // namespace

juce::var readJson (const juce::String& text, int maximumDepth, const juce::Array<juce::Identifier>& keptMembers)
{
    return Reader (text, maximumDepth, keptMembers).readDocument();
}
} // namespace QAW
