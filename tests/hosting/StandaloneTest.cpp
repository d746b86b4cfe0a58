#include "hosting/SpawnedProcess.h"
#include "support/PluginExpectations.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace HostedTests
{
using namespace PluginExpectations;

namespace
{
constexpr int startDeadlineMs = 60000;
constexpr int quitDeadlineMs = 30000;

/** A fresh folder standing in for the user's home, so no settings from elsewhere leak in and
    none are left behind. */
struct ScopedHomeFolder
{
    ScopedHomeFolder()
    {
        if (! folder.createDirectory())
            throw std::runtime_error ("cannot create " + folder.getFullPathName().toStdString());
    }

    ~ScopedHomeFolder() { folder.deleteRecursively(); }

    ScopedHomeFolder (const ScopedHomeFolder&) = delete;
    ScopedHomeFolder& operator= (const ScopedHomeFolder&) = delete;

    std::string path (const char* child = "") const { return folder.getChildFile (child).getFullPathName().toStdString(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("orvalith-standalone-home", {}, false);
};

bool windowIsShown (const char* title)
{
    juce::ChildProcess windowTree;

    if (! windowTree.start (juce::StringArray { "xwininfo", "-root", "-tree" }))
        throw std::runtime_error ("cannot run xwininfo (package x11-utils)");

    return windowTree.readAllProcessOutput().contains (juce::String ("\"") + title + "\"");
}

TEST (Standalone, ShowsItsWindowAndQuitsCleanlyOnInterrupt)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the program needs an X display; run under xvfb-run";

    const ScopedHomeFolder home;
    SpawnedProcess program (ORVALITH_STANDALONE_PROGRAM,
                            { "HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path (".config"),
                              "XDG_DOCUMENTS_DIR=" + home.path ("Papers") });

    const auto shown = TestSupport::pumpUntil ([&] { return ! program.isRunning() || windowIsShown (productName); },
                                               startDeadlineMs);
    ASSERT_TRUE (program.isRunning()) << "ended before anything was asked of it: " << program.describeEnd();
    ASSERT_TRUE (shown) << "no window titled " << productName << " appeared";

    // The same preset folder as the plug-ins', so presets saved here show up there. The window
    // exists, titled, a moment before the processor that makes the folder.
    const auto presets = home.folder.getChildFile ("Papers").getChildFile (presetFolderBelowDocuments);
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return presets.isDirectory(); }, startDeadlineMs));

    program.sendSignal (SIGINT);

    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! program.isRunning(); }, quitDeadlineMs))
        << "still running after SIGINT";

    const auto status = *program.waitStatus();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << program.describeEnd();
}
} // namespace
} // namespace HostedTests
