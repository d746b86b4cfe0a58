/*
 * Tests of the editor window's layout and of how it follows the processor's state tree, presets
 * and decoded pictures. Each case writes properties into tree() or the style parameter and then
 * reads the window's components, info windows or shown images directly. Windows that open later
 * are waited for by pumping the message loop. The picture tests rely on the DecodedPictures store
 * that all editors share. They wait until an editor shows every picture, then compare pixel-data
 * pointers, so a shared copy is told apart from an equal one decoded again.
 */
#include "editor/WindowFixture.h"

#include "editor/DecodedPictures.h"
#include "processor/ParameterIds.h"
#include "support/DecodedPicturesReady.h"
#include "support/PicturesShown.h"

#include <thread>

using namespace QAW::DeviceTreeIds;
using WindowTests::EditorFixture;
using WindowTests::findWindow;
using WindowTests::infoText;

namespace
{
// The address label shows this dash when no usable address is set.
const juce::String emDash = juce::String::charToString ((juce::juce_wchar) 0x2014);

// Records an override flag as a MANUAL_OVERRIDE child under the knob's tree, carrying the flag in
// a property of the same name.
void addOverrideFlag (juce::ValueTree knob, bool flag)
{
    juce::ValueTree child { MANUAL_OVERRIDE };
    child.setProperty (MANUAL_OVERRIDE, flag, nullptr);
    knob.appendChild (child, nullptr);
}
} // namespace

using EditorWindow = EditorFixture;

TEST_F (EditorWindow, PlacesEveryPartAtItsDesignPosition)
{
    struct Case { const char* what; juce::Component* component; juce::Rectangle<int> bounds; };
    // Rectangles are in the design space of the 1140-wide window, and every part must be a direct
    // child of the editor.
    const Case cases[] = {
        { "front panel", &editor->getBackground(), { 0, 38, 1140, 208 } },
        { "preset strip", editor->getPresetPanel(), { 80, 0, 1060, 38 } },
        { "menu button", &editor->getMenuButton(), { 15, 4, 42, 30 } },
        { "screen", &editor->getScreenPicture(), { 673, 77, 250, 130 } },
        { "address label", &editor->getDeviceIpLabel(), { 673, 44, 250, 26 } },
        { "searching label", &editor->getSearchingLabel(), { 0, 38, 1140, 80 } },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.component, nullptr) << c.what;
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.what;
        EXPECT_EQ (c.component->getParentComponent(), editor.get()) << c.what;
    }

    // Knobs follow the processor's descriptor table one for one, in the same order, each at its
    // descriptor's rectangle.
    ASSERT_EQ (editor->getKnobs().size(), processor.knobDescriptors.size());
    ASSERT_EQ (editor->getKnobs().size(), 6);
    for (int i = 0; i < editor->getKnobs().size(); ++i)
    {
        const auto* row = processor.knobDescriptors[i];
        EXPECT_EQ (editor->getKnobs()[i]->getBounds(), juce::Rectangle<int> (row->x, row->y, row->width, row->height)) << row->name;
        EXPECT_EQ (editor->getKnobs()[i]->slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    }

    ASSERT_EQ (editor->getButtons().size(), 1);
    const auto* bypass = processor.buttonDescriptors[0];
    EXPECT_EQ (editor->getButtons()[0]->getBounds(), juce::Rectangle<int> (bypass->x, bypass->y, bypass->width, bypass->height));

    // The last child is painted last and hit first, so the menu button stays clickable over the
    // front panel.
    EXPECT_EQ (editor->getChildren().getLast(), &editor->getMenuButton()) << "the menu button lies on top";
}

TEST_F (EditorWindow, LabelsLetClicksThroughToTheKnobsBelow)
{
    // Both labels are laid over knobs, so neither may take clicks for itself or for its children.
    for (auto* label : { &editor->getSearchingLabel(), &editor->getDeviceIpLabel() })
    {
        bool self = true, children = true;
        label->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << label->getName();
    }

    // getComponentAt skips a component that is not visible, so the editor is shown before the hit
    // test at the knob's centre, which must reach the slider.
    editor->setVisible (true);
    const auto& knob = *editor->getKnobs()[0];
    EXPECT_EQ (editor->getComponentAt (knob.getBounds().getCentre()), &knob.slider);
}

TEST_F (EditorWindow, FollowsSearchAndAddressInLabelsAndControls)
{
    // Applied in order from the tree a processor starts with; each row is the state afterwards.
    struct Case { bool searching; juce::String address; bool labelVisible; juce::String ipText; bool enabled; };
    // The rows run as one sequence, each starting from the state the previous row left. An address
    // of only spaces counts as none, so the label shows the dash and controls are disabled. An
    // address with a leading space is shown unchanged and enables the controls. While searching,
    // the label's text is empty and the searching notice shows.
    const Case cases[] = {
        { true,  "10.0.0.5",   true,  "",           false },
        { false, "10.0.0.5",   false, "10.0.0.5",   true },
        { false, "   ",        false, emDash,       false },
        { false, " 10.0.0.6",  false, " 10.0.0.6",  true },
        { true,  " 10.0.0.6",  true,  "",           false },
        { true,  "",           true,  "",           false },
        { false, "",           false, emDash,       false },
    };

    for (const auto& c : cases)
    {
        tree().setProperty (DEVICE_IP, c.address, nullptr);
        tree().setProperty (DEVICE_FINDER_SEARCHING, c.searching, nullptr);

        const auto context = "searching " + juce::String ((int) c.searching) + ", address '" + c.address + "'";
        EXPECT_EQ (editor->getSearchingLabel().isVisible(), c.labelVisible) << context;
        EXPECT_EQ (editor->getDeviceIpLabel().getText(), c.ipText) << context;

        // Disabled knobs and the screen picture are drawn at half opacity; the bypass button is
        // disabled but keeps full opacity, and the menu button is enabled in every row.
        const auto alpha = c.enabled ? 1.0f : 0.5f;
        for (auto* knob : editor->getKnobs())
        {
            EXPECT_EQ (knob->isEnabled(), c.enabled) << context;
            EXPECT_NEAR (knob->getAlpha(), alpha, 0.01) << context;
        }

        EXPECT_EQ (editor->getButtons()[0]->isEnabled(), c.enabled) << context;
        EXPECT_EQ (editor->getButtons()[0]->getAlpha(), 1.0f) << context << ": the button is never dimmed";
        EXPECT_EQ (editor->getPresetPanel()->isEnabled(), c.enabled) << context;
        EXPECT_NEAR (editor->getScreenPicture().getAlpha(), alpha, 0.01) << context;
        EXPECT_EQ (editor->getBackground().isEnabled(), c.enabled) << context;
        EXPECT_TRUE (editor->getMenuButton().isEnabled()) << context;
    }
}

TEST_F (EditorWindow, StartsFromTheTreeItIsOpenedOn)
{
    struct Case { bool searching; juce::String address; bool labelVisible; juce::String ipText; bool enabled; };
    const Case cases[] = {
        { false, "",          false, emDash,      false },
        { false, "10.0.0.5",  false, "10.0.0.5",  true },
        { true,  "10.0.0.5",  true,  "",          false },
    };

    for (const auto& c : cases)
    {
        // The editor is destroyed before the tree changes, so the new editor must read the state
        // when it is built rather than react to a change.
        editor.reset();
        tree().setProperty (DEVICE_IP, c.address, nullptr);
        tree().setProperty (DEVICE_FINDER_SEARCHING, c.searching, nullptr);
        openEditor();

        EXPECT_EQ (editor->getSearchingLabel().isVisible(), c.labelVisible) << c.address;
        EXPECT_EQ (editor->getDeviceIpLabel().getText(), c.ipText) << c.address;
        EXPECT_EQ (editor->getKnobs()[0]->isEnabled(), c.enabled) << c.address;
    }
}

TEST_F (EditorWindow, BuildsANewPresetStripOnlyWhenTheAddressIsLetGo)
{
    tree().setProperty (DEVICE_IP, "10.0.0.5", nullptr);

    struct Case { juce::Identifier property; juce::var value; bool rebuilt; };
    // The preset strip is rebuilt only when the address turns empty or blank. Changing the search
    // flag or moving between two addresses keeps the same strip, and any rebuilt strip takes the
    // same place and stays visible.
    const Case cases[] = {
        { DEVICE_FINDER_SEARCHING, true,        false },
        { DEVICE_FINDER_SEARCHING, false,       false },
        { DEVICE_IP,               "10.0.0.6",  false },
        { DEVICE_IP,               "",          true },
        { DEVICE_IP,               "10.0.0.5",  false },
        { DEVICE_IP,               "  ",        true },
    };

    for (const auto& c : cases)
    {
        const juce::Component::SafePointer<juce::Component> before (editor->getPresetPanel());
        tree().setProperty (c.property, c.value, nullptr);

        // The SafePointer goes null when the old strip is deleted, which is how a rebuild is
        // detected.
        EXPECT_EQ (before == nullptr, c.rebuilt) << c.property.toString() << " = '" << c.value.toString() << "'";
        ASSERT_NE (editor->getPresetPanel(), nullptr);
        EXPECT_EQ (editor->getPresetPanel()->getBounds(), juce::Rectangle<int> (80, 0, 1060, 38));
        EXPECT_TRUE (editor->getPresetPanel()->isVisible());
    }
}

TEST_F (EditorWindow, TellsOfALostStreamAndOfAnotherInstanceHoldingTheUnit)
{
    struct Case { juce::Identifier property; juce::var value; juce::String reason; juce::String title; juce::String text; };
    // The two heartbeat reasons open Connection lost showing the reason and Reconnecting. A
    // stopped receiver or a reconnection opens nothing. A non-empty arbitration reason opens
    // Device unavailable with the reason shown exactly, spaces kept.
    const Case cases[] = {
        { UDP_CONNECTED,      false, "Heartbeat timeout", "Connection lost", "Heartbeat timeout.\nReconnecting..." },
        { UDP_CONNECTED,      false, "missed HEARTBEAT",  "Connection lost", "missed HEARTBEAT.\nReconnecting..." },
        { UDP_CONNECTED,      false, "Receiver stopped",  "",                "" },
        { UDP_CONNECTED,      true,  "Heartbeat timeout", "",                "" },
        { ARBITRATION_REASON, "",    "",                  "",                "" },
        { ARBITRATION_REASON, " In use by another window ", "", "Device unavailable", " In use by another window " },
    };

    for (const auto& c : cases)
    {
        // A status change: the reason comes first, then the flag, as the receiver writes them.
        tree().setProperty (UDP_CONNECTED, ! (bool) c.value, nullptr);
        tree().setProperty (ARBITRATION_REASON, "x", nullptr);
        WindowTests::closeAllWindows();

        tree().setProperty (UDP_CONNECTION_REASON, c.reason, nullptr);
        tree().setProperty (c.property, c.value, nullptr);

        auto* window = editor->getInfoWindow();
        EXPECT_EQ (window != nullptr, c.title.isNotEmpty()) << c.reason;
        if (window != nullptr)
        {
            EXPECT_EQ (window->getName(), c.title);
            EXPECT_EQ (infoText (window), c.text);
        }
    }
}

TEST_F (EditorWindow, DropsAMessageWhileItsLastInfoWindowIsOpen)
{
    // While an info window is open a new message is dropped rather than replacing it. Closing
    // finishes on the message loop, so the test waits for getInfoWindow to become null before the
    // next message can show.
    tree().setProperty (ARBITRATION_REASON, "first", nullptr);
    auto* first = editor->getInfoWindow();
    ASSERT_NE (first, nullptr);

    tree().setProperty (ARBITRATION_REASON, "second", nullptr);
    EXPECT_EQ (editor->getInfoWindow(), first);
    EXPECT_EQ (infoText (first), "first");

    first->closeButtonPressed();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return editor->getInfoWindow() == nullptr; }));

    tree().setProperty (ARBITRATION_REASON, "third", nullptr);
    ASSERT_NE (editor->getInfoWindow(), nullptr);
    EXPECT_EQ (infoText (editor->getInfoWindow()), "third");
}

TEST_F (EditorWindow, ReactsToChangesFromAnotherThreadOnlyWhileItExists)
{
    struct Case { const char* what; bool closeFirst; };
    // The writes come from a plain thread, so the editor's reaction arrives later on the message
    // thread. When the editor is destroyed before that runs, no Connection lost window may appear.
    const Case cases[] = { { "editor open", false }, { "editor closed before the reaction runs", true } };

    for (const auto& c : cases)
    {
        if (editor == nullptr)
            openEditor();
        WindowTests::closeAllWindows();

        std::thread writer ([this]
                            {
                                tree().setProperty (UDP_CONNECTION_REASON, "Heartbeat timeout", nullptr);
                                tree().setProperty (UDP_CONNECTED, false, nullptr);
                                tree().setProperty (DEVICE_IP, "", nullptr);
                            });
        writer.join();

        if (c.closeFirst)
            editor.reset();

        if (c.closeFirst)
            TestSupport::pumpFor (50);
        else
            TestSupport::pumpUntil ([] { return findWindow ("Connection lost") != nullptr; });

        EXPECT_EQ (findWindow ("Connection lost") != nullptr, ! c.closeFirst) << c.what;
        WindowTests::closeAllWindows();
        // Restores a connected state with an address, so the next case starts from the same tree.
        tree().setProperty (UDP_CONNECTED, true, nullptr);
        tree().setProperty (DEVICE_IP, "10.0.0.5", nullptr);
    }
}

TEST_F (EditorWindow, KeepsAddressAndLampsAcrossAPresetLoad)
{
    tree().setProperty (DEVICE_IP, "10.0.0.5", nullptr);
    tree().setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
    const auto parameterId = processor.knobDescriptors[0]->parameterId;
    auto& presets = processor.getPresetManager();
    ASSERT_TRUE (presets.savePreset ("Hall"));

    // Loading a preset replaces the knob's tree; the knob's lamp must follow the new tree, and the
    // address and enabled state must survive the load.
    const auto oldParam = QAW::SliderWithOverrideLED::findKnobTree (tree(), parameterId);
    ASSERT_TRUE (presets.loadPreset ("Hall"));
    const auto newParam = QAW::SliderWithOverrideLED::findKnobTree (tree(), parameterId);
    ASSERT_NE (newParam, oldParam) << "a load replaces the tree";

    // The unit records its override flags in the new tree from now on.
    auto& knob = *editor->getKnobs()[0];
    addOverrideFlag (newParam, true);
    EXPECT_TRUE (knob.getLed().isVisible()) << "the lamp follows the new tree";
    EXPECT_EQ (editor->getDeviceIpLabel().getText(), "10.0.0.5");
    EXPECT_TRUE (knob.isEnabled());

    // The menu's address is the new tree's: typing it again changes nothing.
    tree().setProperty (DEVICE_IP, "10.0.0.9", nullptr);
    editor->validateEnteredIp ("10.0.0.9");
    TestSupport::pumpFor (20);
    EXPECT_EQ (findWindow ("Invalid IP"), nullptr);
    EXPECT_EQ (editor->getDeviceIpLabel().getText(), "10.0.0.9");
}

TEST_F (EditorWindow, ShowsWhyAPresetCouldNotBeUsedOnlyWhileItIsOpen)
{
    // A preset name that reaches outside the preset folder is refused. The reason appears in an
    // info window while the editor is open, and no window appears once the editor is closed.
    auto& presets = processor.getPresetManager();
    EXPECT_FALSE (presets.loadPreset ("../outside"));
    ASSERT_NE (editor->getInfoWindow(), nullptr);
    EXPECT_TRUE (infoText (editor->getInfoWindow()).isNotEmpty());
    WindowTests::closeAllWindows();

    editor.reset();
    EXPECT_FALSE (presets.loadPreset ("../outside"));
    TestSupport::pumpFor (10);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0) << "no window once the editor is closed";
}

TEST_F (EditorWindow, ShowsTheFrontPanelOfTheStyleItOpensWithAndNeverTheOtherOne)
{
    auto* style = processor.apvts.getParameter (QAW::ParameterIds::deviceStyleGreen);
    ASSERT_NE (style, nullptr);
    const auto pictures = DecodedPictures::get();

    // Each edition is opened fresh; before decoding finishes the background image may be null, but
    // it is never the other edition's panel.
    for (const bool green : { false, true })
    {
        editor.reset();
        style->setValueNotifyingHost (green ? 1.0f : 0.0f);
        openEditor();
        EXPECT_EQ (editor->isGreenStyle(), green);
        const auto panel = green ? DecodedPictures::Picture::frontPanelGreen : DecodedPictures::Picture::frontPanelBlue;

        // While its panel is being decoded the window shows none rather than the other edition.
        const auto* shown = editor->getBackground().getImage();
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (shown->isNull() || *shown == pictures->find (panel)) << "green " << green;

        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return TestSupport::showsAllPictures (*editor); }, 30000));
        EXPECT_EQ (editor->getBackground().getImage()->getPixelData(), pictures->find (panel).getPixelData());
        EXPECT_EQ (editor->getShownBackground()->getPixelData(), pictures->find (panel).getPixelData());
    }
}

namespace
{
juce::Image filmstripOf (const OVLEditor& e)
{
    // Reads the filmstrip from the first knob's look-and-feel; an empty image comes back when the
    // slider uses another look-and-feel.
    const auto* lookAndFeel = dynamic_cast<const LookAndFeelSlider*> (&e.getKnobs().getFirst()->slider.getLookAndFeel());
    return lookAndFeel != nullptr ? lookAndFeel->getFilmstrip() : juce::Image();
}
} // namespace

TEST_F (EditorWindow, EditorsOfSeveralInstancesDrawFromOneDecodedCopyOfEachPicture)
{
    // A second processor and editor are set to the same style each round; equal pixel-data
    // pointers show that both windows draw from one decoded copy of the panel, the filmstrip and
    // the button image.
    QAW::PluginProcessor other;
    auto* style = other.apvts.getParameter (QAW::ParameterIds::deviceStyleGreen);
    auto* ownStyle = processor.apvts.getParameter (QAW::ParameterIds::deviceStyleGreen);

    for (const bool green : { true, false })
    {
        style->setValueNotifyingHost (green ? 1.0f : 0.0f);
        ownStyle->setValueNotifyingHost (green ? 1.0f : 0.0f);
        editor.reset();
        openEditor();
        OVLEditor second (other, other.apvts);
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return TestSupport::showsAllPictures (*editor) && TestSupport::showsAllPictures (second); }, 30000));

        EXPECT_EQ (editor->getBackground().getImage()->getPixelData(), second.getBackground().getImage()->getPixelData()) << "green " << green;
        EXPECT_EQ (filmstripOf (*editor).getPixelData(), filmstripOf (second).getPixelData());
        EXPECT_EQ (editor->getButtons()[0]->getNormalImage().getPixelData(), second.getButtons()[0]->getNormalImage().getPixelData());
    }
}

TEST_F (EditorWindow, OpenedAgainAfterEveryWindowClosedShowsItsPicturesAtOnceWithoutDecodingThemAgain)
{
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return TestSupport::showsAllPictures (*editor); }, 30000));

    // Marks the decoded copies; a picture decoded anew would not carry the mark.
    const juce::Identifier mark { "seenByTheFirstWindow" };
    // A property set on the decoded images marks them. If the reopened editor's images still carry
    // the mark, they are the same objects and were not decoded again, even after the image cache
    // dropped unused images.
    filmstripOf (*editor).getProperties()->set (mark, true);
    editor->getBackground().getImage()->getProperties()->set (mark, true);

    editor.reset();
    TestSupport::pumpFor (50);
    juce::ImageCache::releaseUnusedImages(); // as the framework does a while after the last window closed

    openEditor();
    // This check runs before the message loop turns, so the pictures must already be in place when
    // the editor is built.
    EXPECT_TRUE (TestSupport::showsAllPictures (*editor)) << "the pictures are there before the message loop turns";
    EXPECT_TRUE (filmstripOf (*editor).getProperties()->contains (mark));
    EXPECT_TRUE (editor->getBackground().getImage()->getProperties()->contains (mark));
}

TEST_F (EditorWindow, ClosedBeforeItsPicturesCameIsNeverToldOfThemAndTheNextOneShowsThemAtOnce)
{
    // A host that looks for an editor while inserting the plug-in closes it at once. The
    // pictures decoded meanwhile, the blue panel asked for by that window included, are
    // announced on the message thread after it has gone.
    editor.reset();
    processor.apvts.getParameter (QAW::ParameterIds::deviceStyleGreen)->setValueNotifyingHost (0.0f);
    openEditor();
    editor.reset();

    const auto pictures = TestSupport::allPicturesDecoded();
    bool announcementsDelivered = false;
    // Posted after allPicturesDecoded returns, this callback runs after the announcements queued
    // earlier. Once it has run, the closed editor's announcements have been delivered without
    // reaching it.
    juce::MessageManager::callAsync ([&] { announcementsDelivered = true; });
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return announcementsDelivered; }, 30000));

    openEditor();
    // The reopened editor finds every picture decoded and shows all of them at once.
    EXPECT_TRUE (TestSupport::showsAllPictures (*editor));
}
