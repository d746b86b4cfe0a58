#include "hosting/InProcessClap.h"
#include "hosting/PluginExpectations.h"

#include "editor/WrappedOVLEditor.h"
#include "link/DeviceTreeIdentifiers.h"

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
