#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "processor/ParameterIds.h"
#include "untrusted/UntrustedText.h"

#include <cmath>

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
constexpr int minimumKnobEntries = 5;
constexpr int valueEntry = 0;
constexpr int flagEntry = 4;

bool isNumber (const juce::var& v) noexcept
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

/** A knob element the unit could have sent: an array of at least five entries whose value is a
    finite number. Anything else is outside input that ends the pass where it stands. */
bool isWellFormedKnob (const juce::var& element)
{
    if (! element.isArray() || element.size() < minimumKnobEntries)
        return false;

    const auto& value = element[valueEntry];
    return isNumber (value) && std::isfinite ((double) value);
}

/** True, or any non-zero number; everything else counts as not overridden. */
bool overrideFlag (const juce::var& flag) noexcept
{
    if (flag.isBool())
        return (bool) flag;

    return isNumber (flag) && (double) flag != 0.0;
}

std::optional<int> compValue (const juce::var& comp) noexcept
{
    if (comp.isInt())
        return (int) comp;

    if (comp.isInt64())
    {
        const auto wide = (juce::int64) comp;

        if (wide >= std::numeric_limits<int>::min() && wide <= std::numeric_limits<int>::max())
            return (int) wide;
    }

    return std::nullopt;
}
} // namespace

// Message thread: the knobs or comp text the receiver stored, taken over only when it came from
// the unit this instance drives now.
void PluginProcessor::applyDeviceData (const juce::String& json, const juce::String& ip)
{
    auto& tree = apvts.state;

    if (json.isEmpty() || ip != tree[ids::DEVICE_IP].toString())
        return;

    static const juce::Identifier knobsMember ("knobs");
    static const juce::Identifier compMember ("comp");

    // Only the two members read here are kept: whatever else a datagram names costs its reading
    // and nothing more. A JSON array counts as an object to the framework but has no members.
    const auto data = parseUntrustedJson (json, { knobsMember, compMember });
    auto* object = data.getDynamicObject();

    if (object == nullptr)
        return;

    if (object->hasProperty (knobsMember))
    {
        const auto& knobs = object->getProperty (knobsMember);

        // A malformed element ends the pass: what came before stays applied, nothing after it
        // (neither the end of the initial synchronisation nor the comp) is.
        if (! knobs.isArray())
            return;

        if (knobs.size() > 0)
        {
            for (int i = 0; i < knobs.size(); ++i)
            {
                const auto& element = knobs[i];

                if (! isWellFormedKnob (element))
                    return;

                const auto value = (float) (double) element[valueEntry];
                const auto flag = overrideFlag (element[flagEntry]);

                if (! tree.getChildWithProperty ("id", juce::String (i)).isValid())
                    continue;

                if (flag || (bool) pluginInitValue.getValue())
                {
                    // The unit's value wins over any of the instance's still waiting for it.
                    knobSender.forgetUndelivered (i);
                    markKnobEcho (i);
                    setKnobFromDevice (i, value);
                }

                recordOverrideFlag (i, flag);
            }

            pluginInitValue = false;
        }
    }

    if (const auto comp = compValue (object->getProperty (compMember)))
        tree.setProperty (ids::COMP, *comp, nullptr);
}

void PluginProcessor::recordOverrideFlag (int index, bool flag)
{
    auto param = apvts.state.getChildWithProperty ("id", juce::String (index));
    auto record = param.getChildWithName (ids::MANUAL_OVERRIDE);

    if (record.isValid())
    {
        record.setProperty (ids::MANUAL_OVERRIDE, flag, nullptr);
        return;
    }

    juce::ValueTree created (ids::MANUAL_OVERRIDE);
    created.setProperty (ids::MANUAL_OVERRIDE, flag, nullptr);
    param.appendChild (created, nullptr);
}

void PluginProcessor::setKnobFromDevice (int index, float value)
{
    if (index == ParameterIds::bypassKnobId)
    {
        // The switch's own conversion maps anything but 0 or 1 to off or on, so the host never
        // sees a normalised value outside [0, 1].
        if (auto* parameter = apvts.getParameter (juce::String (index)))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }

        return;
    }

    // Brightness follows the unit like the other knobs.
    if (index >= 1 && index < numKnobs)
        setParameterFromDevice (index, value);
}

void PluginProcessor::setParameterFromDevice (int index, float value)
{
    if (auto* parameter = apvts.getParameter (juce::String (index)))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }
}
} // namespace QAW
