#pragma once

#include "editor/WrappedOVLEditor.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

namespace Screenshots
{
/** What a picture opens or waits for once the window is on the display: the screen area it
    covers beyond the window (empty for none), or nothing when it could not be brought about, in
    which case no picture is written. */
using Scene = std::function<std::optional<juce::Rectangle<int>> (WrappedOVLEditor&)>;

/** One processor and the pictures of its window. Each picture opens a fresh window at the same
    place, lets the scene set up what is to be seen and draws the desktop windows over that
    area into a PNG file. Message thread only. */
class Shooter
{
public:
    explicit Shooter (juce::File folderToUse);

    /** Puts a unit's state into the device tree, as the connection manager would. */
    void showUnit (bool green, bool searching, const juce::String& address);

    void setGreenEdition (bool green);

    /** Values of the six knobs in window order (Pre-Delay, Density, Mix, Input, Size, Decay),
        as a unit reports them (0..255). */
    using KnobValues = std::array<float, 6>;

    void setKnobs (const KnobValues& values);

    void setOverride (int knob, bool flag);

    /** The scale every window opens at from now on. */
    void setScale (double scale);

    /** Writes name.png; false when the scene failed or the file could not be written. */
    bool shoot (const juce::String& name, const Scene& scene = {});

    QAW::PluginProcessor& getProcessor() noexcept { return processor; }
    juce::ValueTree& tree() noexcept { return processor.apvts.state; }

private:
    juce::File folder;
    QAW::PluginProcessor processor;
};

/** The screen bounds of the showing top-level window with this title; nothing when there is none. */
std::optional<juce::Rectangle<int>> boundsOfWindow (const juce::String& title);
} // namespace Screenshots
