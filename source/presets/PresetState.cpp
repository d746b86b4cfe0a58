#include "presets/PresetState.h"

#include "link/DeviceTreeIdentifiers.h"
#include "parameters/SafeParameters.h"
#include "presets/WrittenSize.h"
#include "untrusted/NumberText.h"

#include <algorithm>
#include <set>
#include <vector>

namespace Service
{
namespace ids = QAW::DeviceTreeIds;

namespace
{
const juce::Identifier parameterType { "PARAM" };
const juce::Identifier parameterIdProperty { "id" };
const juce::Identifier parameterValueProperty { "value" };
const juce::Identifier presetNameProperty { "presetName" };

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

/** Takes out every child that shouldGo names, in one pass: removed one at a time, each removal
    would move every child behind it, and a file may hold a great many. */
template <typename ShouldGo>
void removeChildrenWhere (juce::ValueTree& tree, ShouldGo&& shouldGo)
{
    std::vector<juce::ValueTree> kept;
    kept.reserve ((size_t) tree.getNumChildren());
    bool anyGoes = false;

    for (const auto& child : tree)
    {
        if (shouldGo (child))
            anyGoes = true;
        else
            kept.push_back (child);
    }

    if (! anyGoes)
        return;

    tree.removeAllChildren (nullptr); // from the last one on, so nothing moves
    for (auto& child : kept)
        tree.appendChild (child, nullptr);
}

/** Every child of the type, not only the first: the device menu and the lookup of a chosen
    unit's serial read the first list of units, so a file's own list left in front of the live
    one would stand in for it, and a second list written out would carry the user's units into
    a file that people share. */
void removeChildrenOfType (juce::ValueTree& tree, const juce::Identifier& type)
{
    removeChildrenWhere (tree, [&type] (const juce::ValueTree& child) { return child.hasType (type); });
}

void removeRuntimeChildren (juce::ValueTree& tree)
{
    removeChildrenWhere (tree, [] (const juce::ValueTree& child) { return runtimeChildTypes().contains (child.getType()); });
}

void stripManualOverrides (juce::ValueTree& tree)
{
    for (auto child : tree)
        removeChildrenOfType (child, ids::MANUAL_OVERRIDE);
}

void removeNonAutomatableParams (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameterState)
{
    removeChildrenWhere (tree, [&] (const juce::ValueTree& child) { return isNonAutomatableParameter (child, parameterState); });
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

        // A file's value is text, read by the one reader that never overflows on an exponent.
        const auto stored = child.getProperty (parameterValueProperty);
        const auto number = stored.isString() ? QAW::leadingNumber (stored.toString()) : (double) stored;
        const auto safe = (double) QAW::sanitiseParameterValue (*parameter, number);

        if (! stored.isDouble() || (double) stored != safe)
            child.setProperty (parameterValueProperty, safe, nullptr);
    }
}

/** The root properties the program sets to values of its own, which a preset carries back. */
const juce::Array<juce::Identifier>& ownRootProperties()
{
    static const juce::Array<juce::Identifier> list { ids::BRIGHTNESS_SCREEN_LED, ids::LIMIT_FPS, ids::PLUGIN_SIZE,
                                                      juce::Identifier ("KnobResolution"), ids::COMP, ids::ARBITRATION_REASON };
    return list;
}

/** Every name the program gives a type or a property of its device tree. */
const std::set<juce::String>& ownNames()
{
    static const auto names = []
    {
        std::set<juce::String> set;

        for (const auto& id : runtimePropertyIds())
            set.insert (id.toString());

        for (const auto& id : runtimeChildTypes())
            set.insert (id.toString());

        for (const auto& id : ownRootProperties())
            set.insert (id.toString());

        for (const auto& id : { ids::SERIAL_ARRAY_ITEM, parameterType, parameterIdProperty, parameterValueProperty,
                                juce::Identifier ("OVL"), presetNameProperty })
            set.insert (id.toString());

        return set;
    }();

    return names;
}

struct ForeignContent
{
    std::set<juce::String> names;
    int elements = 0;
    juce::int64 writtenBytes = 0;

    bool isWithinLimits() const noexcept
    {
        return (int) names.size() <= maximumForeignPresetNames && elements <= maximumForeignPresetElements
               && writtenBytes <= maximumForeignPresetBytes;
    }
};

void noteForeignNames (const juce::ValueTree& tree, ForeignContent& foreign)
{
    const auto note = [&foreign] (const juce::Identifier& name)
    {
        if (ownNames().count (name.toString()) == 0)
            foreign.names.insert (name.toString());
    };

    note (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
        note (tree.getPropertyName (i));
}

/** Every element below tree is foreign, each name that is not the program's too. */
void noteForeignSubtree (const juce::ValueTree& tree, ForeignContent& foreign)
{
    for (const auto& child : tree)
    {
        if (! foreign.isWithinLimits())
            return;

        ++foreign.elements;
        noteForeignNames (child, foreign);
        noteForeignSubtree (child, foreign);
    }
}

/** What the program writes of the element's attributes but the given ones, each on a line of
    its own at most. */
juce::int64 attributesWrittenBesides (const juce::ValueTree& element, int indentation,
                                      std::initializer_list<juce::Identifier> besides)
{
    juce::int64 size = 0;

    for (int i = 0; i < element.getNumProperties(); ++i)
    {
        const auto name = element.getPropertyName (i);

        if (std::find (besides.begin(), besides.end(), name) == besides.end())
            size += writtenAttributeSize (name, element[name]) + attributeLineSize (element, indentation);
    }

    return size;
}

/** Whether each of the program's own values on the root is no larger than it writes them. */
bool holdsOwnValuesOfTheirSize (const juce::ValueTree& tree)
{
    for (const auto& name : ownRootProperties())
        if (tree.hasProperty (name) && writtenAttributeSize (name, tree[name]) > maximumOwnValueBytes)
            return false;

    return true;
}
} // namespace

bool holdsLittleForeignContent (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameterState)
{
    if (! holdsOwnValuesOfTheirSize (tree))
        return false;

    ForeignContent foreign;
    noteForeignNames (tree, foreign);

    // A load replaces the root's runtime properties and the preset's name; the program's own
    // values were looked at above; every other property is carried into every later save.
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        if (! runtimePropertyIds().contains (name) && name != presetNameProperty && ! ownRootProperties().contains (name))
            foreign.writtenBytes += writtenAttributeSize (name, tree[name]) + attributeLineSize (tree, 0);
    }

    // The root and the parameters' own elements are the program's; all else is foreign.
    for (const auto& child : tree)
    {
        if (! foreign.isWithinLimits())
            break;

        noteForeignNames (child, foreign);
        noteForeignSubtree (child, foreign);

        if (parameterOf (child, parameterState) == nullptr)
        {
            ++foreign.elements;
            foreign.writtenBytes += lineEndSize + writtenSize (child, indentationStep);
            continue;
        }

        foreign.writtenBytes += attributesWrittenBesides (child, indentationStep, { parameterIdProperty, parameterValueProperty });

        for (const auto& grandchild : child)
            foreign.writtenBytes += lineEndSize + writtenSize (grandchild, 2 * indentationStep);
    }

    return foreign.isWithinLimits();
}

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
