#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace TestSupport
{
/** Runs the message loop until the condition holds or the deadline passes; returns the
    condition's last value. Tests wait this way, never by sleeping a fixed time. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Runs the message loop for a while, so that anything that should not happen has its chance. */
inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace TestSupport
