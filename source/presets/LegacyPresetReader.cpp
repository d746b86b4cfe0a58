#include "presets/LegacyPresetReader.h"

#include "presets/PresetFileReading.h"
#include "untrusted/NumberText.h"
#include "untrusted/XmlReader.h"

#include <algorithm>
#include <cstring>

namespace QAW
{
namespace
{
struct LegacyKnob
{
    const char* element;
    int knobNumber;
};

// The older layout numbered its knobs differently; it had no element for today's Input or
// Brightness, and its number 3 maps to nothing.
constexpr LegacyKnob legacyKnobs[] = {
    { "Knob0", 2 }, // Pre-Delay
    { "Knob1", 4 }, // Density
    { "Knob2", 6 }, // Mix
    { "Knob4", 3 }, // Size
    { "Knob5", 5 }, // Decay
};

constexpr int bypassKnob = 0;
constexpr int inputKnob = 1;
constexpr float knobMaximum = 255.0f;

constexpr char fragmentStart[] = "<Root>";
constexpr char fragmentEnd[] = "</Root>";

/** The bytes from the first "<Root>" to the end of the first "</Root>" after it, searched in
    the raw bytes (older files may carry a binary header with NUL bytes before the fragment), as
    text the way a preset's bytes are read. */
std::optional<juce::String> findFragment (const juce::MemoryBlock& bytes)
{
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();

    const auto* start = std::search (begin, end, fragmentStart, fragmentStart + std::strlen (fragmentStart));

    if (start == end)
        return std::nullopt;

    const auto* stop = std::search (start, end, fragmentEnd, fragmentEnd + std::strlen (fragmentEnd));

    if (stop == end)
        return std::nullopt;

    stop += std::strlen (fragmentEnd);
    return Service::presetText (start, (size_t) (stop - start));
}

const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* name)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}

float knobValueFrom (const juce::XmlElement& element)
{
    // The element's text is joined from all its pieces, so it is read as a whole.
    const auto value = (float) leadingNumber (element.getAllSubText()) * knobMaximum;

    if (! (value >= 0.0f)) // negative or not a number
        return 0.0f;

    return std::min (value, knobMaximum);
}
} // namespace

void setParamValueInState (juce::ValueTree state, int knobNumber, float value)
{
    if (auto child = state.getChildWithProperty ("id", juce::String (knobNumber)); child.isValid())
        child.setProperty ("value", (double) value, nullptr);
}

juce::ValueTree loadLegacyPreset (const juce::File& file, juce::ValueTree state)
{
    const auto bytes = Service::readPresetFileBytes (file);

    if (! bytes.has_value())
        return {};

    const auto fragment = findFragment (*bytes);

    if (! fragment.has_value())
        return {};

    const auto root = parseUntrustedXml (*fragment, UntrustedXml::olderPreset);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("Root"))
        return {};

    auto anyKnobFound = false;

    for (const auto& knob : legacyKnobs)
    {
        if (const auto* element = firstChildNamed (*root, knob.element))
        {
            setParamValueInState (state, knob.knobNumber, knobValueFrom (*element));
            anyKnobFound = true;
        }
    }

    if (! anyKnobFound)
        return {};

    setParamValueInState (state, bypassKnob, 0.0f);
    setParamValueInState (state, inputKnob, knobMaximum);
    return state;
}
} // namespace QAW
