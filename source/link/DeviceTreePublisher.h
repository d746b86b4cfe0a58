#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace QAW::DeviceTreePublisher
{
/** True when the caller may change the device tree directly: it is the message thread. */
[[nodiscard]] inline bool onMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

/** Runs a task with the device tree on the message thread. A worker hands the tree over behind a
    shared pointer: moving a ValueTree edits the listener list of the state it shares with the
    message thread, and the posted task is moved around before it leaves the worker. Copying one
    only counts a reference. */
inline void postWithTree (const juce::ValueTree& tree, std::function<void (juce::ValueTree&)> task)
{
    juce::MessageManager::callAsync ([shared = std::make_shared<juce::ValueTree> (tree), task = std::move (task)]
    {
        if (shared->isValid())
            task (*shared);
    });
}

/** Changes the device tree on the message thread: at once when the caller is that thread,
    otherwise posted there with a shared copy of the tree that is checked on arrival. The tree
    has no lock, so workers never write it themselves. Posts from one thread arrive in the order
    they were made. */
inline void changeOnMessageThread (const juce::ValueTree& tree, std::function<void (juce::ValueTree&)> change)
{
    if (! onMessageThread())
        postWithTree (tree, std::move (change));
    else if (juce::ValueTree live (tree); live.isValid())
        change (live);
}

/** Sets a property of the device tree on the message thread, by that rule. */
inline void publishProperty (const juce::ValueTree& tree, const juce::Identifier& id, const juce::var& value)
{
    changeOnMessageThread (tree, [id, value] (juce::ValueTree& live) { live.setProperty (id, value, nullptr); });
}

/** Appends a child to the device tree on the message thread, by the same rule. */
inline void appendChild (const juce::ValueTree& tree, const juce::ValueTree& child)
{
    changeOnMessageThread (tree, [shared = std::make_shared<juce::ValueTree> (child)] (juce::ValueTree& live)
                           {
                               live.appendChild (*shared, nullptr);
                           });
}
} // namespace QAW::DeviceTreePublisher
