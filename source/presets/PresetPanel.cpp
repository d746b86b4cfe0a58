#include "presets/PresetPanel.h"

namespace Gui
{
namespace
{
constexpr int outerMargin = 4;
constexpr int controlMargin = 4;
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
    presetList.clear (juce::dontSendNotification);
    presetNames = names;

    auto& root = *presetList.getRootMenu();
    buildPresetMenu (root, {});
    root.addSeparator();
    root.addItem (openPresetsFolderItemId, "Open Presets Folder...");

    selectCurrentPreset();
}

void PresetPanel::buildPresetMenu (juce::PopupMenu& menu, const juce::String& prefix)
{
    juce::StringArray foldersOnThisLevel;

    for (const auto& name : presetNames)
    {
        if (! name.startsWith (prefix))
            continue;

        const auto rest = name.substring (prefix.length());

        if (! rest.containsChar ('/'))
            continue;

        const auto folder = rest.upToFirstOccurrenceOf ("/", false, false);

        if (foldersOnThisLevel.contains (folder))
            continue;

        foldersOnThisLevel.add (folder);
        juce::PopupMenu subMenu;
        buildPresetMenu (subMenu, prefix + folder + "/");
        menu.addSubMenu (folder, subMenu);
    }

    for (int index = 0; index < presetNames.size(); ++index)
    {
        const auto& name = presetNames[index];

        if (name.startsWith (prefix) && ! name.substring (prefix.length()).containsChar ('/'))
            menu.addItem (index + 1, name.substring (prefix.length()));
    }
}

void PresetPanel::selectCurrentPreset()
{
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
    fileChooser = std::make_unique<juce::FileChooser> ("Please enter the name of the preset to save",
                                                       manager.presetFolder,
                                                       "*." + manager.extension,
                                                       true, false, nullptr);

    juce::Component::SafePointer<PresetPanel> strip (this);
    saveDialogOpen = true;
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode,
                              [strip] (const juce::FileChooser& chooser)
                              {
                                  if (strip == nullptr)
                                      return;

                                  strip->saveDialogOpen = false;
                                  strip->saveChosenFile (chooser.getResult());

                                  if (strip != nullptr && strip->onSaveDialogClosed)
                                      strip->onSaveDialogClosed();
                              });
}

void PresetPanel::saveChosenFile (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;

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
    auto target = current + direction;

    // Both ends wrap; a current preset that is not on disk steps to the first or the last.
    if (target < 0)
        target = names.size() - 1;
    else if (target >= names.size())
        target = 0;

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
        selectCurrentPreset();

        if (manager.presetFolder != juce::File() && revealFolder)
            revealFolder (manager.presetFolder);
    }
    else if (id >= 1 && id <= presetNames.size())
    {
        manager.loadPreset (presetNames[id - 1]);
    }
}

juce::String PresetPanel::presetNameFromFile (const juce::File& file) const
{
    const auto suffix = "." + manager.extension;
    auto base = file.getFileName();

    if (base.endsWithIgnoreCase (suffix))
        base = base.dropLastCharacters (suffix.length());

    const auto folder = file.getParentDirectory();

    if (manager.presetFolder != juce::File() && file.isAChildOf (manager.presetFolder) && folder != manager.presetFolder)
        return folder.getRelativePathFrom (manager.presetFolder) + "/" + base;

    return base;
}

void PresetPanel::RefreshingComboBox::showPopup()
{
    if (onBeforePopup)
        onBeforePopup();

    juce::ComboBox::showPopup();
}
} // namespace Gui
