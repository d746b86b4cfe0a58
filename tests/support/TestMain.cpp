#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/LeftoverChildren.h"
#include "support/PrivateNetwork.h"
#include "support/ScopedEnvironment.h"

// The test process's main thread is the message thread, so tests can pump the message loop
// while they wait for posted work.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // First, while this is still the only thread: nothing a test binds can reach the machine's
    // real interfaces, and parallel test processes never share ports.
    simtest::enterPrivateNetwork();
    TestSupport::adoptOrphansOfChildren();

    // Processors create folders below the user's documents and data folders; tests write into a
    // home of their own, never into the real one. Tests that need other folders set their own.
    const TestSupport::ScopedUserFolders userFolders;

    juce::ScopedJuceInitialiser_GUI juceRunning;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    const auto result = RUN_ALL_TESTS();

    // Let posted closures that hold references die while the framework is still up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // A test that ended with a process of its own still running must not leave it to the
    // machine (it would outlive the whole test run).
    TestSupport::endLeftoverChildren();
    return result;
}
