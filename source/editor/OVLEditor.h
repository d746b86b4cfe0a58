#pragma once

#include "editor/ImageManager.h"
#include "editor/InfoWindow.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/SettingsPages.h"
#include "editor/SettingsWindow.h"
#include "editor/SliderWithOverrideLED.h"
#include "editor/SystemFontList.h"
#include "editor/BackgroundImage.h"
#include "presets/PresetPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace QAW
{
class PluginProcessor;
}


/** The content of the plug-in window, always laid out at its design size of 1140 x 246: the
    unit's front panel in its colour edition, the six knobs with their lamps, the Bypass button,
    the menu button, the unit's screen, the address label and the searching label.

    It follows the device tree: the labels and the enabled state of the controls show whether a
    unit is being searched for or in use; losses of the data stream and refusals by another
    instance are told in an info window. The device menu (DeviceMenu.cpp) is part of this class.

    Message thread only; tree changes from other threads are posted there, and every posted or
    asynchronous reaction does nothing once the editor is gone.

    The first base waits until the system's font list is built: everything else here (labels,
    menus, the preset strip, info windows) draws text. */
class OVLEditor final : private WaitForSystemFontList,
                        public juce::Component,
                        private juce::ValueTree::Listener
{
public:
    static constexpr int designWidth = 1140;
    static constexpr int designHeight = 246;

    /** Menu item ids; the units found on the network follow from firstDeviceItemId upward. */
    enum MenuItemId
    {
        showIpItemId = 1,
        websiteItemId = 2,
        updatesItemId = 3,
        aboutItemId = 5,
        setIpItemId = 6,
        firstDeviceItemId = 7,
        rescanItemId = 100,
        switchStyleItemId = 101,
        identifyItemId = 102
    };

    /** So many units fit into "Change Device" before an item id would meet the fixed ids. */
    static constexpr int maxListedDevices = rescanItemId - firstDeviceItemId;

    static constexpr const char* versionText = "2.2.0";

    OVLEditor (QAW::PluginProcessor& processor, juce::AudioProcessorValueTreeState& apvts);
    ~OVLEditor() override;

    /** One info window at a time: a message that comes while the last one is open is dropped. */
    void showInfo (const juce::String& title, const juce::String& text);

    /** Enables or dims the controls that need a unit. */
    void setControlsEnabled (bool enabled);

    /** The address label: empty while searching, the address, or an em dash without one. */
    void updateIpLabel();

    bool isGreenStyle() const;

    /** Shows the front panel of the edition once it is decoded; until then the panel shown
        before stays. */
    void applyStyleBackground (bool green);

    /** Builds the main menu from the device tree of this moment; item 7 + i is listed unit i. */
    juce::PopupMenu buildMainMenu();

    /** The action of a menu item; 0 or an id that names nothing does nothing. */
    void handleMenuResult (int id);

    /** Runs proceed at once, or after the user agreed to give up the settings of a unit that is
        held but not on the network; a refusal or a closed editor means it never runs. */
    void switchDeviceWithGuard (const juce::String& targetSerial, std::function<void()> proceed);

    /** Checks a hand-typed address and, when it is new, switches to it. */
    void validateEnteredIp (const juce::String& text);

    /** Opens a web page; replaceable so tests start no browser. */
    std::function<void (const juce::URL&)> openInBrowser = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    /** Where a parent can find the children, e.g. for a snapshot or a test. */
    const juce::OwnedArray<QAW::SliderWithOverrideLED>& getKnobs() const noexcept { return knobs; }
    const juce::OwnedArray<juce::ImageButton>& getButtons() const noexcept { return buttons; }
    juce::Label& getSearchingLabel() const noexcept { return *searchingLabel; }
    juce::Label& getDeviceIpLabel() const noexcept { return *deviceIpLabel; }
    juce::ImageComponent& getScreenPicture() const noexcept { return *screenPicture; }
    QAW::BackgroundImage& getBackground() const noexcept { return *background; }
    juce::ImageButton& getMenuButton() const noexcept { return *menuButton; }
    Gui::PresetPanel* getPresetPanel() const noexcept { return presetPanel.get(); }
    const juce::Image* getShownBackground() const noexcept { return shownBackground; }
    InfoWindow* getInfoWindow() const noexcept { return infoWindow.getComponent(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& newTree) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

    /** Runs the reaction now on the message thread, or posts it there; a posted reaction is
        dropped when the editor has gone meanwhile. */
    void runOnMessageThread (std::function<void (OVLEditor&)> reaction);

    void onDeviceStateChanged (const juce::Identifier& property);
    void showDeviceState();
    void createControls();

    /** Puts every picture that has been decoded by now in its place. */
    void showPictures();
    void rebuildPresetPanel();
    void bindKnobsTo (const juce::ValueTree& deviceTree);
    void showMainMenu();
    void showSetIpDialog();
    void showIdentifyDialog();
    void connectTo (const juce::String& address, const juce::String& serial);
    juce::String currentAddress() const;

    struct DeviceListEntry
    {
        juce::String address, serial;
    };

    juce::AudioProcessorValueTreeState& apvts;
    QAW::PluginProcessor& processor;

    juce::Image* defaultBackground = nullptr;
    juce::Image* bypassLitImage = nullptr;
    juce::Image* bypassDarkImage = nullptr;
    juce::Image* knobFilmstripImage = nullptr;
    juce::Image menuIconImage;
    juce::Image menuIconDownImage;
    std::shared_ptr<OVLImageManager> imageManager;
    const juce::Image* shownBackground = nullptr;

    juce::Value deviceIpValue;
    juce::Value mouseDragValue;
    LookAndFeelSlider knobLookAndFeel;

    std::unique_ptr<QAW::BackgroundImage> background;
    std::unique_ptr<Gui::PresetPanel> presetPanel;
    std::unique_ptr<juce::ImageButton> menuButton;
    std::unique_ptr<SettingsWindow> settingsWindow;
    juce::Component::SafePointer<InfoWindow> infoWindow;
    std::unique_ptr<DeviceSettingsComponent> deviceSettings;
    std::unique_ptr<PlugInSettingsComponent> plugInSettings;
    juce::OwnedArray<QAW::SliderWithOverrideLED> knobs;
    juce::OwnedArray<juce::SliderParameterAttachment> knobAttachments;
    juce::OwnedArray<juce::ImageButton> buttons;
    juce::OwnedArray<juce::ButtonParameterAttachment> buttonAttachments;
    std::unique_ptr<juce::ImageComponent> screenPicture;
    std::unique_ptr<juce::Label> searchingLabel;
    std::unique_ptr<juce::Label> deviceIpLabel;
    std::vector<DeviceListEntry> deviceListSnapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVLEditor)
};
