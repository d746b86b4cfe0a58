#pragma once

#include <juce_core/juce_core.h>

/** The framework's global name pool, which every juce::Identifier takes its text from: a sorted
    list, so each new name costs in proportion to the names it holds, and it keeps them until a
    clean-up that comes at most every 30 seconds. */
namespace NamePool
{
/** True when the pool holds text. Asking puts a missing text in; held by nothing else, that
    entry goes at the next clean-up. */
inline bool holds (const juce::String& text)
{
    // A buffer of its own: a text the pool lacks goes in as this very buffer.
    const auto probe = juce::String::fromUTF8 (text.toRawUTF8());
    return juce::StringPool::getGlobalPool().getPooledString (probe).getCharPointer() != probe.getCharPointer();
}

/** How many of names the pool holds. */
inline int countHeld (const juce::StringArray& names)
{
    int held = 0;

    for (const auto& name : names)
        held += holds (name) ? 1 : 0;

    return held;
}

/** Cleans the pool up now, which also puts its next clean-up 30 seconds off: a reader's names
    stay in the pool for the checks that follow. */
inline void cleanUpNow()
{
    juce::StringPool::getGlobalPool().garbageCollect();
}
} // namespace NamePool
