#include "presets/PresetState.h"

#include "link/DeviceTreeIdentifiers.h"
#include "parameters/SafeParameters.h"

namespace Service
{
namespace ids = QAW::DeviceTreeIds;

namespace
{
const juce::Identifier parameterType { "PARAM" };
const juce::Identifier parameterIdProperty { "id" };
const juce::Identifier parameterValueProperty { "value" };

juce::RangedAudioParameter* parameterOf (const juce::ValueTree& child,
                                         juce::AudioProcessorValueTreeState& parameterState)
{
    if (! child.hasType (parameterType))
        return nullptr;

    return parameterState.getParameter (child.getProperty (parameterIdProperty).toString());
}

bool isNonAutomatableParameter (const juce::ValueTree& child, juce::AudioProcessorValueTreeState& parameterState)
{
    const auto* parameter = parameterOf (child, parameterState);
    return parameter != nullptr && ! parameter->isAutomatable();
}

/** Every child of the type, not only the first: the device menu and the lookup of a chosen
    unit's serial read the first list of units, so a file's own list left in front of the live
    one would stand in for it, and a second list written out would carry the user's units into
    a file that people share. */
void removeChildrenOfType (juce::ValueTree& tree, const juce::Identifier& type)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (type))
            tree.removeChild (i, nullptr);
}

void removeRuntimeChildren (juce::ValueTree& tree)
{
    for (const auto& type : runtimeChildTypes())
        removeChildrenOfType (tree, type);
}

void stripManualOverrides (juce::ValueTree& tree)
{
    for (auto child : tree)
        removeChildrenOfType (child, ids::MANUAL_OVERRIDE);
}

void removeNonAutomatableParams (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameterState)
{
    juce::Array<juce::ValueTree> doomed;

    for (const auto& child : tree)
        if (isNonAutomatableParameter (child, parameterState))
            doomed.add (child);

    for (const auto& child : doomed)
        tree.removeChild (child, nullptr);
}

void keepNonAutomatableParams (juce::ValueTree& copy, const juce::ValueTree& live,
                               juce::AudioProcessorValueTreeState& parameterState)
{
    for (const auto& liveChild : live)
    {
        if (! isNonAutomatableParameter (liveChild, parameterState))
            continue;

        const auto id = liveChild.getProperty (parameterIdProperty);

        if (auto fromFile = copy.getChildWithProperty (parameterIdProperty, id); fromFile.isValid())
            copy.removeChild (fromFile, nullptr);

        copy.appendChild (liveChild.createCopy(), nullptr);
    }
}

/** Values in a file are outside input: text, NaN, infinities and numbers beyond the range all
    become a number in the parameter's range before the framework sees them. */
void clampParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameterState)
{
    for (auto child : tree)
    {
        const auto* parameter = parameterOf (child, parameterState);

        if (parameter == nullptr || ! child.hasProperty (parameterValueProperty))
            continue;

        const auto stored = child.getProperty (parameterValueProperty);
        const auto safe = (double) QAW::sanitiseParameterValue (*parameter, (double) stored);

        if (! stored.isDouble() || (double) stored != safe)
            child.setProperty (parameterValueProperty, safe, nullptr);
    }
}
} // namespace

const juce::Array<juce::Identifier>& runtimePropertyIds()
{
    static const juce::Array<juce::Identifier> list {
        ids::SERIAL, ids::SERIAL_ALERT_WRONG_SERIAL, ids::DEVICE_IP, ids::DEVICE_PORT,
        ids::SLAVE_CONNECTED_IP, ids::SLAVE_INDEX, ids::DEVICE_COUNT, ids::DEVICE_CHECKER,
        ids::DEVICE_FINDER, ids::DEVICE_FINDER_RESULT, ids::DEVICE_FINDER_SEARCHING, ids::DEVICE_NAME,
        ids::DEVICE_QAW_TYPE, ids::CONNECTION, ids::BROADCAST, ids::BROADCAST_DOWN,
        ids::SEARCHING_DEVICE_NUMBER, ids::UDP_CONNECTED, ids::UDP_CONNECTION_REASON, ids::UDP_JSON_DATA,
        ids::UDP_JSON_DATA_KNOBS, ids::UDP_JSON_DATA_COMP, ids::PLUGIN_INIT, ids::MOUSE_DRAG,
        ids::APPDATA_PATH, ids::HTTP_PORT, ids::MANUAL_OVERRIDE,
    };
    return list;
}

const juce::Array<juce::Identifier>& runtimeChildTypes()
{
    static const juce::Array<juce::Identifier> list { ids::DEVICE_IP_LIST, ids::SERIAL_ARRAY, ids::DNAME_ARRAY };
    return list;
}

void sanitisePresetState (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameterState)
{
    removeRuntimeChildren (tree);

    for (const auto& property : runtimePropertyIds())
        tree.removeProperty (property, nullptr);

    stripManualOverrides (tree);
    removeNonAutomatableParams (tree, parameterState);
}

juce::ValueTree mergeForLoading (const juce::ValueTree& fromFile, juce::AudioProcessorValueTreeState& parameterState)
{
    // Read through copyState: the tree's parameter values may lag the parameters until the
    // parameter state flushes them, and the colour edition must be kept as it is now.
    const auto live = parameterState.copyState();
    auto copy = fromFile.createCopy();

    for (const auto& property : runtimePropertyIds())
    {
        if (live.hasProperty (property))
            copy.setProperty (property, live.getProperty (property), nullptr);
        else
            copy.removeProperty (property, nullptr);
    }

    removeRuntimeChildren (copy);
    stripManualOverrides (copy);
    keepNonAutomatableParams (copy, live, parameterState);
    clampParameterValues (copy, parameterState);

    // The list the device tree holds now: the processor replaces that child whenever it
    // publishes a new list, so a list tree kept from earlier may be long out of date.
    if (const auto units = live.getChildWithName (ids::DEVICE_IP_LIST); units.isValid())
        copy.appendChild (units.createCopy(), nullptr);

    return copy;
}
} // namespace Service
