#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The test process's main thread is the message thread, so tests can pump the message loop
// while they wait for posted work.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    const auto result = RUN_ALL_TESTS();

    // Let posted closures that hold references die while the framework is still up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return result;
}
