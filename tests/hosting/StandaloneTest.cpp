#include "hosting/SpawnedProcess.h"
#include "hosting/TopLevelWindows.h"
#include "support/HostileFiles.h"
#include "support/HostileText.h"
#include "support/PluginExpectations.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace HostedTests
{
using namespace PluginExpectations;

namespace
{
constexpr int startDeadlineMs = 60000;
constexpr int quitDeadlineMs = 30000;
// A program that answers its close quits within a moment; a job hung in the processor's pool
// would hold the quit for the pool's 10 s of waiting, longer than this.
constexpr int closeDeadlineMs = 8000;
constexpr juce::uint32 closeRepeatMs = 1000;

/** A fresh folder standing in for the user's home, so no settings from elsewhere leak in and
    none are left behind. */
struct ScopedHomeFolder
{
    ScopedHomeFolder()
    {
        if (! folder.createDirectory())
            throw std::runtime_error ("cannot create " + folder.getFullPathName().toStdString());
    }

    /** Not the framework's deleteRecursively: its directory iterator writes past its buffer on
        the names some tests leave behind on purpose. Links are removed, never followed. */
    ~ScopedHomeFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
    }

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

constexpr int windowWidth = 500; // the framework's helper windows of the same title are smaller

/** The command that starts the program in a mount namespace of its own, once the shell commands
    given have changed what it sees there: nothing outside that namespace sees the change. As
    root, only a read-only mount stops a write. */
std::vector<std::string> withOwnMounts (const std::string& mounts)
{
    return { "/usr/bin/unshare", "--mount", "--propagation", "private", "--",
             "/bin/sh", "-c", "set -e; " + mounts + "; exec \"$0\"", ORVALITH_STANDALONE_PROGRAM };
}

std::string quoted (const juce::File& folder) { return "'" + folder.getFullPathName().toStdString() + "'"; }

std::string readOnly (const juce::File& folder)
{
    return "mount --bind " + quoted (folder) + " " + quoted (folder) + "; mount -o remount,bind,ro " + quoted (folder);
}

/** The given folder in place of the home the password database names, and nothing else of the
    root file system writable (the file systems mounted below it stay as they are). */
std::string asTheOnlyHome (const juce::File& folder)
{
    const juce::File systemsHome (getpwuid (getuid())->pw_dir);
    return "mount --bind " + quoted (folder) + " " + quoted (systemsHome) + "; mount -o remount,bind,ro /";
}

/** Waits for the program's window, lets it run, and closes the window as a user closes it: the
    program must answer at once, however busy its threads are, and end well. */
void showAndClose (SpawnedProcess& program, int runMs)
{
    const auto shown = TestSupport::pumpUntil ([&] { return ! program.isRunning() || isWindowShown (productName, windowWidth); },
                                               startDeadlineMs);
    ASSERT_TRUE (program.isRunning()) << program.describeEnd();
    ASSERT_TRUE (shown) << "no window titled " << productName << " appeared";

    TestSupport::pumpFor (runMs);

    // A request in the very first moments after the window appears is now and then lost (the
    // program idles with its window open), so the user's click is repeated, as a user would; a
    // program whose message thread hangs answers none of them.
    auto lastAsked = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (askWindowToClose (productName, windowWidth));
    ASSERT_TRUE (TestSupport::pumpUntil ([&]
                                         {
                                             if (! program.isRunning())
                                                 return true;

                                             if (juce::Time::getMillisecondCounter() - lastAsked > closeRepeatMs)
                                             {
                                                 askWindowToClose (productName, windowWidth);
                                                 lastAsked = juce::Time::getMillisecondCounter();
                                             }

                                             return false;
                                         },
                                         closeDeadlineMs))
        << "still running after its window was asked to close";
    const auto status = *program.waitStatus();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << program.describeEnd();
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

/** A new user's home holding what no build of the program wrote, each fixture made by its raw
    bytes; returns the paths of what it made. */
using HomeFixture = std::function<std::vector<std::string> (const juce::File& home)>;

TEST (Standalone, ShowsItsWindowAndClosesAtOnceWhateverItsUserFoldersHold)
{
    using namespace HostileFiles;
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the program needs an X display; run under xvfb-run";

    const auto presetsOf = [] (const juce::File& home) { return home.getChildFile ("Documents").getChildFile (presetFolderBelowDocuments); };
    const auto settingsOf = [] (const juce::File& home) { return pathOf (home.getChildFile (".config"), std::string (productName) + ".settings"); };

    const auto* toldNotRead = "could not be moved aside; starting from the defaults without it";

    const struct
    {
        const char* what;
        HomeFixture make;
        int runMs; // time for the program's first search for its unit, which writes the log
        const char* readOnlyBelowHome = nullptr; // for the program alone
        const char* toldOnStandardError = nullptr;
        // Another HOME than the home's path; the home then stands, for the program alone, in
        // place of the home the password database names, and nothing else can be written.
        const char* homeVariable = nullptr;
        // XDG_DATA_HOME, as bytes below the home; the framework reads it for its fonts.
        std::string dataHomeBelowHome = {};
    } homes[] = {
        { "names with overlong sequences, links in a loop, pipes for the window's settings and today's log, settings the framework's reader spins on",
          [&] (const juce::File& home) -> std::vector<std::string>
          {
              const auto presets = presetsOf (home);
              const auto logs = home.getChildFile (".local/share/Quillmar Audio Varnoskel/OVL");
              presets.getChildFile ("Live").createDirectory();
              home.getChildFile (".OVL").createDirectory();
              logs.createDirectory();

              std::vector<std::string> made { pathOf (presets, overlongPresetName()), pathOf (presets.getChildFile ("Live"), overlongPresetName()),
                                              pathOf (presets, "a"), pathOf (presets, "b"), pathOf (home.getChildFile (".OVL"), "OVL.settings"),
                                              pathOf (logs, todaysLogName()), settingsOf (home), pathOf (home.getChildFile (".config"), "user-dirs.dirs") };
              writeBytes (made[0], "<OVL/>");
              writeBytes (made[1], "<OVL/>");
              makeLink ("/" + pathOf (presets), made[2]);
              makeLink ("//" + pathOf (presets), made[3]);
              makePipe (made[4]);
              makePipe (made[5]);
              writeBytes (made[6], "<PROPERTIES><VALUE name=\"x\"><?x?>t</VALUE></PROPERTIES>");
              writeBytes (made[7], "XDG_DOCUMENTS_DIR=\"$HOME/" + overlong (100) + "\"\n");
              return made;
          },
          3000 },
        { "settings nested without end, user-dirs.dirs leading to an endless device",
          [&] (const juce::File& home) -> std::vector<std::string>
          {
              std::vector<std::string> made { settingsOf (home), pathOf (home.getChildFile (".config"), "user-dirs.dirs") };
              writeBytes (made[0], ("<PROPERTIES>" + HostileText::nestedElements (200000) + "</PROPERTIES>").toStdString());
              makeLink ("/dev/zero", made[1]);
              return made;
          },
          0 },
        { "compressed binary settings, user-dirs.dirs a named pipe",
          [&] (const juce::File& home) -> std::vector<std::string>
          {
              std::vector<std::string> made { settingsOf (home), pathOf (home.getChildFile (".config"), "user-dirs.dirs") };
              juce::MemoryOutputStream bytes;
              bytes.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
              {
                  juce::GZIPCompressorOutputStream packed (bytes, 9);
                  packed.writeInt (1);
                  const std::string block (1 << 20, 'a');
                  for (int i = 0; i < 64; ++i)
                      packed.write (block.data(), block.size());
              }
              writeBytes (made[0], std::string (static_cast<const char*> (bytes.getData()), bytes.getDataSize()));
              makePipe (made[1]);
              return made;
          },
          0 },
        { "settings the framework's reader spins on, every name to set them aside under taken",
          [&] (const juce::File& home) -> std::vector<std::string>
          {
              takeEverySetAsideName (settingsOf (home));
              writeBytes (settingsOf (home), "<PROPERTIES><VALUE name=\"x\"><?x?>t</VALUE></PROPERTIES>\n");
              return { settingsOf (home) };
          },
          0, nullptr, toldNotRead },
        { "a saved state whose size the framework would make room for is negative",
          [&] (const juce::File& home) -> std::vector<std::string>
          {
              writeBytes (settingsOf (home), "<PROPERTIES><VALUE name=\"filterState\" val=\"-3.\"/></PROPERTIES>\n");
              return { settingsOf (home) };
          },
          0 },
        { "settings nested without end in a folder that cannot be written",
          [&] (const juce::File& home) -> std::vector<std::string>
          {
              writeBytes (settingsOf (home), ("<PROPERTIES>" + HostileText::nestedElements (200000) + "</PROPERTIES>").toStdString());
              return { settingsOf (home) };
          },
          0, ".config", toldNotRead },
        // The framework expands "~" through HOME as it stands: to the root folder, below the
        // working folder, or by calling itself for ever.
        { "an empty HOME", [] (const juce::File&) { return std::vector<std::string>(); }, 0, nullptr, nullptr, "" },
        { "a relative HOME", [] (const juce::File&) { return std::vector<std::string>(); }, 0, nullptr, nullptr, "relative" },
        { "HOME=~", [] (const juce::File&) { return std::vector<std::string>(); }, 0, nullptr, nullptr, "~" },
        { "a data folder whose name is no text", [] (const juce::File&) { return std::vector<std::string>(); }, 0, nullptr,
          nullptr, nullptr, "data" + overlong (100) },
    };

    for (const auto& fixture : homes)
    {
        SCOPED_TRACE (fixture.what);
        const ScopedHomeFolder home;
        const auto presets = presetsOf (home.folder);
        ASSERT_TRUE (presets.createDirectory());
        ASSERT_TRUE (home.folder.getChildFile (".config").createDirectory());
        const auto kept = pathOf (presets, "Kept.fxb");
        writeBytes (kept, "<OVL presetName=\"Kept\"><PARAM id=\"2\" value=\"1\"/></OVL>");

        const auto made = fixture.make (home.folder);
        std::vector<std::string> before { describeEntry (kept) };

        for (const auto& path : made)
            before.push_back (describeEntry (path));

        // A home as a desktop session hands it over: HOME, and no XDG folder variables.
        const auto mounts = fixture.homeVariable != nullptr        ? asTheOnlyHome (home.folder)
                            : fixture.readOnlyBelowHome != nullptr ? readOnly (home.folder.getChildFile (fixture.readOnlyBelowHome))
                                                                   : std::string();
        const auto standardError = home.path ("standard-error");
        SpawnedProcess program (mounts.empty() ? std::vector<std::string> { ORVALITH_STANDALONE_PROGRAM } : withOwnMounts (mounts),
                                { "HOME=" + (fixture.homeVariable != nullptr ? std::string (fixture.homeVariable) : home.path()),
                                  "XDG_CONFIG_HOME=",
                                  "XDG_DATA_HOME=" + (fixture.dataHomeBelowHome.empty() ? std::string() : home.path() + "/" + fixture.dataHomeBelowHome),
                                  "XDG_DOCUMENTS_DIR=" },
                                standardError);
        ASSERT_NO_FATAL_FAILURE (showAndClose (program, fixture.runMs));

        if (fixture.toldOnStandardError != nullptr)
            EXPECT_NE (bytesOf (standardError).find (fixture.toldOnStandardError), std::string::npos) << bytesOf (standardError);

        // The program and the framework keep their settings in the one home, read or written.
        EXPECT_TRUE (juce::File (settingsOf (home.folder)).existsAsFile()) << "the framework's settings";
        EXPECT_TRUE (home.folder.getChildFile (".OVL/OVL.settings").existsAsFile()) << "the window's scale";

        // What was there is still there: in its place, or set aside beside it.
        EXPECT_EQ (describeEntry (kept), before[0]);

        for (size_t i = 0; i < made.size(); ++i)
        {
            const auto found = describeEntryOrSetAside (made[i]);
            EXPECT_NE (std::find (found.begin(), found.end(), before[i + 1]), found.end()) << made[i];
        }
    }
}
} // namespace
} // namespace HostedTests
