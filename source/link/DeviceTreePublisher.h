#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "link/MessageThread.h"

#include <functional>
#include <memory>

namespace QAW::DeviceTreePublisher
{
/** Runs a task with the device tree on the message thread, at once when the caller is that
    thread and otherwise posted there; the task is dropped when the tree is no longer valid on
    arrival. The tree travels behind a shared pointer: moving a ValueTree edits the listener list
    of the state it shares with the message thread, and a posted task is moved around before it
    leaves the worker. Copying one only counts a reference. The tree has no lock, so workers never
    write it themselves. Posts from one thread arrive in the order they were made. */
inline void changeOnMessageThread (const juce::ValueTree& tree, std::function<void (juce::ValueTree&)> change)
{
    MessageThread::runNowOrPost ([shared = std::make_shared<juce::ValueTree> (tree)]() -> juce::ValueTree*
                                 { return shared->isValid() ? shared.get() : nullptr; },
                                 std::move (change));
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
