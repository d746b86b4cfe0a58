#include "editor/WindowSettingsFile.h"

#include "untrusted/UntrustedFile.h"
#include "untrusted/XmlShape.h"

namespace
{
// The file holds one number; anything near this size is not the window's.
constexpr juce::int64 maximumSettingsFileBytes = 64 * 1024;

/** What the properties file keeps of each stored value is read as XML at the next save when it
    looks like XML. */
bool storesOnlySafeValues (const juce::XmlElement& properties)
{
    for (const auto* value : properties.getChildIterator())
    {
        for (int i = 0; i < value->getNumAttributes(); ++i)
        {
            const auto& text = value->getAttributeValue (i);

            if (text.containsChar ('<') && ! QAW::hasSafeXmlShape (text))
                return false;
        }
    }

    return true;
}
} // namespace

bool discardUnreadableWindowSettings (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    const auto xml = QAW::parseUntrustedXmlFile (file, maximumSettingsFileBytes);

    if (xml != nullptr && storesOnlySafeValues (*xml))
        return false;

    return file.deleteFile();
}
