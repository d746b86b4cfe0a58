#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace EditorBenchmark
{
using Clock = std::chrono::steady_clock;

/** A host's window on the display with one component in it (the plug-in's editor), as a host
    shows an editor: the editor is a child of the host's own top-level component.

    The window notes the end of its first complete paint: itself and every component in it drawn
    into the window's backing picture, which the framework copies to the display right after,
    at a moment when the content was complete (for the plug-in's editor: showing all its
    pictures, which come as they are decoded). Message thread only. */
class HostWindow final : public juce::Component
{
public:
    HostWindow (std::unique_ptr<juce::Component> contentToShow, juce::Point<int> topLeft,
                std::function<bool()> contentIsComplete = [] { return true; })
        : content (std::move (contentToShow)), isComplete (std::move (contentIsComplete))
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

        // Turns of 1 ms at most: a turn with nothing to do sleeps that long. A turn that takes
        // longer was that long in one piece of work (or a few), which the host's message thread
        // could not get past.
        while (! firstPaint.has_value() && Clock::now() < deadline)
        {
            // The parts that changed repaint themselves; what counts is the whole window drawn
            // complete.
            if (isComplete())
                repaint();

            const auto turnStart = Clock::now();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            longestTurn = std::max (longestTurn, Clock::now() - turnStart);
        }

        return firstPaint;
    }

    /** The longest turn of the message loop while waiting for the first complete paint. */
    Clock::duration getLongestTurn() const noexcept { return longestTurn; }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Runs after every child has been drawn in the same pass.
    void paintOverChildren (juce::Graphics& g) override
    {
        if (! firstPaint.has_value() && g.getClipBounds().contains (getLocalBounds()) && isComplete())
            firstPaint = Clock::now();
    }

private:
    std::unique_ptr<juce::Component> content;
    std::function<bool()> isComplete;
    std::optional<Clock::time_point> firstPaint;
    Clock::duration longestTurn {};

    JUCE_DECLARE_NON_COPYABLE (HostWindow)
};
} // namespace EditorBenchmark
