#pragma once

#include "link/DeviceTreeIdentifiers.h"
#include "presets/PresetState.h"

#include <juce_data_structures/juce_data_structures.h>

// A preset of another build at the limits of what the program carries without knowing it, and
// the live state around it at the largest the program makes it: together, the largest preset and
// host state the program writes.
namespace TestSupport
{
/** Text of count characters the program writes as references of six bytes each. */
inline juce::String writtenSixTimesOver (int count)
{
    return juce::String::repeatedString (juce::String::charToString (0xe9), count);
}

/** A preset of one value the program does not know, of count characters it writes six times
    as large, and Pre-Delay at 9. */
inline juce::String presetOfUnknownValue (int count)
{
    return "<OVL other=\"" + writtenSixTimesOver (count) + "\"><PARAM id=\"2\" value=\"9\"/></OVL>";
}

/** What the framework's writer writes of an element on its own, without a header. */
inline juce::int64 writtenByTheFramework (const juce::String& element)
{
    juce::MemoryOutputStream out;
    juce::ValueTree::fromXml (*juce::parseXML (element)).createXml()->writeTo (out, juce::XmlElement::TextFormat().withoutHeader());
    return (juce::int64) out.getDataSize();
}

/** The largest count of presetOfUnknownValue that a preset may carry: the value as the
    framework's writer writes it, on a line of its own (a line end, and the root's name and a
    space as its indentation). */
inline int largestUnknownValue()
{
    const auto valueBytes = writtenByTheFramework ("<OVL other=\"\"/>") - writtenByTheFramework ("<OVL/>") + 2 + 4;
    return (int) ((Service::maximumForeignPresetBytes - valueBytes) / 6);
}

/** Sets everything the program ever sets in its live state, at the largest it sets it: the
    unit's stream texts as long as a datagram, units found with serials of their longest, all of
    characters it writes as references. */
inline void setEverythingAtItsLargest (juce::ValueTree& tree)
{
    namespace ids = QAW::DeviceTreeIds;

    for (const auto& property : Service::runtimePropertyIds())
        tree.setProperty (property, "set", nullptr);
    for (const auto& property : { ids::UDP_JSON_DATA_KNOBS, ids::UDP_JSON_DATA_COMP })
        tree.setProperty (property, writtenSixTimesOver (65507), nullptr);
    for (const auto* property : { "BRIGHTNESS_SCREEN_LED", "LIMIT_FPS", "PLUGIN_SIZE", "KnobResolution", "COMP" })
        tree.setProperty (property, 1, nullptr);
    tree.setProperty (ids::ARBITRATION_REASON, "Saved device " + writtenSixTimesOver (QAW::maximumSerialLength) + " isn't on the network.", nullptr);

    for (const auto& type : Service::runtimeChildTypes())
    {
        juce::ValueTree list (type);

        for (int unit = 0; unit < 64; ++unit)
            list.appendChild (juce::ValueTree (ids::DEVICE_IP, { { ids::DEVICE_IP, "192.0.2." + juce::String (unit) },
                                                                 { ids::SERIAL, writtenSixTimesOver (QAW::maximumSerialLength) } }),
                              nullptr);

        tree.appendChild (list, nullptr);
    }
}
} // namespace TestSupport
