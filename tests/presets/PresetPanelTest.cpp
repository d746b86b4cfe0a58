/*
 * Tests the preset strip by building it over a fixture that saves five preset files with none
 * current, then driving its buttons and combo box as a user would. Each test checks the manager's
 * current preset, the list's selection and text, the files on disk and the messages raised.
 * Helpers find controls among the strip's direct children, click and pump messages until the click
 * is delivered, and flatten a popup menu into one string.
 */
#include "presets/PresetTestSupport.h"

#include "presets/PresetPanel.h"
#include "support/MessagePump.h"

namespace PresetTests
{
namespace
{
// Matches the button text exactly and throws instead of returning null, so a missing control fails
// the test at the lookup.
juce::TextButton& buttonWithText (juce::Component& strip, const juce::String& text)
{
    for (auto* child : strip.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return *button;

    throw std::runtime_error ("no button " + text.toStdString());
}

// Takes the first ComboBox child, so the strip is expected to hold a single list.
juce::ComboBox& presetList (juce::Component& strip)
{
    for (auto* child : strip.getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            return *box;

    throw std::runtime_error ("no preset list");
}

/** Clicks as a user does and waits until the strip has handled it. */
void click (juce::Button& button)
{
    // JUCE's triggerClick posts the click asynchronously, so this listener is attached first and
    // the message loop is pumped until it fires.
    struct ClickSeen final : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { seen = true; }
        bool seen = false;
    } listener;

    button.addListener (&listener);
    button.triggerClick();
    const auto handled = TestSupport::pumpUntil ([&] { return listener.seen; });
    // The listener is removed before the assertion because ASSERT_TRUE returns early on failure,
    // which would leave the button pointing at a dead stack object.
    button.removeListener (&listener);
    ASSERT_TRUE (handled);
}

/** One line per menu level: sub-menus as name{...}, items as text=id, separators as ---. */
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    // Recurses into sub-menus, so a folder Live holding Hall with id 3 gives "Live{Hall=3}", and
    // siblings are joined with ";".
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            parts.add ("---");
        else if (item.subMenu != nullptr)
            parts.add (item.text + "{" + describe (*item.subMenu) + "}");
        else
            parts.add (item.text + "=" + juce::String (item.itemID));
    }

    return parts.joinIntoString (";");
}

class PresetPanelTest : public PresetFixture
{
protected:
    PresetPanelTest()
    {
        savePresets ({ "B", "Live/Room", "A", "Studio/Old/X", "Live/Hall" });
        // Clearing the current preset makes every test start with nothing selected in the list.
        manager.currentPreset = juce::String();
        strip = std::make_unique<Gui::PresetPanel> (manager);
        strip->setSize (1060, 38);
        // Records each folder the strip asks to reveal, so tests can check the path without
        // opening anything.
        strip->revealFolder = [this] (const juce::File& revealed) { revealedFolders.add (revealed.getFullPathName()); };
    }

    juce::ComboBox& list() { return presetList (*strip); }

    std::unique_ptr<Gui::PresetPanel> strip;
    juce::StringArray revealedFolders;
};

TEST_F (PresetPanelTest, LaysOutItsControlsAcrossTheStrip)
{
    // The expected bounds follow from the 1060 by 38 size: 8 pixel margins and gaps give a height
    // of 22, and Delete ends at 848 + 204 = 1052, 8 short of the width.
    const struct
    {
        juce::Component* control;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { &buttonWithText (*strip, "Save"), { 8, 8, 202, 22 } },
        { &buttonWithText (*strip, "<"), { 218, 8, 97, 22 } },
        { &list(), { 323, 8, 412, 22 } },
        { &buttonWithText (*strip, ">"), { 743, 8, 97, 22 } },
        { &buttonWithText (*strip, "Delete"), { 848, 8, 204, 22 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.control->getBounds(), c.bounds) << c.control->getName();

    EXPECT_EQ (list().getTextWhenNothingSelected(), "No Preset Selected");
    EXPECT_EQ (list().getSelectedId(), 0);
}

TEST_F (PresetPanelTest, ListsPresetsInSubMenusByFolder)
{
    // Sub-menus come before loose presets at each level. Ids follow the sorted full names: A=1,
    // B=2, Live/Hall=3, Live/Room=4, Studio/Old/X=5. The folder item has the fixed id 1000000.
    EXPECT_EQ (describe (*list().getRootMenu()),
               "Live{Hall=3;Room=4};Studio{Old{X=5}};A=1;B=2;---;Open Presets Folder...=1000000");

}

TEST_F (PresetPanelTest, ArrowsStepThroughThePresetsWithWrapAround)
{
    const struct
    {
        const char* current;
        const char* arrow;
        const char* loaded;
        int selectedId;
        const char* shown;
    } cases[] = {
        { "B", ">", "Live/Hall", 3, "Hall" },
        { "A", "<", "Studio/Old/X", 5, "X" },
        { "", ">", "A", 1, "A" },
        { "", "<", "Studio/Old/X", 5, "X" },
        { "Studio/Old/X", ">", "A", 1, "A" },
        { "Live/Room", "<", "Live/Hall", 3, "Hall" },
        { "Gone", ">", "A", 1, "A" },
    };

    // Empty current steps to the first or last preset, and an unknown name such as "Gone" acts the
    // same as empty. Stepping past either end wraps around. The list shows only the leaf name, so
    // id 3 reads "Hall".
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " " + c.arrow);
        manager.currentPreset = c.current;
        // Zeroing knob 2 first means a nonzero value afterwards proves the loaded file's values
        // were applied.
        setKnob ("2", 0.0f);

        click (buttonWithText (*strip, c.arrow));

        EXPECT_EQ (current(), c.loaded);
        EXPECT_NE (knob ("2"), 0.0f) << "the preset's values arrived";
        EXPECT_EQ (list().getSelectedId(), c.selectedId);
        EXPECT_EQ (list().getText(), c.shown);
    }
}

TEST_F (PresetPanelTest, ArrowsShowTheLoadedPresetAfterTheFolderChanged)
{
    manager.currentPreset = "A";
    strip->loadPresetList();
    // The list is loaded before this file is written, so it is on disk but not yet in the list.
    writePresetFile ("0 First.fxb", "<OVL/>"); // sorts before everything the list holds

    click (buttonWithText (*strip, ">"));
    EXPECT_EQ (current(), "B");
    EXPECT_EQ (list().getText(), "B");

    // A preset that does not load stays on the current one and says why.
    writePresetFile ("Live/Broken.fxb", "not a preset");
    click (buttonWithText (*strip, ">"));
    EXPECT_EQ (current(), "B");
    EXPECT_EQ (list().getText(), "B");
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages.front().title, "Preset could not be loaded");

    // With the folder gone the arrow finds nothing to load, so the list clears while the manager
    // keeps B.
    folder().deleteRecursively();
    click (buttonWithText (*strip, "<"));
    EXPECT_EQ (list().getSelectedId(), 0);
    EXPECT_EQ (current(), "B");
}

TEST_F (PresetPanelTest, ChoosingFromTheListLoadsOrOpensTheFolder)
{
    manager.currentPreset = "B";
    strip->loadPresetList();

    // Id 4 is Live/Room in the sorted numbering above.
    list().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (current(), "Live/Room");
    EXPECT_EQ (knob ("2"), 2.0f);

    list().setSelectedId (Gui::PresetPanel::openPresetsFolderItemId, juce::sendNotificationSync);
    EXPECT_EQ (current(), "Live/Room");
    // Choosing the folder item reveals the folder and puts the previous selection back, leaving
    // the preset unchanged.
    EXPECT_EQ (list().getSelectedId(), 4);
    EXPECT_EQ (revealedFolders, juce::StringArray { folder().getFullPathName() });
}

TEST_F (PresetPanelTest, DeleteRemovesTheCurrentPresetsFileWithoutAsking)
{
    manager.currentPreset = "Live/Hall";
    strip->loadPresetList();

    click (buttonWithText (*strip, "Delete"));
    EXPECT_FALSE (folder().getChildFile ("Live/Hall.fxb").exists());
    EXPECT_EQ (current(), "");
    EXPECT_EQ (list().getSelectedId(), 0);
    EXPECT_FALSE (describe (*list().getRootMenu()).contains ("Hall"));

    // Nothing current: nothing goes.
    click (buttonWithText (*strip, "Delete"));
    // Four remain because Live/Hall was deleted above and the second click had no current preset.
    EXPECT_EQ (manager.allPresets().size(), 4);

    // A name that leads out of the folder deletes nothing and says why.
    const auto outside = folders.home().getChildFile ("outside.fxb");
    outside.replaceWithText ("keep");
    manager.currentPreset = "../../../outside";
    click (buttonWithText (*strip, "Delete"));
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (current(), "../../../outside");
    EXPECT_EQ (messages, (std::vector<Message> { { "Preset could not be deleted",
                                                   "\"../../../outside\" could not be deleted. A preset name must stay inside the presets folder." } }));
}

TEST_F (PresetPanelTest, NamesAPresetAfterTheFileChosenForSaving)
{
    const auto elsewhere = folders.home().getChildFile ("Desktop");
    const struct
    {
        juce::File chosen;
        const char* name;
    } cases[] = {
        { folder().getChildFile ("Live/Hall.fxb"), "Live/Hall" },
        { folder().getChildFile ("Hall.FXB"), "Hall" },
        { folder().getChildFile ("Hall.v2"), "Hall.v2" },
        { folder().getChildFile ("Hall.v2.fxb"), "Hall.v2" },
        { folder().getChildFile ("Deep/er/a\\b.fxb"), "Deep/er/a\\b" },
        { elsewhere.getChildFile ("Room.fxb"), "Room" },
        { elsewhere.getChildFile ("Sub/Room.fxb"), "Room" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (strip->presetNameFromFile (c.chosen), c.name) << c.chosen.getFullPathName();
}

TEST_F (PresetPanelTest, ShowsASavedPresetOnlyOnceItIsOnDisk)
{
    strip->saveChosenFile (folder().getChildFile ("Live/New.fxb"));
    EXPECT_TRUE (folder().getChildFile ("Live/New.fxb").existsAsFile());
    EXPECT_EQ (current(), "Live/New");
    EXPECT_EQ (list().getText(), "New");

    // A plain file named Blocked stands where the sub-folder must be created, so this save fails.
    // Current and shown text stay on Live/New, and one message is raised.
    folder().getChildFile ("Blocked").replaceWithText ("a file where a folder would go");
    strip->saveChosenFile (folder().getChildFile ("Blocked/Lost.fxb"));
    EXPECT_EQ (current(), "Live/New");
    EXPECT_EQ (list().getText(), "New");
    EXPECT_EQ (messages.size(), 1u);

    // An empty File stands for a cancelled chooser: nothing changes and no message is added.
    strip->saveChosenFile (juce::File()); // cancelled
    EXPECT_EQ (current(), "Live/New");
    EXPECT_EQ (messages.size(), 1u);
}
} // namespace
} // namespace PresetTests
