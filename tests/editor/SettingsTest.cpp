/*
 * Tests the device and plug-in settings pages and the settings window against a parameter-state
 * host's value tree. The device page writes brightness 10 one message-loop turn after it is made,
 * then follows later writes clamped to its slider's range, writing back only a value its slider
 * moved to. The plug-in page reads its three properties and writes back only what its ranges
 * clamp, and each of its sliders writes its own property. Writes are deferred, so the tests pump
 * the message loop. The settings window must stay hidden and unmapped until shown.
 */
#include <gtest/gtest.h>

#include "editor/SettingsPages.h"
#include "editor/SettingsWindow.h"
#include "link/DeviceTreeIdentifiers.h"
#include "support/MessagePump.h"
#include "support/ParameterStateHost.h"

#include <X11/Xlib.h>

#include <optional>

using namespace QAW::DeviceTreeIds;

namespace
{
// Searches only the page's direct children and returns the first labeled slider whose text
// matches, or null, so callers check the result before using it.
LabeledSlider* sliderFor (juce::Component& page, const juce::String& groupText)
{
    for (auto* child : page.getChildren())
        if (auto* slider = dynamic_cast<LabeledSlider*> (child); slider != nullptr && slider->getText() == groupText)
            return slider;
    return nullptr;
}

// A juce::ValueTree is a shared handle, so the copy kept here watches the host's own tree; the
// listener is added on construction and removed on destruction.
struct PropertyChanges final : juce::ValueTree::Listener
{
    explicit PropertyChanges (juce::ValueTree watched) : tree (watched) { tree.addListener (this); }
    ~PropertyChanges() override { tree.removeListener (this); }
    // Counts only brightness changes; the bool comparison adds 0 or 1.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override { count += property == BRIGHTNESS_SCREEN_LED; }

    juce::ValueTree tree;
    int count = 0;
};

/** Whether the display shows the window, whatever its component says: its native window is
    mapped. Asked over a connection of its own after a turn of the message loop, which sends
    the framework's pending requests. */
bool mappedOnDisplay (juce::Component& window)
{
    TestSupport::pumpFor (50);
    auto* peer = window.getPeer();
    auto* display = XOpenDisplay (nullptr);
    XWindowAttributes attributes {};
    // Unknown counts as unmapped: this is true only when a peer exists, the display opened and the
    // attribute query succeeded.
    const auto known = peer != nullptr && display != nullptr
                       && XGetWindowAttributes (display, (::Window) peer->getNativeHandle(), &attributes) != 0;

    if (display != nullptr)
        XCloseDisplay (display);

    // Both IsViewable and IsUnviewable count as mapped; only IsUnmapped does not.
    return known && attributes.map_state != IsUnmapped;
}
} // namespace

TEST (DeviceSettingsPage, WritesBrightnessTenOnceAfterItIsMade)
{
    TestSupport::ParameterStateHost host;
    host.tree().setProperty (BRIGHTNESS_SCREEN_LED, 0.5, nullptr);

    auto page = std::make_unique<DeviceSettingsComponent> (host.parameterState);
    // Still 0.5 right after construction, which shows the page's write is posted rather than made
    // in its constructor.
    EXPECT_EQ ((double) host.tree()[BRIGHTNESS_SCREEN_LED], 0.5) << "written one message-loop turn later";
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return (double) host.tree()[BRIGHTNESS_SCREEN_LED] == 10.0; }));
    // The page must store a double, not an integer var.
    EXPECT_TRUE (host.tree()[BRIGHTNESS_SCREEN_LED].isDouble());
    ASSERT_NE (sliderFor (*page, "Brightness Screen & LED"), nullptr);

    page.reset();
    // Attached only after the first page is gone, so that page's write is not counted. A
    // juce::ValueTree sends no change when an equal value is set, so a count of 0 means the second
    // page wrote 10 again or nothing at all.
    PropertyChanges changes { host.tree() };
    page = std::make_unique<DeviceSettingsComponent> (host.parameterState);
    TestSupport::pumpFor (30);
    EXPECT_EQ (changes.count, 0) << "a second page writes an equal value";
}

TEST (DeviceSettingsPage, FollowsTheTreeWithinItsRange)
{
    TestSupport::ParameterStateHost host;
    DeviceSettingsComponent page { host.parameterState };
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return (double) host.tree()[BRIGHTNESS_SCREEN_LED] == 10.0; }));

    // Applied in order: the slider limits what it follows and writes only a value it moved to.
    struct Case { juce::var written; double settled, slider; };
    // Traced in order: -5 is clamped to 0 and, since the slider moved from 5, 0 is written back.
    // 200 from 0 moves the slider to 10, which is written. 200 again leaves the slider at 10, so
    // nothing is written. The integer 3 is compared through a cast to double.
    const Case cases[] = {
        { 5.0, 5.0, 5.0 },
        { -5.0, 0.0, 0.0 },
        { 200.0, 10.0, 10.0 },      // from 0 the slider moves to 10 and writes that back
        { 200.0, 200.0, 10.0 },     // from 10 it does not move, so the tree keeps 200
        { 3, 3.0, 3.0 },
    };

    auto& slider = sliderFor (page, "Brightness Screen & LED")->slider;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.written.toString());
        host.tree().setProperty (BRIGHTNESS_SCREEN_LED, c.written, nullptr);
        const auto settled = [&] { return (double) host.tree()[BRIGHTNESS_SCREEN_LED] == c.settled && slider.getValue() == c.slider; };
        EXPECT_TRUE (TestSupport::pumpUntil (settled));
        // Pumping 20 more and checking again catches a late write that would undo the settled
        // state.
        TestSupport::pumpFor (20);
        EXPECT_TRUE (settled()) << "settled at " << host.tree()[BRIGHTNESS_SCREEN_LED].toString();
    }
}

TEST (PlugInSettingsPage, StartsFromTheTreeAndWritesBackOnlyWhatItsRangeChanges)
{
    const juce::Identifier knobResolution { "KnobResolution" };
    struct Case { juce::Identifier property; std::optional<double> before, after; };
    // Each case uses a fresh host. The values imply a maximum of 10 for each property: 30 and 12
    // come back as 10, 5 stays, and an absent property is not added.
    const Case cases[] = {
        { LIMIT_FPS, 30.0, 10.0 },
        { LIMIT_FPS, 5.0, 5.0 },
        { LIMIT_FPS, std::nullopt, std::nullopt },
        { PLUGIN_SIZE, 12.0, 10.0 },
        { knobResolution, 30.0, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.property.toString());
        TestSupport::ParameterStateHost host;
        if (c.before)
            host.tree().setProperty (c.property, *c.before, nullptr);

        PlugInSettingsComponent page { host.parameterState };
        TestSupport::pumpFor (30);

        EXPECT_EQ (host.tree().hasProperty (c.property), c.after.has_value());
        if (c.after)
        {
            EXPECT_EQ ((double) host.tree()[c.property], *c.after);
        }
    }
}

TEST (PlugInSettingsPage, EachSliderWritesItsOwnProperty)
{
    TestSupport::ParameterStateHost host;
    PlugInSettingsComponent page { host.parameterState };

    // Each slider's label text is also the name of the property it writes.
    for (const auto* name : { "KnobResolution", "LIMIT_FPS", "PLUGIN_SIZE" })
    {
        auto* labeled = sliderFor (page, name);
        ASSERT_NE (labeled, nullptr) << name;
        // With synchronous notification the double is in the tree at once, without pumping.
        labeled->slider.setValue (7.0, juce::sendNotificationSync);
        EXPECT_TRUE (host.tree()[juce::Identifier (name)].isDouble()) << name;
        EXPECT_EQ ((double) host.tree()[juce::Identifier (name)], 7.0) << name;
    }
}

TEST (SettingsWindow, StaysHiddenAndItsCloseBoxOnlyHidesIt)
{
    SettingsWindow window;
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_FALSE (mappedOnDisplay (window)) << "an empty window in front of the host";
    // The peer exists because the window is on the desktop.
    EXPECT_FALSE (window.getPeer()->isFocused()) << "the host's keyboard focus taken";
    EXPECT_EQ (window.getName(), "Settings");

    window.setVisible (true);
    // The window lives on the stack, so the close box may only hide it, never delete it.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
}
