#include "hosting/InProcessClap.h"
#include "hosting/WindowSizes.h"

#include "editor/WrappedOVLEditor.h"
#include "link/DeviceTreeIdentifiers.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

// The window as a host opens it, through our CLAP layer linked into this program: what the
// user sees and does in it can be reached and checked.
namespace HostedTests
{
namespace
{
using namespace QAW::DeviceTreeIds;

constexpr int dialogDeadlineMs = 10000;
constexpr const char* saveDialogTitle = "Please enter the name of the preset to save";

WrappedOVLEditor& windowOf (juce::AudioProcessorEditor& editor)
{
    auto* window = dynamic_cast<WrappedOVLEditor*> (&editor);

    if (window == nullptr)
        throw std::runtime_error ("the processor's editor is not the scaling window");

    return *window;
}

/** The first component below parent, at any depth, of that type that passes the test. */
template <typename ComponentType>
ComponentType* findInside (juce::Component& parent, const std::function<bool (ComponentType&)>& test = {})
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*> (child); found != nullptr && (! test || test (*found)))
            return found;

        if (auto* below = findInside<ComponentType> (*child, test))
            return below;
    }

    return nullptr;
}

juce::TextButton* buttonCalled (juce::Component& parent, const juce::String& text)
{
    return findInside<juce::TextButton> (parent, [&] (juce::TextButton& button) { return button.getButtonText() == text; });
}

juce::TopLevelWindow* shownWindowTitled (const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window->getName() == title && window->isVisible())
            return window;

    return nullptr;
}

void appendOverrideFlag (juce::ValueTree knob, bool flag)
{
    juce::ValueTree record { MANUAL_OVERRIDE };
    record.setProperty (MANUAL_OVERRIDE, flag, nullptr);
    knob.appendChild (record, nullptr);
}

// The unit records its override flags in the knobs' PARAM children of whatever tree a preset
// load left; a preset may lack a knob's child, which the parameter state then makes anew, after
// the window has heard of the new tree.
TEST (HostedWindow, KnobLampsFollowTheUnitAfterAPresetWithOrWithoutTheKnob)
{
    InProcessClap clap;
    auto& processor = clap.processor();
    auto& window = windowOf (clap.openEditor (1.0)).getInnerEditor();
    auto& presets = processor.getPresetManager();
    const auto parameterId = processor.knobDescriptors[0]->parameterId;
    auto& knob = *window.getKnobs()[0];

    // A unit in use, so that only the lamp's flag disables the knob.
    processor.apvts.state.setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
    processor.apvts.state.setProperty (DEVICE_IP, "10.0.0.5", nullptr);

    struct Case { const char* preset; bool lacksTheKnob; };
    const Case cases[] = { { "Whole", false }, { "Without the knob", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        ASSERT_TRUE (presets.savePreset (c.preset));

        if (c.lacksTheKnob)
        {
            const auto file = presets.presetFileFor (Service::PresetAction::load, c.preset);
            auto xml = juce::parseXML (file);
            ASSERT_NE (xml, nullptr);
            xml->removeChildElement (xml->getChildByAttribute ("id", parameterId), true);
            ASSERT_TRUE (xml->writeTo (file));
        }

        ASSERT_TRUE (presets.loadPreset (c.preset));
        auto param = QAW::SliderWithOverrideLED::findKnobTree (processor.apvts.state, parameterId);
        ASSERT_TRUE (param.isValid()) << "the parameter state makes every knob's child";

        // The unit's first report of the knob comes with the flag set; later it lets go.
        appendOverrideFlag (param, true);
        EXPECT_TRUE (knob.getLed().isVisible());
        EXPECT_FALSE (knob.slider.isEnabled());

        param.getChildWithName (MANUAL_OVERRIDE).setProperty (MANUAL_OVERRIDE, false, nullptr);
        EXPECT_FALSE (knob.getLed().isVisible());
        EXPECT_TRUE (knob.slider.isEnabled());
    }

    clap.gui.destroy (&clap.host.plugin());
}

// Letting the unit go (here through the host's bypass) builds the preset strip anew; a save
// dialog the user is typing into must stay, and the strip is built once the dialog is done.
TEST (HostedWindow, TheSaveDialogStaysOpenWhenTheUnitIsLetGo)
{
    InProcessClap clap;
    auto& processor = clap.processor();
    auto& window = windowOf (clap.openEditor (1.0)).getInnerEditor();
    ASSERT_TRUE (clap.host.activate (48000.0, 16));

    processor.apvts.state.setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
    processor.apvts.state.setProperty (DEVICE_IP, "10.0.0.5", nullptr);

    const juce::Component::SafePointer<Gui::PresetPanel> strip (window.getPresetPanel());
    auto* save = buttonCalled (*strip, "Save");
    ASSERT_NE (save, nullptr);
    save->triggerClick();

    juce::TopLevelWindow* dialog = nullptr;
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return (dialog = shownWindowTitled (saveDialogTitle)) != nullptr; }, dialogDeadlineMs));
    const juce::Component::SafePointer<juce::Component> openDialog (dialog);

    // The host bypasses the plug-in while the user types.
    std::vector<float> left (16), right (16), outLeft (16), outRight (16);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };
    clap_audio_buffer_t input { in, nullptr, 2, 0, 0 }, output { out, nullptr, 2, 0, 0 };
    clap.host.process (&input, output, 16, { ClapHost::valueEvent (hostBypassId, 1.0) });
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return processor.apvts.state[DEVICE_IP].toString().isEmpty(); }));

    TestSupport::pumpFor (200);
    ASSERT_NE (openDialog, nullptr) << "the dialog went while the user was typing";
    EXPECT_TRUE (openDialog->isVisible());
    EXPECT_NE (strip, nullptr) << "the strip went from under its open dialog";

    // The user finishes typing and saves.
    auto* browser = findInside<juce::FileBrowserComponent> (*openDialog);
    ASSERT_NE (browser, nullptr);
    browser->setFileName ("Typed while bypassed");
    auto* confirm = buttonCalled (*openDialog, "Save");
    ASSERT_NE (confirm, nullptr);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return confirm->isEnabled(); }));
    confirm->triggerClick();

    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return processor.getPresetManager().allPresets().contains ("Typed while bypassed"); }));
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return strip == nullptr; })) << "the strip is built anew once the dialog is done";
    ASSERT_NE (window.getPresetPanel(), nullptr);
    EXPECT_TRUE (window.getPresetPanel()->isVisible());
    EXPECT_EQ (window.getPresetPanel()->getBounds(), juce::Rectangle<int> (80, 0, 1060, 38));

    clap.gui.destroy (&clap.host.plugin());
}

// However the host or the user resizes the window, it keeps to its limits and its ratio.
TEST (WindowSizeLimits, HoldForEverySizeTheHostAsksFor)
{
    InProcessClap clap;
    auto& window = windowOf (clap.openEditor (1.0));
    const auto& plugin = clap.host.plugin();

    for (const auto& c : sizesHostsPropose)
    {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height));
        auto width = (uint32_t) c.width, height = (uint32_t) c.height;
        ASSERT_TRUE (clap.gui.adjust_size (&plugin, &width, &height));
        EXPECT_TRUE (isAllowedWindowSize ((int) width, (int) height));

        ASSERT_TRUE (clap.gui.set_size (&plugin, (uint32_t) c.width, (uint32_t) c.height));
        EXPECT_TRUE (isAllowedWindowSize (window.getWidth(), window.getHeight()));
    }

    clap.gui.destroy (&plugin);
}

TEST (WindowSizeLimits, HoldWhileTheUserDragsTheCorner)
{
    InProcessClap clap;
    auto& window = windowOf (clap.openEditor (1.0));
    auto* corner = findInside<juce::ResizableCornerComponent> (window);
    ASSERT_NE (corner, nullptr) << "the window offers no corner to drag";

    // Inwards, far past the smallest size, then outwards from there, far past the largest.
    const juce::Point<float> drags[] = { { -5000.0f, -5000.0f }, { -1000.0f, 0.0f }, { 0.0f, -100.0f },
                                         { 20000.0f, 20000.0f }, { 800.0f, 10.0f } };
    const auto source = juce::Desktop::getInstance().getMainMouseSource();

    for (const auto& offset : drags)
    {
        SCOPED_TRACE (offset.toString());
        const auto start = corner->getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const auto event = [&] (juce::Point<float> at, bool wasDragged)
        {
            return juce::MouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                     0.0f, 0.0f, 0.0f, 0.0f, corner, corner, now, start, now, 1, wasDragged);
        };

        // As the pointer would: press on the corner, drag it by the offset, let go.
        juce::Component& grabbed = *corner;
        grabbed.mouseDown (event (start, false));
        grabbed.mouseDrag (event (start + offset, true));
        grabbed.mouseUp (event (start + offset, true));

        EXPECT_TRUE (isAllowedWindowSize (window.getWidth(), window.getHeight()));
    }

    clap.gui.destroy (&clap.host.plugin());
}
} // namespace
} // namespace HostedTests
