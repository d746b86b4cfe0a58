/*
 * Lays out a strip of save, previous, drop-down, next and delete controls that drives a
 * Service::PresetManager. The drop-down is rebuilt from the manager's listing on creation, before
 * each popup, and after saves, steps and deletions. presetNames keeps that listing, and item id n
 * stands for presetNames[n - 1]. Names that contain slashes become nested sub-menus, built by
 * MenuLevel. The shown selection follows manager.currentPreset.
 */
#include "presets/PresetPanel.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Gui
{
namespace
{
constexpr int outerMargin = 4;
constexpr int controlMargin = 4;
// These are shares of the width inside the outer margin; the delete button gets what is left,
// about 0.2.
constexpr float saveShare = 0.2f, arrowShare = 0.1f, listShare = 0.4f;
} // namespace

PresetPanel::PresetPanel (Service::PresetManager& managerToUse) : manager (managerToUse)
{
    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &saveButton, "Save" }, { &deleteButton, "Delete" }, { &previousButton, "<" }, { &nextButton, ">" },
    };

    for (const auto& [button, text] : buttons)
    {
        button->setButtonText (text);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
        button->addListener (this);
    }

    presetList.setTextWhenNothingSelected ("No Preset Selected");
    presetList.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Each opening of the drop-down lists the folder again first, so presets added or removed on
    // disk show up.
    presetList.onBeforePopup = [this] { loadPresetList(); };
    addAndMakeVisible (presetList);
    presetList.addListener (this);

    loadPresetList();
}

PresetPanel::~PresetPanel()
{
    for (auto* button : { &saveButton, &deleteButton, &previousButton, &nextButton })
        button->removeListener (this);

    presetList.removeListener (this);
}

void PresetPanel::resized()
{
    auto area = getLocalBounds().reduced (outerMargin);
    // Every share is taken of the full width, not of what remains: at 400 pixels, save gets 80,
    // each arrow 40, the list 160, and delete the remaining 80.
    const auto width = (float) std::max (0, area.getWidth());

    const auto place = [] (juce::Component& control, juce::Rectangle<int> cell)
    {
        control.setBounds (cell.reduced (controlMargin));
    };

    place (saveButton, area.removeFromLeft ((int) (saveShare * width)));
    place (previousButton, area.removeFromLeft ((int) (arrowShare * width)));
    place (presetList, area.removeFromLeft ((int) (listShare * width)));
    place (nextButton, area.removeFromLeft ((int) (arrowShare * width)));
    place (deleteButton, area);
}

//==============================================================================
void PresetPanel::loadPresetList()
{
    showPresets (manager.allPresets());
}

void PresetPanel::showPresets (const juce::StringArray& names)
{
    // The list is cleared, and later selected, without notification, so refilling never triggers
    // comboBoxChanged and loads nothing.
    presetList.clear (juce::dontSendNotification);
    presetNames = names;

    auto& root = *presetList.getRootMenu();
    buildPresetMenu (root, {});
    root.addSeparator();
    // comboBoxChanged tests this item's id before it tests the preset range.
    root.addItem (openPresetsFolderItemId, "Open Presets Folder...");

    selectCurrentPreset();
}

namespace
{
/** One level of the drop-down: its folders in the order the list first names them, then its
    presets in list order. Names are views into the list's own text, which outlives the level;
    they become the menu's text only once, as the menu is filled. */
struct MenuLevel
{
    MenuLevel& folder (std::string_view name)
    {
        // operator[] adds a null entry for a new name, so each folder gets its level once and any
        // repeat of the name finds the same level.
        auto& found = folderIndex[name];

        if (found == nullptr)
        {
            // The level sits behind a unique_ptr, so the pointer kept in folderIndex stays valid
            // as `folders` grows.
            folders.push_back ({ name, std::make_unique<MenuLevel>() });
            found = folders.back().second.get();
        }

        return *found;
    }

    void fill (juce::PopupMenu& menu) const
    {
        for (const auto& [name, level] : folders)
        {
            juce::PopupMenu subMenu;
            level->fill (subMenu);
            menu.addSubMenu (textOf (name), std::move (subMenu));
        }

        for (const auto& [id, text] : items)
            menu.addItem (id, textOf (text));
    }

    static juce::String textOf (std::string_view utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    std::vector<std::pair<std::string_view, std::unique_ptr<MenuLevel>>> folders;
    std::unordered_map<std::string_view, MenuLevel*> folderIndex;
    std::vector<std::pair<int, std::string_view>> items;
};
} // namespace

void PresetPanel::buildPresetMenu (juce::PopupMenu& menu, const juce::String& prefix)
{
    // Every level is sorted out in one pass over the names, so the cost grows with the names'
    // length, not with the number of names times the number of folders.
    MenuLevel top;
    const auto prefixBytes = prefix.getNumBytesAsUTF8();

    for (int index = 0; index < presetNames.size(); ++index)
    {
        const auto& name = presetNames[index];

        if (! name.startsWith (prefix))
            continue;

        // The list's own UTF-8; "/" is one byte there and never part of another character.
        const std::string_view utf8 (name.toRawUTF8(), name.getNumBytesAsUTF8());
        auto* level = &top;
        // This is the byte offset where the next part starts. For "Live/Rooms/Small", the loop
        // enters the folders "Live" and "Rooms" and leaves "Small" as the item.
        auto part = prefixBytes;

        for (auto slash = utf8.find ('/', part); slash != std::string_view::npos; slash = utf8.find ('/', part))
        {
            level = &level->folder (utf8.substr (part, slash - part));
            part = slash + 1;
        }

        // The id is the name's position plus one, which keeps 0 free for no selection.
        level->items.push_back ({ index + 1, utf8.substr (part) });
    }

    top.fill (menu);
}

void PresetPanel::selectCurrentPreset()
{
    // A current preset that is not in the list gives indexOf -1, hence id 0, which clears the
    // selection.
    presetList.setSelectedId (presetNames.indexOf (manager.currentPreset.toString()) + 1, juce::dontSendNotification);
}

//==============================================================================
void PresetPanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        launchSaveDialog();
    else if (button == &previousButton)
        step (-1);
    else if (button == &nextButton)
        step (+1);
    else if (button == &deleteButton)
        deleteCurrentPreset();
}

void PresetPanel::launchSaveDialog()
{
    // The chooser is kept as a member so it lives until its asynchronous callback has run.
    fileChooser = std::make_unique<juce::FileChooser> ("Please enter the name of the preset to save",
                                                       manager.presetFolder,
                                                       "*." + manager.extension,
                                                       true, false, nullptr);

    // The panel may be destroyed while the dialog is open; the SafePointer lets the callback tell.
    juce::Component::SafePointer<PresetPanel> strip (this);
    saveDialogOpen = true;
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode,
                              [strip] (const juce::FileChooser& chooser)
                              {
                                  if (strip == nullptr)
                                      return;

                                  strip->saveDialogOpen = false;
                                  strip->saveChosenFile (chooser.getResult());

                                  // The pointer is checked again, because the save and its error
                                  // report run code outside the panel.
                                  if (strip != nullptr && strip->onSaveDialogClosed)
                                      strip->onSaveDialogClosed();
                              });
}

void PresetPanel::saveChosenFile (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;

    // A refused or failed save is reported by the manager through onError; the list is refreshed
    // either way.
    manager.savePreset (presetNameFromFile (chosen));
    loadPresetList();
}

void PresetPanel::step (int direction)
{
    const auto names = manager.allPresets();

    if (names.isEmpty())
    {
        presetList.setSelectedId (0, juce::dontSendNotification);
        return;
    }

    const auto current = names.indexOf (manager.currentPreset.toString());
    // With three names and the last one current, +1 gives 3, which wraps to 0. With no current
    // preset, current is -1, so +1 reaches 0 and -1 reaches -2, which wraps to the last.
    auto target = current + direction;

    // Both ends wrap; a current preset that is not on disk steps to the first or the last.
    if (target < 0)
        target = names.size() - 1;
    else if (target >= names.size())
        target = 0;

    // A failed load leaves currentPreset as it was, and showPresets then selects that preset.
    manager.loadPreset (names[target]);

    // The list is shown afresh from the names just stepped through, so the drop-down shows the
    // preset that is now current even when files came or went since it was last opened.
    showPresets (names);
}

void PresetPanel::deleteCurrentPreset()
{
    const auto name = manager.currentPreset.toString();

    if (name.isNotEmpty())
    {
        const auto file = manager.presetFileFor (Service::PresetAction::remove, name);

        // currentPreset is cleared only when the file really was deleted; a refused name is
        // reported by presetFileFor.
        if (file != juce::File() && file.existsAsFile() && file.deleteFile())
            manager.currentPreset = juce::String();
    }

    loadPresetList();
}

//==============================================================================
void PresetPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetList)
        return;

    const auto id = presetList.getSelectedId();

    if (id == openPresetsFolderItemId)
    {
        // Restoring the current preset as the selection means the folder item never stays
        // selected.
        selectCurrentPreset();

        if (manager.presetFolder != juce::File() && revealFolder)
            revealFolder (manager.presetFolder);
    }
    else if (id >= 1 && id <= presetNames.size())
    {
        // This is reached only for ids 1 to presetNames.size(); 0, which means nothing is
        // selected, loads nothing.
        manager.loadPreset (presetNames[id - 1]);
    }
}

juce::String PresetPanel::presetNameFromFile (const juce::File& file) const
{
    const auto suffix = "." + manager.extension;
    auto base = file.getFileName();

    // The extension is matched regardless of case, so "Hall.FXB" becomes "Hall".
    if (base.endsWithIgnoreCase (suffix))
        base = base.dropLastCharacters (suffix.length());

    const auto folder = file.getParentDirectory();

    // A file in a sub-folder keeps its path, so <preset folder>/Live/Hall.fxb becomes "Live/Hall".
    // A file outside the folder keeps only its base name and is saved into the preset folder.
    if (manager.presetFolder != juce::File() && file.isAChildOf (manager.presetFolder) && folder != manager.presetFolder)
        return folder.getRelativePathFrom (manager.presetFolder) + "/" + base;

    return base;
}

void PresetPanel::RefreshingComboBox::showPopup()
{
    if (onBeforePopup)
        onBeforePopup();

    // The list is refreshed before the base class builds the popup from it.
    juce::ComboBox::showPopup();
}
} // namespace Gui
