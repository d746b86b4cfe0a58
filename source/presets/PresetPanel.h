#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetManager.h"

#include <functional>
#include <memory>

namespace Gui
{
/** The preset strip along the top of the window: Save, "<", the list of presets in sub-menus
    by folder, ">" and Delete. All work goes through the processor's preset manager; the strip
    keeps no list between uses beyond what its drop-down shows.

    Owned by the editor, which only sets its bounds. Message thread only.
*/
class PresetPanel final : public juce::Component,
                          private juce::Button::Listener,
                          private juce::ComboBox::Listener
{
public:
    static constexpr int openPresetsFolderItemId = 1000000;

    explicit PresetPanel (Service::PresetManager& manager);
    ~PresetPanel() override;

    /** Rebuilds the drop-down from the preset folder and selects the current preset. */
    void loadPresetList();

    /** Fills one level of the drop-down: first a sub-menu per folder, then the presets. */
    void buildPresetMenu (juce::PopupMenu& menu, const juce::String& prefix);

    /** Shows the current preset in the drop-down, without loading anything. */
    void selectCurrentPreset();

    /** The preset name for a file chosen in the save dialog: its path below the preset folder,
        or its bare name at the top when chosen elsewhere. Only a trailing ".fxb" (any case)
        is taken off, so "Hall.v2" stays "Hall.v2". */
    [[nodiscard]] juce::String presetNameFromFile (const juce::File& file) const;

    /** Where the save dialog's answer lands; an empty path means the dialog was cancelled. */
    void saveChosenFile (const juce::File& chosen);

    /** True from a press of Save until its dialog has closed. */
    [[nodiscard]] bool isSaveDialogOpen() const noexcept { return saveDialogOpen; }

    /** Called once the save dialog has closed and its answer is dealt with, from inside the
        dialog's own completion: whoever wants to take the strip away then must do it later. */
    std::function<void()> onSaveDialogClosed;

    /** Shows a folder to the user; replaceable so tests open no file manager. */
    std::function<void (const juce::File&)> revealFolder = [] (const juce::File& folder) { folder.revealToUser(); };

    void resized() override;

private:
    class RefreshingComboBox final : public juce::ComboBox
    {
    public:
        ~RefreshingComboBox() override = default;
        void showPopup() override;

        std::function<void()> onBeforePopup;
    };

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    void showPresets (const juce::StringArray& names);
    void launchSaveDialog();
    void step (int direction);
    void deleteCurrentPreset();

    Service::PresetManager& manager;
    juce::TextButton saveButton, deleteButton, previousButton, nextButton;
    RefreshingComboBox presetList;
    juce::StringArray presetNames;
    std::unique_ptr<juce::FileChooser> fileChooser;
    bool saveDialogOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};
} // namespace Gui
