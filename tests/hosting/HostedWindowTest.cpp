#include "hosting/InProcessClap.h"
#include "hosting/PluginExpectations.h"

#include "editor/WrappedOVLEditor.h"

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
