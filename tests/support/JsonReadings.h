#pragma once

#include <juce_core/juce_core.h>

namespace JsonReadings
{
/** True when ours is what the framework's JSON reader made of the same text (theirs), but for
    the object members not named in keptMembers, which ours leaves out at every depth: the same
    kinds of value (an int is not an int64), the same numbers, texts and order of members. */
inline bool readAlike (const juce::var& ours, const juce::var& theirs, const juce::Array<juce::Identifier>& keptMembers)
{
    if (ours.isVoid() || ours.isBool() || ours.isInt() || ours.isInt64() || ours.isDouble() || ours.isString())
    {
        const auto sameKind = theirs.isVoid() == ours.isVoid() && theirs.isBool() == ours.isBool()
                              && theirs.isInt() == ours.isInt() && theirs.isInt64() == ours.isInt64()
                              && theirs.isDouble() == ours.isDouble() && theirs.isString() == ours.isString();

        // Numbers exactly: the framework's comparison of two doubles allows a difference.
        return sameKind && (ours.isDouble() ? (double) ours == (double) theirs : ours == theirs);
    }

    if (const auto* array = ours.getArray())
    {
        const auto* theirArray = theirs.getArray();

        if (theirArray == nullptr || theirArray->size() != array->size())
            return false;

        for (int i = 0; i < array->size(); ++i)
            if (! readAlike (array->getReference (i), theirArray->getReference (i), keptMembers))
                return false;

        return true;
    }

    auto* object = ours.getDynamicObject();
    auto* theirObject = theirs.getDynamicObject();

    if (object == nullptr || theirObject == nullptr)
        return false;

    const auto& members = object->getProperties();
    int matched = 0;

    for (const auto& member : theirObject->getProperties())
    {
        if (! keptMembers.contains (member.name))
            continue;

        if (matched >= members.size() || members.getName (matched) != member.name
            || ! readAlike (*members.getVarPointerAt (matched), member.value, keptMembers))
            return false;

        ++matched;
    }

    return matched == members.size();
}
} // namespace JsonReadings
