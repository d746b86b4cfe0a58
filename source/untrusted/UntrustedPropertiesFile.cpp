#include "untrusted/UntrustedPropertiesFile.h"

#include "untrusted/UntrustedFile.h"
#include "untrusted/UntrustedText.h"
#include "untrusted/XmlShape.h"

#include <cstdio>
#include <sys/stat.h>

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

/** What the framework keeps of a stored value: its first child, written on one line, or its
    text. */
juce::String keptText (const juce::XmlElement& value)
{
    if (const auto* first = value.getFirstChildElement())
        return first->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    return value.getStringAttribute ("val");
}

/** At the next save the framework writes the text as an attribute value, or as elements when it
    looks like XML, and reads that again at the next start. */
bool isSafeToWriteBack (const juce::String& text)
{
    return isQuickForTheFrameworkAsAnAttributeValue (text) && ! (text.containsChar ('<') && ! hasSafeXmlShape (text));
}

bool storesOnlySafeValues (const juce::XmlElement& properties)
{
    int count = 0;

    for (const auto* value : properties.getChildIterator())
    {
        if (++count > maximumStoredValues || value->getNumAttributes() > maximumAttributesPerValue)
            return false;

        for (int i = 0; i < value->getNumAttributes(); ++i)
            if (! isSafeToWriteBack (value->getAttributeValue (i)))
                return false;

        // A text or an element inside the value is kept as the value's text.
        if (value->getFirstChildElement() != nullptr && ! isSafeToWriteBack (keptText (*value)))
            return false;
    }

    return true;
}

bool isReadableAsWritten (const juce::File& file, juce::int64 maximumBytes)
{
    // The framework reads the file again itself once it is let through.
    UntrustedXmlUse use;
    use.frameworkReadsTheTextToo = true;

    const auto xml = parseUntrustedXmlFile (file, maximumBytes, use);
    return xml != nullptr && xml->hasTagName ("PROPERTIES") && storesOnlySafeValues (*xml);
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

PropertiesFileCheck setAsideUnreadablePropertiesFile (const juce::File& file, juce::int64 maximumBytes)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    // A link that leads nowhere is no file to the framework either, and is replaced by its first
    // save.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return PropertiesFileCheck::absent;

    if (S_ISREG (info.st_mode) && isReadableAsWritten (file, maximumBytes))
        return PropertiesFileCheck::readable;

    return moveAside (file) ? PropertiesFileCheck::setAside : PropertiesFileCheck::unreadable;
}
} // namespace QAW
