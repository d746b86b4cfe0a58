/*
 * Builds the plug-in window from the processor's knob and button descriptors, with pictures from a
 * shared image manager. It listens to the parameter state's root tree. Each property change is
 * passed to the message thread through runOnMessageThread, where it updates the labels and the
 * enabled state, rebuilds the preset strip or opens an info window. showPictures runs again
 * whenever the manager delivers decoded pictures, and the knobs are rebound to PARAM children when
 * the tree is redirected or gains one.
 */
#include "editor/OVLEditor.h"

#include "EmbeddedAssets.h"
#include "editor/StatusLabels.h"
#include "link/DeviceTreeIdentifiers.h"
#include "link/MessageThread.h"
#include "presets/PresetPanel.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

namespace ids = QAW::DeviceTreeIds;

namespace
{
// Fixed rectangles in design pixels. The preset strip takes rows 0 to 38 and the panel rows 38 to
// 246, and both end at x 1140.
const juce::Rectangle<int> backgroundBounds { 0, 38, 1140, 208 };
const juce::Rectangle<int> presetPanelBounds { 80, 0, 1060, 38 };
const juce::Rectangle<int> menuButtonBounds { 15, 4, 42, 30 };
const juce::Rectangle<int> settingsWindowBounds { 100, 100, 400, 300 };
const juce::Rectangle<int> screenPictureBounds { 673, 77, 250, 130 };

// An address made only of spaces counts as none, so it disables the controls like an empty one.
bool hasVisibleCharacter (const juce::String& text)
{
    return text.containsNonWhitespaceChars();
}

void setButtonImages (juce::ImageButton& button, const juce::Image& normal, const juce::Image& down,
                      bool keepProportions)
{
    // The hover picture is the normal one, so hovering changes nothing. The down picture shows
    // while the button is pressed or toggled on. The pictures rescale with the button, and the
    // button is never resized to them.
    button.setImages (false, true, keepProportions,
                      normal, 1.0f, juce::Colours::transparentBlack,
                      normal, 1.0f, juce::Colours::transparentBlack,
                      down, 1.0f, juce::Colours::transparentBlack);
}
} // namespace

OVLEditor::OVLEditor (QAW::PluginProcessor& processorToUse, juce::AudioProcessorValueTreeState& parameterState)
    : apvts (parameterState),
      processor (processorToUse),
      menuIconImage (juce::ImageCache::getFromMemory (EmbeddedAssets::menuIcon, EmbeddedAssets::menuIconSize)),
      menuIconDownImage (juce::ImageCache::getFromMemory (EmbeddedAssets::menuIconDown, EmbeddedAssets::menuIconDownSize)),
      imageManager (std::make_shared<OVLImageManager>()),
      settingsWindow (std::make_unique<SettingsWindow>())
{
    // The panel shows nothing rather than the wrong edition until the right one is decoded.
    defaultBackground = imageManager->getDefaultBackground();
    // An empty placeholder, so that applyStyleBackground's null check passes and showPictures has
    // a picture to compare against.
    background = std::make_unique<QAW::BackgroundImage> (juce::Image());
    applyStyleBackground (isGreenStyle());

    // These point into the shared manager's slots, which the imageManager member keeps alive.
    // showPictures reads them on each call, so pictures decoded later still appear.
    knobFilmstripImage = imageManager->knobFilmstrip.get();
    bypassLitImage = imageManager->bypassButtonLit.get();
    bypassDarkImage = imageManager->bypassButtonDark.get();

    // Must run before createControls, which dereferences presetPanel.
    rebuildPresetPanel();

    // Through the SafePointer, an error reported after the editor is gone is dropped; the
    // destructor also clears this callback.
    processor.getPresetManager().onError = [safeThis = juce::Component::SafePointer<OVLEditor> (this)] (const juce::String& title, const juce::String& text)
    {
        if (safeThis != nullptr)
            safeThis->showInfo (title, text);
    };

    // Made before createControls, which adds it and gives it its pictures.
    menuButton = std::make_unique<juce::ImageButton> ("MenuButton");
    createControls();

    deviceSettings = std::make_unique<DeviceSettingsComponent> (apvts);
    plugInSettings = std::make_unique<PlugInSettingsComponent> (apvts);
    // Follows the root's address; valueTreeRedirected points it at a new tree.
    deviceIpValue.referTo (apvts.state.getPropertyAsValue (ids::DEVICE_IP, nullptr));

    screenPicture = std::make_unique<juce::ImageComponent>();
    addAndMakeVisible (*screenPicture);

    // Pictures still being decoded are put in place as they arrive.
    showPictures();
    imageManager->onPicturesArrived = [this] { showPictures(); };

    apvts.state.addListener (this);
    // Set through mouseDrag and mouseUp, which write MOUSE_DRAG in the tree.
    mouseDragValue.referTo (apvts.state.getPropertyAsValue (ids::MOUSE_DRAG, nullptr));

    menuButton->onClick = [this] { showMainMenu(); };

    // Enabled only with an address. A search in progress overrides this just below.
    setControlsEnabled (hasVisibleCharacter (apvts.state[ids::DEVICE_IP].toString()));

    searchingLabel = StatusLabels::makeSearchingLabel();
    addChildComponent (*searchingLabel);
    const auto searching = (bool) apvts.state[ids::DEVICE_FINDER_SEARCHING];
    searchingLabel->setVisible (searching);
    if (searching)
        setControlsEnabled (false);

    deviceIpLabel = StatusLabels::makeDeviceIpLabel();
    addAndMakeVisible (*deviceIpLabel);
    updateIpLabel();

    // Raised last, so the menu button stays above the panel and the controls.
    menuButton->toFront (false);
}

OVLEditor::~OVLEditor()
{
    // Later preset errors no longer reach this editor.
    processor.getPresetManager().onError = nullptr;
    apvts.state.removeListener (this);
    menuButton.reset();
    // The attachments refer to the sliders and buttons, so they go first.
    knobAttachments.clear();
    buttonAttachments.clear();
    knobs.clear();
    buttons.clear();
}

void OVLEditor::createControls()
{
    addAndMakeVisible (*presetPanel);
    addAndMakeVisible (*background);
    addAndMakeVisible (*menuButton);
    setButtonImages (*menuButton, menuIconImage, menuIconDownImage, false);

    // One knob per descriptor, in descriptor order. resized and bindKnobsTo rely on knob i
    // matching descriptor i.
    for (const auto* row : processor.knobDescriptors)
    {
        auto* knob = knobs.add (std::make_unique<QAW::SliderWithOverrideLED> (
            QAW::SliderWithOverrideLED::findKnobTree (apvts.state, row->parameterId)));

        // A missing parameter leaves the knob without an attachment, but it is still added, which
        // keeps the indices aligned.
        if (auto* parameter = apvts.getParameter (row->parameterId))
            knobAttachments.add (std::make_unique<juce::SliderParameterAttachment> (*parameter, knob->slider));

        // knobLookAndFeel outlives the knobs: the destructor clears them before the members are
        // destroyed.
        knob->slider.setLookAndFeel (&knobLookAndFeel);
        knob->slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        addAndMakeVisible (*knob);
    }

    for (const auto* row : processor.buttonDescriptors)
    {
        auto* button = buttons.add (std::make_unique<juce::ImageButton>());

        if (auto* parameter = apvts.getParameter (row->parameterId))
            buttonAttachments.add (std::make_unique<juce::ButtonParameterAttachment> (*parameter, *button));

        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }
}

void OVLEditor::showPictures()
{
    const auto pictureOf = [] (const juce::Image* place) { return place != nullptr ? *place : juce::Image(); };

    // Images compare by their shared pixel data, so a call that finds the same pictures changes
    // and repaints nothing.
    if (const auto filmstrip = pictureOf (knobFilmstripImage); filmstrip != knobLookAndFeel.getFilmstrip())
    {
        knobLookAndFeel.setFilmstrip (filmstrip);

        for (auto* knob : knobs)
            knob->repaint();
    }

    // Lit while the unit passes the reverb, dark while it is bypassed or being pressed.
    const auto lit = pictureOf (bypassLitImage), dark = pictureOf (bypassDarkImage);

    // Each button is updated only when one of its two pictures differs.
    for (auto* button : buttons)
        if (button->getNormalImage() != lit || button->getDownImage() != dark)
            setButtonImages (*button, lit, dark, true);

    // The front panel is chosen before the screen picture is made.
    if (const auto screen = pictureOf (imageManager->getScreenImage()); screenPicture != nullptr && screen != screenPicture->getImage())
        screenPicture->setImage (screen, juce::RectanglePlacement::centred);

    // While a newly chosen edition is being decoded, the panel shown before stays.
    if (const auto panel = pictureOf (shownBackground); panel.isValid() && panel != pictureOf (background->getImage()))
        background->setImage (panel);
}

void OVLEditor::rebuildPresetPanel()
{
    // A new strip would take the old one's open save dialog with it while the user types: it
    // is built once the dialog has closed, on a later turn of the loop than the dialog's own.
    if (presetPanel != nullptr && presetPanel->isSaveDialogOpen())
    {
        // Runs when the dialog closes and posts the rebuild, so it happens after the dialog's own
        // turn.
        presetPanel->onSaveDialogClosed = [safeThis = juce::Component::SafePointer<OVLEditor> (this)]
        {
            juce::MessageManager::callAsync ([safeThis]
                                             {
                                                 if (safeThis != nullptr)
                                                     safeThis->rebuildPresetPanel();
                                             });
        };
        return;
    }

    // The new strip exists before the old one is destroyed; destroying the old one takes it out of
    // this component.
    auto fresh = std::make_unique<Gui::PresetPanel> (processor.getPresetManager());
    std::swap (presetPanel, fresh);
    fresh.reset();

    if (background != nullptr)
    {
        addAndMakeVisible (*presetPanel);
        presetPanel->setBounds (presetPanelBounds);
    }
}

//==============================================================================
void OVLEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void OVLEditor::resized()
{
    background->setBounds (backgroundBounds);
    presetPanel->setBounds (presetPanelBounds);
    menuButton->setBounds (menuButtonBounds);

    // Limited by both counts. Each control takes its descriptor's rectangle in design pixels.
    for (int i = 0; i < knobs.size() && i < processor.knobDescriptors.size(); ++i)
    {
        const auto* row = processor.knobDescriptors[i];
        knobs[i]->setBounds (row->x, row->y, row->width, row->height);
    }

    for (int i = 0; i < buttons.size() && i < processor.buttonDescriptors.size(); ++i)
    {
        const auto* row = processor.buttonDescriptors[i];
        buttons[i]->setBounds (row->x, row->y, row->width, row->height);
    }

    settingsWindow->setBounds (settingsWindowBounds);
    screenPicture->setBounds (screenPictureBounds);

    if (deviceIpLabel != nullptr)
        deviceIpLabel->setBounds (StatusLabels::deviceIpBounds);

    if (searchingLabel != nullptr)
        searchingLabel->setBounds (StatusLabels::searchingBounds);
}

void OVLEditor::mouseDrag (const juce::MouseEvent&)
{
    // Writes true to MOUSE_DRAG in the tree on each drag event that reaches the editor; mouseUp
    // writes false.
    mouseDragValue = true;
}

void OVLEditor::mouseUp (const juce::MouseEvent&)
{
    mouseDragValue = false;
}

//==============================================================================
void OVLEditor::setControlsEnabled (bool enabled)
{
    // Knobs and the screen fade to half opacity. Buttons, the preset strip and the panel are only
    // disabled.
    const auto alpha = enabled ? 1.0f : 0.5f;

    for (auto* knob : knobs)
    {
        knob->setAlpha (alpha);
        knob->setEnabled (enabled);
    }

    for (auto* button : buttons)
        button->setEnabled (enabled);

    presetPanel->setEnabled (enabled);
    screenPicture->setEnabled (enabled);
    screenPicture->setAlpha (alpha);
    background->setEnabled (enabled);
}

void OVLEditor::updateIpLabel()
{
    if (deviceIpLabel == nullptr)
        return;

    // The text depends only on the searching flag and the address.
    deviceIpLabel->setText (StatusLabels::deviceIpText ((bool) apvts.state[ids::DEVICE_FINDER_SEARCHING],
                                                        apvts.state[ids::DEVICE_IP].toString()),
                            juce::dontSendNotification);
}

bool OVLEditor::isGreenStyle() const
{
    // Values above 0.5 mean green; without the parameter, green is assumed.
    if (const auto* value = apvts.getRawParameterValue (QAW::ParameterIds::deviceStyleGreen))
        return value->load() > 0.5f;

    return true;
}

void OVLEditor::applyStyleBackground (bool green)
{
    if (background == nullptr)
        return;

    shownBackground = imageManager->getBackground (green);
    showPictures();
}

void OVLEditor::showInfo (const juce::String& title, const juce::String& text)
{
    // The window is held only through a SafePointer, which becomes null once the window is
    // deleted, so the next message can open a new one.
    if (infoWindow != nullptr)
        return;

    infoWindow = new InfoWindow (title, text, "OK", {}, nullptr);
}

//==============================================================================
void OVLEditor::runOnMessageThread (std::function<void (OVLEditor&)> reaction)
{
    // The getter yields null once the editor is deleted, so runNowOrPost can drop the reaction.
    QAW::MessageThread::runNowOrPost ([safeThis = juce::Component::SafePointer<OVLEditor> (this)] { return safeThis.getComponent(); },
                                      std::move (reaction));
}

void OVLEditor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Values are read from the root: a same-named property of a child (an entry of the device
    // list) counts as a change of the root's.
    const auto& root = apvts.state;

    // This may run on any thread. Each reaction captures copies, and values are read from the root
    // before posting.
    if (property == ids::DEVICE_IP || property == ids::DEVICE_FINDER_SEARCHING)
        runOnMessageThread ([property] (OVLEditor& editor) { editor.onDeviceStateChanged (property); });

    if (property == ids::UDP_CONNECTED)
    {
        const auto reason = root[ids::UDP_CONNECTION_REASON].toString();

        // Only losses whose reason mentions a heartbeat, in any case, are shown. A reason of
        // "Heartbeat timeout" gives "Heartbeat timeout.\nReconnecting...".
        if (! (bool) root[ids::UDP_CONNECTED] && reason.containsIgnoreCase ("heartbeat"))
            runOnMessageThread ([reason] (OVLEditor& editor) { editor.showInfo ("Connection lost", reason + ".\nReconnecting..."); });
    }

    if (property == ids::ARBITRATION_REASON)
    {
        const auto text = root[ids::ARBITRATION_REASON].toString();

        // An empty reason clears the refusal and shows nothing.
        if (text.isNotEmpty())
            runOnMessageThread ([text] (OVLEditor& editor) { editor.showInfo ("Device unavailable", text); });
    }
}

void OVLEditor::onDeviceStateChanged (const juce::Identifier& property)
{
    // A cleared address (empty or spaces only) rebuilds the preset strip.
    if (property == ids::DEVICE_IP && ! hasVisibleCharacter (apvts.state[ids::DEVICE_IP].toString()))
        rebuildPresetPanel();

    showDeviceState();
}

void OVLEditor::showDeviceState()
{
    const auto searching = (bool) apvts.state[ids::DEVICE_FINDER_SEARCHING];
    const auto hasAddress = hasVisibleCharacter (apvts.state[ids::DEVICE_IP].toString());

    searchingLabel->setVisible (searching);
    // A search disables the controls even when an address is known.
    setControlsEnabled (hasAddress && ! searching);
    updateIpLabel();
}

void OVLEditor::valueTreeRedirected (juce::ValueTree& newTree)
{
    // The old Value still refers to the old tree, so it must be pointed at the new one.
    deviceIpValue.referTo (newTree.getPropertyAsValue (ids::DEVICE_IP, nullptr));

    // The override flags are recorded in the PARAM children of the new tree from now on.
    bindKnobsTo (newTree);
    // The labels and the enabled state are refreshed from the new tree's values.
    showDeviceState();
}

void OVLEditor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // A tree without a knob's PARAM child gets one from the parameter state, which hears of the
    // new tree after this editor does (newer listeners first): the knob follows it once it exists.
    if (parent == apvts.state && child.hasType (QAW::SliderWithOverrideLED::knobTreeType))
        bindKnobsTo (parent);
}

void OVLEditor::bindKnobsTo (const juce::ValueTree& deviceTree)
{
    for (int i = 0; i < knobs.size() && i < processor.knobDescriptors.size(); ++i)
    {
        auto knobTree = QAW::SliderWithOverrideLED::findKnobTree (deviceTree, processor.knobDescriptors[i]->parameterId);

        // A knob already bound to that tree is left alone.
        if (! knobs[i]->isBoundTo (knobTree))
            knobs[i]->bindTo (std::move (knobTree));
    }
}
