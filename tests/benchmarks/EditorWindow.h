#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <memory>
#include <optional>

namespace EditorBenchmark
{
using Clock = std::chrono::steady_clock;

/** A host's window on the display with one component in it (the plug-in's editor), as a host
    shows an editor: the editor is a child of the host's own top-level component.

    The window notes the end of its first complete paint: itself and every component in it drawn
    into the window's backing picture, which the framework copies to the display right after.
    Message thread only. */
class HostWindow final : public juce::Component
{
public:
    HostWindow (std::unique_ptr<juce::Component> contentToShow, juce::Point<int> topLeft)
        : content (std::move (contentToShow))
    {
        setOpaque (true);
        addAndMakeVisible (*content);
        setBounds (content->getLocalBounds().withPosition (topLeft));
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    // The editor goes before the window, as a host closes it.
    ~HostWindow() override { content.reset(); }

    juce::Component& getContent() const noexcept { return *content; }

    /** Runs the message loop until the first complete paint or the deadline; when it came. */
    std::optional<Clock::time_point> waitForFirstPaint (std::chrono::milliseconds timeout = std::chrono::seconds (20))
    {
        const auto deadline = Clock::now() + timeout;

        // Turns of 1 ms at most: a turn with nothing to do sleeps that long.
        while (! firstPaint.has_value() && Clock::now() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        return firstPaint;
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Runs after every child has been drawn in the same pass.
    void paintOverChildren (juce::Graphics& g) override
    {
        if (! firstPaint.has_value() && g.getClipBounds().contains (getLocalBounds()))
            firstPaint = Clock::now();
    }

private:
    std::unique_ptr<juce::Component> content;
    std::optional<Clock::time_point> firstPaint;

    JUCE_DECLARE_NON_COPYABLE (HostWindow)
};
} // namespace EditorBenchmark
