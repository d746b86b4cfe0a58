#include "untrusted/UntrustedPropertiesFile.h"

#include "untrusted/UntrustedFile.h"
#include "untrusted/UntrustedText.h"
#include "untrusted/XmlReader.h"
#include "untrusted/XmlShape.h"

#include <cstdio>
#include <sys/stat.h>
#include <vector>

namespace QAW
{
namespace
{
/** Every build stores a handful of values (the window one, the standalone program a few); the
    framework's loader searches its list once per value read. */
constexpr int maximumStoredValues = 64;

/** A stored value is written with its name and its text, or its name and an element. */
constexpr int maximumAttributesPerValue = 2;

/** Enough numbered names for any number of files set aside by hand or by earlier starts. */
constexpr int maximumSetAsideNames = 1000;

/** Channels in an audio set-up: far more than any device has (the framework writes one digit
    per channel up to the highest in use), and read by the framework in a few milliseconds. */
constexpr int maximumChannelDigits = 8192;

/** How the framework reads a text out of a settings file, beyond carrying it as text. */
enum class ReadAs
{
    /** With its number reader, which overflows on an overlong exponent (see
        hasOverlongExponent). Its integer reader (window place, switches) cannot overflow that
        way. */
    number,

    /** As binary digits of a number, shifting all it read before once per digit: its cost grows
        with the square of the digits. */
    bits,

    /** As a block of bytes (MemoryBlock::fromBase64Encoding): it makes room for as many bytes as
        the number before the first dot says, read as it reads an int, before it decodes the
        characters after the dot. A negative number asks for nearly all memory and ends the
        program, a large one takes what it asks for. Its writer puts there the size of what the
        characters hold, four characters for every three bytes. */
    block,
};

/** A text the framework reads out of a settings file: the value stored under key, or, with an
    attribute, that attribute of the element the value holds as XML. Every other value it only
    carries as text, so a saved path or a state that looks like a number is kept. */
struct FrameworkReading
{
    const char* key;
    const char* attribute;
    ReadAs readAs;
};

/** What the framework reads out of each file. The standalone application reads its audio set-up
    as XML, whose sample rate the device manager reads as a number and whose channels as binary
    digits, and decodes the processor's saved state into bytes; the path of its last state file
    and the window's place it reads as text and integers. The window reads its scale as a
    number. */
const std::vector<FrameworkReading>& readingsOf (FrameworkSettings settings)
{
    static const std::vector<FrameworkReading> standaloneProgram {
        { "audioSetup", "audioDeviceRate", ReadAs::number },
        { "audioSetup", "audioDeviceInChans", ReadAs::bits },
        { "audioSetup", "audioDeviceOutChans", ReadAs::bits },
        { "filterState", nullptr, ReadAs::block },
    };
    static const std::vector<FrameworkReading> pluginWindow { { "scaleFactor", nullptr, ReadAs::number } };

    switch (settings)
    {
        case FrameworkSettings::standaloneProgram: return standaloneProgram;
        case FrameworkSettings::pluginWindow:      break;
    }

    return pluginWindow;
}

bool isSafeAsABlock (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');

    if (dot < 0)
        return true; // the framework decodes nothing

    const auto size = (juce::int64) text.substring (0, dot).getIntValue();
    const auto characters = (juce::int64) text.length() - dot - 1;
    return size >= 0 && size * 4 <= characters * 3;
}

bool isSafeAsBits (const juce::String& text)
{
    int digits = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if ((*p == '0' || *p == '1') && ++digits > maximumChannelDigits)
            return false;

    return true;
}

bool isSafeAs (ReadAs readAs, const juce::String& text)
{
    switch (readAs)
    {
        case ReadAs::number: return ! hasOverlongExponent (text);
        case ReadAs::bits:   return isSafeAsBits (text);
        case ReadAs::block:  return isSafeAsABlock (text);
    }

    return false;
}

/** What the framework keeps of a stored value: its first child, written on one line, or its
    text. */
juce::String keptText (const juce::XmlElement& value)
{
    if (const auto* first = value.getFirstChildElement())
        return first->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    return value.getStringAttribute ("val");
}

/** Whether the framework takes the text for XML when it writes the file: it tries every value,
    and keeps as elements one that begins, after white space, with an element. Any other text
    is written as an attribute value and read back as text, whatever it holds (a path with "<"
    in it is text). What begins with a comment or an instruction is judged as XML here: the
    framework writes no such value. */
bool looksLikeXmlToTheFramework (const juce::String& text)
{
    return text.trimStart().startsWithChar ('<');
}

/** At the next save the framework writes the text as an attribute value, or as elements when it
    looks like XML, and reads that again at the next start. */
bool isSafeToWriteBack (const juce::String& text)
{
    return isQuickForTheFrameworkAsAnAttributeValue (text)
           && (! looksLikeXmlToTheFramework (text) || isTakenAs (text, UntrustedXml::settingsValue));
}

bool isSafeAsRead (const FrameworkReading& reading, const juce::String& key, const juce::String& kept)
{
    if (key != reading.key)
        return true;

    if (reading.attribute == nullptr)
        return isSafeAs (reading.readAs, kept);

    // Taken as XML already (isSafeToWriteBack); a value that is no XML gives the framework none.
    const auto xml = looksLikeXmlToTheFramework (kept) ? parseUntrustedXml (kept, UntrustedXml::settingsValue) : nullptr;
    return xml == nullptr || isSafeAs (reading.readAs, xml->getStringAttribute (reading.attribute));
}

bool storesOnlySafeValues (const juce::XmlElement& properties, FrameworkSettings settings)
{
    int count = 0;

    for (const auto* value : properties.getChildIterator())
    {
        if (++count > maximumStoredValues || value->getNumAttributes() > maximumAttributesPerValue)
            return false;

        // The name is written back as an attribute value, and so is the text unless it is XML.
        for (int i = 0; i < value->getNumAttributes(); ++i)
            if (! isQuickForTheFrameworkAsAnAttributeValue (value->getAttributeValue (i)))
                return false;

        const auto key = value->getStringAttribute ("name");
        const auto kept = keptText (*value);

        if (! isSafeToWriteBack (kept))
            return false;

        for (const auto& reading : readingsOf (settings))
            if (! isSafeAsRead (reading, key, kept))
                return false;
    }

    return true;
}

bool isReadableAsWritten (const juce::File& file, FrameworkSettings settings, juce::int64 maximumBytes)
{
    const auto xml = parseUntrustedXmlFile (file, maximumBytes, UntrustedXml::settingsFile);
    return xml != nullptr && xml->hasTagName ("PROPERTIES") && storesOnlySafeValues (*xml, settings);
}

bool nothingAt (const juce::String& path)
{
    struct stat info {};
    return ::lstat (path.toRawUTF8(), &info) != 0;
}

bool moveAside (const juce::File& file)
{
    const auto path = file.getFullPathName();

    for (int number = 1; number <= maximumSetAsideNames; ++number)
    {
        const auto target = path + ".unreadable" + (number > 1 ? "-" + juce::String (number) : juce::String());

        if (nothingAt (target))
            return std::rename (path.toRawUTF8(), target.toRawUTF8()) == 0;
    }

    return false;
}
} // namespace

PropertiesFileCheck setAsideUnreadablePropertiesFile (const juce::File& file, FrameworkSettings settings, juce::int64 maximumBytes)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    // A link that leads nowhere is no file to the framework either, and is replaced by its first
    // save.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return PropertiesFileCheck::absent;

    if (S_ISREG (info.st_mode) && isReadableAsWritten (file, settings, maximumBytes))
        return PropertiesFileCheck::readable;

    return moveAside (file) ? PropertiesFileCheck::setAside : PropertiesFileCheck::unreadable;
}
} // namespace QAW
