#pragma once

#include <juce_events/juce_events.h>

#include <utility>

namespace QAW::MessageThread
{
/** True when the caller is the framework's message thread. False while no message manager
    exists: then nobody is. */
[[nodiscard]] inline bool isCurrent()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

/** Runs work on the message thread: at once when the caller is that thread, otherwise posted
    there. find() names the target where the work runs and returns null once the target is gone
    or going (a weak reference, a component's safe pointer, a shared handle checked for
    validity), so posted work never meets a deleted owner; it is then dropped.

    Posts from one thread arrive in the order they were made. With no message manager nothing
    is posted. find and work are copied into the post, so they hold no raw owner pointer. */
template <typename Find, typename Work>
void runNowOrPost (Find find, Work work)
{
    if (isCurrent())
    {
        if (auto* target = find())
            work (*target);

        return;
    }

    juce::MessageManager::callAsync ([find = std::move (find), work = std::move (work)]() mutable
    {
        if (auto* target = find())
            work (*target);
    });
}
} // namespace QAW::MessageThread
