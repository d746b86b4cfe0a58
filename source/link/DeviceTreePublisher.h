#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace QAW::DeviceTreePublisher
{
/** True when the caller may change the device tree directly: it is the message thread. */
[[nodiscard]] inline bool onMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

/** Sets a property of the device tree on the message thread: at once when the caller is that
    thread, otherwise posted there with a shared copy of the tree that is checked on arrival.
    The tree has no lock, so workers never write it themselves. Posts from one thread arrive in
    the order they were made. */
inline void publishProperty (juce::ValueTree tree, const juce::Identifier& id, const juce::var& value)
{
    if (onMessageThread())
    {
        if (tree.isValid())
            tree.setProperty (id, value, nullptr);

        return;
    }

    juce::MessageManager::callAsync ([tree, id, value]() mutable
    {
        if (tree.isValid())
            tree.setProperty (id, value, nullptr);
    });
}

/** Appends a child to the device tree on the message thread, by the same rule. */
inline void appendChild (juce::ValueTree tree, juce::ValueTree child)
{
    if (onMessageThread())
    {
        if (tree.isValid())
            tree.appendChild (child, nullptr);

        return;
    }

    juce::MessageManager::callAsync ([tree, child]() mutable
    {
        if (tree.isValid())
            tree.appendChild (child, nullptr);
    });
}
} // namespace QAW::DeviceTreePublisher
