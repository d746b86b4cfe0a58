#include <gtest/gtest.h>

#include "editor/SystemFontList.h"
#include "editor/WrappedOVLEditor.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/ThreadsOfProcess.h"

// Each case needs a process in which no font was used yet, as ctest runs every test.
class SystemFontListOfTheFirstWindow : public ::testing::TestWithParam<bool>
{
};

TEST_P (SystemFontListOfTheFirstWindow, IsBuiltBesideTheProcessorAndNeverBesideTheWindow)
{
    const bool openAtOnce = GetParam();

    {
        QAW::PluginProcessor processor;

        // As a host opens a window after loading a session: the list is built by then, off
        // the message thread.
        if (! openAtOnce)
        {
            ASSERT_TRUE (TestSupport::pumpUntil ([] { return SystemFontList::wasBuiltAhead(); }, 30000))
                << "the list was not built beside the processor";
        }

        // As a host that looks for the editor while inserting the plug-in: the window waits for
        // the build instead of using fonts beside it, and finds the build's list. (A window that
        // did not wait would build a second list beside the first, which no test can tell from
        // waiting without timing it: the framework hands its list over through an atomic
        // pointer.)
        auto editor = std::make_unique<WrappedOVLEditor> (processor);
        EXPECT_TRUE (SystemFontList::wasBuiltAhead()) << "the window was made before the list was built";

        editor->setSize (OVLEditor::designWidth, OVLEditor::designHeight);
        EXPECT_TRUE (editor->createComponentSnapshot (editor->getLocalBounds()).isValid());
    }

    EXPECT_EQ (TestSupport::countThreadsNamed (SystemFontList::threadName), 0);
}

INSTANTIATE_TEST_SUITE_P (Opened, SystemFontListOfTheFirstWindow, ::testing::Values (false, true),
                          [] (const auto& row) { return row.param ? "AtOnce" : "AfterAMoment"; });

TEST (SystemFontList, AProgramThatEndsWhileTheListIsBuiltEndsCleanly)
{
    // A host or a test program may end while the list is still being built. The build registers
    // the framework's list with the framework's own list of what it deletes at shutdown; that
    // one is a static of its own, and must outlast the build whichever of the two was made first.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    struct MadeAfterTheBuildStarted final : juce::DeletedAtShutdown
    {
    };

    EXPECT_EXIT (
        {
            auto build = SystemFontList::startBuilding();
            // The framework's shutdown list, first made now, after the build's own holder.
            { MadeAfterTheBuildStarted madeLater; }
            std::exit (build != nullptr ? 0 : 2);
        },
        testing::ExitedWithCode (0), "");
}
