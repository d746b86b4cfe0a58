#include "support/PluginExpectations.h"
#include "hosting/desktop/KnobGestures.h"
#include "hosting/desktop/PluginOnScreen.h"
#include "hosting/desktop/PresetFolder.h"
#include "hosting/desktop/StandaloneOnScreen.h"
#include "hosting/desktop/UnitOnLan.h"

#include <gtest/gtest.h>
#include <functional>
#include <juce_core/juce_core.h>

namespace HostedTests
{
using namespace PluginExpectations;

namespace
{
constexpr int dialogDeadlineMs = 30000, typingDeadlineMs = 5000, loadDeadlineMs = 3000, savingDeadlineMs = 10000;
constexpr const char* saveDialogTitle = "Please enter the name of the preset to save";

juce::String presetsOnDisk()
{
    juce::StringArray names;
    for (const auto& file : presetFolder().findChildFiles (juce::File::findFiles, true))
        names.add ("\"" + file.getRelativePathFrom (presetFolder()) + "\"");
    return names.isEmpty() ? juce::String ("nothing") : names.joinIntoString (", ");
}

/** Waits until the unit has been asked for its details (again) and the editor has settled. */
bool waitUntilConnected (const EditorOnScreen& editor, const UnitOnLan& lan, int infoRequestsBefore, const HostIdle& idle)
{
    return waitUntil ([&] { return lan.unit.requestCount ("/info") > infoRequestsBefore; }, idle, UnitOnLan::connectDeadlineMs)
           && ! waitUntilSteady (editor, EditorLayout::presetStrip, idle, UnitOnLan::connectDeadlineMs).empty();
}

/** Saves the program's current settings under a name typed into its save dialog, as a user does. */
void saveThroughTheStrip (StandaloneOnScreen& program, const EditorOnScreen& editor, const std::string& name,
                          const std::function<bool()>& saved)
{
    const auto& desktop = editor.desktop;
    program.raise();
    desktop.click (editor.at (EditorLayout::saveButton));

    std::optional<Desktop::WindowId> dialog;
    ASSERT_TRUE (waitUntil ([&] { return (dialog = desktop.findShownWindow (saveDialogTitle)).has_value(); },
                            StandaloneOnScreen::idle, dialogDeadlineMs))
        << "no save dialog; the screen: " << keepScreenForDiagnosis (desktop, "no-save-dialog");

    // The dialog may still be placed once it is shown: nothing is aimed at it before it stays put.
    std::optional<ScreenArea> area;
    int looksInPlace = 0;
    ASSERT_TRUE (waitUntil ([&]
                            {
                                const auto now = desktop.areaOf (*dialog);
                                looksInPlace = now.has_value() && now == area ? looksInPlace + 1 : 0;
                                area = now;
                                return looksInPlace >= 5;
                            },
                            StandaloneOnScreen::idle, dialogDeadlineMs));

    // The name box sits just above the dialog's row of buttons; clicking it gives it the keyboard.
    // A click can come before the dialog is ready to take it (the window manager hands the
    // keyboard over in its own time), and a box that only took the focus already looks different
    // from an empty one; so the whole entry is given again until the preset is on disk.
    const EditorOnScreen dialogOnScreen { desktop, { area->x, area->y } };
    // The start of the name only: the text cursor blinks just after a whole name, and over an
    // empty box, which then never looks steady.
    const ScreenArea typedName { 45, area->height - 70, 50, 14 };
    const auto emptyBox = dialogOnScreen.pixels (typedName);

    for (int attempt = 0; attempt < 3 && ! saved() && desktop.findShownWindow (saveDialogTitle).has_value(); ++attempt)
    {
        desktop.raise (*dialog);
        desktop.focus (*dialog);
        desktop.click (dialogOnScreen.at ({ 120, area->height - 63 }));

        // Keys sent before the dialog keeps the keyboard go elsewhere, and the name would lose its
        // start: the window manager may hand the keyboard back and forth before it settles.
        int looksWithKeyboard = 0;
        if (! waitUntil ([&]
                         {
                             looksWithKeyboard = desktop.hasKeyboard (*dialog) ? looksWithKeyboard + 1 : 0;
                             return looksWithKeyboard >= 10;
                         },
                         StandaloneOnScreen::idle, typingDeadlineMs))
            continue;

        desktop.pressKey ("a", true);
        desktop.type (name);

        // Return only once the whole name is shown, so no part of it is saved instead.
        const auto shownName = waitUntilSteady (dialogOnScreen, typedName, StandaloneOnScreen::idle, typingDeadlineMs);
        if (shownName.empty() || shownName == emptyBox)
            continue;

        desktop.pressKey ("Return");
        waitUntil (saved, StandaloneOnScreen::idle, savingDeadlineMs);
    }
}

TEST (PresetAcrossFormats, SavedInTheStandaloneProgramLoadsInTheVst3AndVst2PlugIns)
{
    UnitOnLan lan;
    const Desktop desktop;
    const auto preset = presetFolder().getChildFile ("Across Formats.fxb");

    {
        StandaloneOnScreen program (desktop);
        const auto idle = StandaloneOnScreen::idle;
        const auto editor = program.waitForEditor();
        ASSERT_TRUE (editor.has_value()) << "no window: " << program.describeEnd()
                                         << "; the screen: " << keepScreenForDiagnosis (desktop, "no-window");
        ASSERT_TRUE (waitUntilConnected (*editor, lan, 0, idle)) << "the program never found the unit";

        program.raise();
        ASSERT_TRUE (turnMixAllTheWayUp (*editor, lan, idle));

        const auto saved = [&] { return preset.existsAsFile(); };
        saveThroughTheStrip (program, *editor, "Across Formats", saved);
        ASSERT_TRUE (saved()) << "nothing saved; the screen: " << keepScreenForDiagnosis (desktop, "nothing-saved")
                              << "; the preset folder holds: " << presetsOnDisk();
        EXPECT_TRUE (program.quitCleanly()) << program.describeEnd();
    }

    // Each plug-in starts from the unit's values, Mix at the bottom; the only preset on disk is
    // the one saved above, so the strip's next arrow loads it.
    const std::pair<const char*, std::unique_ptr<PluginOnScreen> (*) (const Desktop&)> formats[] = {
        { "VST3", showVst3 },
        { "VST2", showVst2 },
    };

    for (const auto& [format, show] : formats)
    {
        SCOPED_TRACE (format);
        lan.unit.setKnob (UnitOnLan::mixKnob, 0.0);
        lan.unit.clearObservations();

        const auto plugin = show (desktop);
        const auto idle = plugin->idleFunction();
        const auto editor = plugin->editor();
        ASSERT_TRUE (waitUntilConnected (editor, lan, 0, idle)) << "the plug-in never found the unit";
        ASSERT_EQ (plugin->mix(), 0.0f);

        // A click the editor was not ready for yet is simply given again; with one preset on
        // disk, a second click loads the same one.
        const auto loaded = [&] { return plugin->mix() == 1.0f; };

        for (int click = 0; click < 5 && ! loaded(); ++click)
        {
            desktop.click (editor.at (EditorLayout::nextPresetButton));
            waitUntil (loaded, idle, loadDeadlineMs);
        }

        EXPECT_TRUE (loaded()) << "the preset did not load";
        EXPECT_TRUE (waitUntil ([&] { return lan.wasAsked (UnitOnLan::mixKnob, 255.0); }, idle, loadDeadlineMs))
            << "the preset's Mix did not reach the unit";
    }
}
} // namespace
} // namespace HostedTests
