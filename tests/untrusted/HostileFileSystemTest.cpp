// What a new user's home may hold that no build of the program wrote: preset packs from the
// internet, links, special files, a damaged settings file, odd bytes in the environment. Each
// case is a small fixture; in each, a whole session (processor, preset list and strip, window,
// a log line, the standalone program's settings) must come and go in time, and leave what the
// program saved and what the user put there as it was.

#include <gtest/gtest.h>

#include "editor/WrappedOVLEditor.h"
#include "link/LogWriter.h"
#include "platform/UserFolders.h"
#include "presets/PresetPanel.h"
#include "processor/PluginProcessor.h"
#include "standalone/StandaloneSettingsFile.h"
#include "support/HostileFiles.h"
#include "support/HostileText.h"
#include "support/LogFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/Watchdog.h"

#include <algorithm>
#include <functional>

namespace
{
using namespace HostileFiles;
using TestSupport::ScopedEnvironment;
using TestSupport::TemporaryFolder;

void makeFolders (const juce::File& folder)
{
    ASSERT_TRUE (folder.createDirectory()) << folder.getFullPathName();
}

/** A new user's home as the desktop session hands it over: HOME and nothing else, so the
    program finds every folder below it as on a user's machine. */
class NewUsersHome
{
public:
    NewUsersHome()
    {
        environment.set ("HOME", home().getFullPathName());

        for (const auto* variable : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" })
            environment.unset (variable);

        makeFolders (presets());
        makeFolders (config());
    }

    juce::File home() const { return temporary.get(); }
    juce::File config() const { return home().getChildFile (".config"); }
    juce::File presets() const { return home().getChildFile ("Documents/Quillmar Audio Varnoskel/Orvalith/Presets"); }
    juce::File logs() const { return home().getChildFile (".local/share/Quillmar Audio Varnoskel"); }
    juce::File windowSettings() const { return WrappedOVLEditor::settingsFile(); }
    juce::File standaloneSettings() const { return StandaloneProgram::settingsFile(); }

    ScopedEnvironment environment;

private:
    TemporaryFolder temporary;
};

const std::string keptPreset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                               "<OVL presetName=\"Kept\">\r\n  <PARAM id=\"2\" value=\"123.0\"/>\r\n</OVL>\r\n";

struct Fixture
{
    const char* what;
    /** Makes the fixture in the home; returns the paths of what it made, which must stay. */
    std::function<std::vector<std::string> (NewUsersHome&)> make;
    /** What the session must have logged about it, when anything. */
    const char* logged = nullptr;
};

/** Puts bytes where the standalone program keeps its settings; returns that path, which must stay. */
std::vector<std::string> standaloneSettingsOf (NewUsersHome& home, const std::string& bytes)
{
    const auto path = pathOf (home.standaloneSettings());
    writeBytes (path, bytes);
    return { path };
}

/** The same, with every name the settings could be set aside under already taken. */
std::vector<std::string> standaloneSettingsThatCannotBeSetAside (NewUsersHome& home, const std::string& bytes)
{
    takeEverySetAsideName (pathOf (home.standaloneSettings()));
    return standaloneSettingsOf (home, bytes);
}

std::vector<Fixture> fixtures()
{
    const auto overlongPresetName = HostileFiles::overlongPresetName();
    const auto userDirs = [] (NewUsersHome& h) { return pathOf (h.config(), "user-dirs.dirs"); };

    return {
        { "a preset name with an overlong sequence at the top of the preset folder",
          [=] (NewUsersHome& h) -> std::vector<std::string>
          {
              const auto path = pathOf (h.presets(), overlongPresetName);
              writeBytes (path, keptPreset);
              return { path };
          } },
        { "a preset name with an overlong sequence in a sub-folder",
          [=] (NewUsersHome& h) -> std::vector<std::string>
          {
              makeFolders (h.presets().getChildFile ("Live"));
              const auto path = pathOf (h.presets().getChildFile ("Live"), overlongPresetName);
              writeBytes (path, keptPreset);
              return { path };
          } },
        { "two links back to the preset folder, spelt so that their paths differ",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              for (const auto* name : { "a", "b" })
                  makeLink ("/" + pathOf (h.presets()), pathOf (h.presets(), name));

              return { pathOf (h.presets(), "a"), pathOf (h.presets(), "b") };
          } },
        { "a preset pack holding a link to the root folder, which would lead the preset list over the whole disk",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              makeFolders (h.presets().getChildFile ("Pack"));
              makeLink ("/", pathOf (h.presets(), "Pack/extras"));
              return { pathOf (h.presets(), "Pack/extras") };
          },
          "Preset list cut short" },
        { "the window's settings file is a named pipe",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              makeFolders (h.windowSettings().getParentDirectory());
              makePipe (pathOf (h.windowSettings()));
              return { pathOf (h.windowSettings()) };
          } },
        { "user-dirs.dirs is a named pipe",
          [=] (NewUsersHome& h) -> std::vector<std::string>
          {
              makePipe (userDirs (h));
              return { userDirs (h) };
          } },
        { "user-dirs.dirs leads to an endless device",
          [=] (NewUsersHome& h) -> std::vector<std::string>
          {
              makeLink ("/dev/zero", userDirs (h));
              return { userDirs (h) };
          } },
        { "user-dirs.dirs names the documents with overlong sequences",
          [=] (NewUsersHome& h) -> std::vector<std::string>
          {
              writeBytes (userDirs (h), "XDG_DOCUMENTS_DIR=\"$HOME/" + overlong (100) + "\"\n");
              return { userDirs (h) };
          } },
        { "today's log file is a named pipe",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              makeFolders (h.logs().getChildFile ("OVL"));
              makePipe (pathOf (h.logs().getChildFile ("OVL"), todaysLogName()));
              return { pathOf (h.logs().getChildFile ("OVL"), todaysLogName()) };
          } },
        { "the XDG folder variables hold overlong sequences",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              for (const auto* variable : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" })
                  h.environment.setBytes (variable, pathOf (h.home()) + "/" + overlong (100));

              return {};
          } },
        { "the standalone program's settings nest elements without end",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              return standaloneSettingsOf (h, ("<PROPERTIES>" + HostileText::nestedElements (200000) + "</PROPERTIES>").toStdString());
          } },
        { "the standalone program's settings hold a processing instruction the framework's reader spins on",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              return standaloneSettingsOf (h, "<PROPERTIES><VALUE name=\"x\"><?x?>t</VALUE></PROPERTIES>");
          } },
        { "the standalone program's settings nest elements without end, and every name to set them aside under is taken",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              return standaloneSettingsThatCannotBeSetAside (h, ("<PROPERTIES>" + HostileText::nestedElements (200000) + "</PROPERTIES>").toStdString());
          } },
        { "the standalone program's settings hold a processing instruction the framework's reader spins on, and every name to set them aside under is taken",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              return standaloneSettingsThatCannotBeSetAside (h, "<PROPERTIES><VALUE name=\"x\"><?x?>t</VALUE></PROPERTIES>\n");
          } },
        { "the standalone program's settings hold one value of references the framework's reader spends the square of on",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              // Just under the eight megabytes the program takes as its settings.
              std::string value;
              for (int i = 0; i < 8 * 1024 * 1024 / 5 - 64; ++i)
                  value += "&amp;";

              return standaloneSettingsOf (h, "<PROPERTIES><VALUE name=\"x\" val=\"" + value + "\"/></PROPERTIES>");
          } },
        { "the standalone program's settings keep a value whose element follows a text, which the framework writes out with a null pointer",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              return standaloneSettingsOf (h, "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP>t<MIDIINPUT><X/></MIDIINPUT></DEVICESETUP></VALUE></PROPERTIES>");
          } },
        { "the standalone program's settings are a compressed binary file",
          [] (NewUsersHome& h) -> std::vector<std::string>
          {
              // One value of sixteen megabytes, from a file of a few kilobytes.
              juce::MemoryOutputStream bytes;
              bytes.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
              {
                  juce::GZIPCompressorOutputStream packed (bytes, 9);
                  packed.writeInt (1);
                  packed.writeString ("filterState");
                  const std::string block (1 << 20, 'a');
                  for (int i = 0; i < 16; ++i)
                      packed.write (block.data(), block.size());
                  packed.writeByte (0);
              }

              return standaloneSettingsOf (h, std::string (static_cast<const char*> (bytes.getData()), bytes.getDataSize()));
          } },
    };
}

void runSession (juce::StringArray& listedPresets, float& keptValue)
{
    QAW::PluginProcessor processor;
    auto& presets = processor.getPresetManager();

    listedPresets = presets.allPresets();
    { Gui::PresetPanel strip (presets); }
    { WrappedOVLEditor window (processor); }
    writeLog (1, "a line", "x.cpp", 1, "OVL");

    // What the standalone program hands the framework's window: none at all, or settings that
    // start from the defaults.
    const auto standalone = StandaloneProgram::openSettings();
    EXPECT_TRUE (standalone == nullptr || standalone->getAllProperties().size() == 0) << "the standalone program starts from its defaults";

    keptValue = -1.0f;
    if (presets.loadPreset ("Kept"))
        keptValue = processor.apvts.getRawParameterValue ("2")->load();
}
} // namespace

TEST (HostileFileSystem, EachFixtureLeavesASessionWorkingAndEverythingSavedAsItWas)
{
    for (const auto& fixture : fixtures())
    {
        SCOPED_TRACE (fixture.what);
        NewUsersHome home;
        const auto kept = pathOf (home.presets(), "Kept.fxb");
        writeBytes (kept, keptPreset);

        const auto made = fixture.make (home);
        std::vector<std::string> before;

        for (const auto& path : made)
            before.push_back (describeEntry (path));

        juce::StringArray listed;
        float keptValue = 0.0f;

        {
            TestSupport::Watchdog watchdog (fixture.what, 30000);
            runSession (listed, keptValue);
        }

        EXPECT_TRUE (listed.contains ("Kept")) << listed.joinIntoString ("|");
        EXPECT_EQ (keptValue, 123.0f);
        EXPECT_EQ (describeEntry (kept), "file " + keptPreset);

        if (fixture.logged != nullptr)
        {
            EXPECT_GT (TestSupport::loggedLinesHolding (home.logs(), fixture.logged), 0);
        }

        // What the user put there is still there: where it was, or set aside beside it.
        for (size_t i = 0; i < made.size(); ++i)
        {
            const auto found = describeEntryOrSetAside (made[i]);
            EXPECT_NE (std::find (found.begin(), found.end(), before[i]), found.end()) << made[i];
        }
    }
}
