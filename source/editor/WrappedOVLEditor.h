#pragma once

#include "editor/OVLEditor.h"
#include "editor/OpeningWindowKeeper.h"
#include "editor/QueuedWindowEventsWaker.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The editor the host opens: the window's content at its design size, scaled uniformly to the
    width the host gives it, at the content's fixed aspect ratio. The last scale is remembered in
    the "OVL" settings file (key "scaleFactor"), shared by every instance and deliverable, so the
    next window opens at the same size. In the standalone program the window it opens in is kept
    as shown until the window manager has put it on the screen (OpeningWindowKeeper), so that
    the manager's late notices of the window's earlier sizes neither shrink it nor change the
    remembered scale. While it lives, events the framework's display connection has read but not
    handled are handed to the framework (QueuedWindowEventsWaker). Message thread only.

    The first base waits until the system's font list is built, before the framework's editor
    part and the content are made: this is the first of our objects a host makes that draws
    text. */
class WrappedOVLEditor final : private WaitForSystemFontList,
                               public juce::AudioProcessorEditor
{
public:
    static constexpr double minimumScale = 0.25;
    static constexpr double maximumScale = 4.0;

    explicit WrappedOVLEditor (QAW::PluginProcessor& processor);
    ~WrappedOVLEditor() override;

    /** The storage options of the settings file. */
    static juce::PropertiesFile::Options settingsOptions();

    /** The settings file: where the framework's rules for these options put it, but below the
        program's own home (platform::homeFolder) rather than wherever the framework's "~" leads,
        so that a HOME the program cannot use sends it nowhere else. Invalid when there is no
        home. */
    static juce::File settingsFile();

    /** A stored scale made usable: one that is not finite or is at most 0 becomes 1.0; any other
        is kept within the supported range. */
    static double usableScale (double stored) noexcept;

    /** The scale the content is drawn at: the wrapper's width over the design width. */
    float getScale() const noexcept { return scale; }

    OVLEditor& getInnerEditor() noexcept { return innerEditor; }

    void resized() override;
    void parentHierarchyChanged() override;

private:
    /** The wrapper's limits at the design ratio; while a size is held, that size is the answer to
        every size asked for. */
    class SizeLimits final : public juce::ComponentBoundsConstrainer
    {
    public:
        void hold (std::optional<juce::Point<int>> size) noexcept { held = size; }

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                          bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;

    private:
        std::optional<juce::Point<int>> held;
    };

    void holdSize (bool shouldHold);

    SizeLimits sizeLimits; // first: the base keeps a pointer to it until its own end
    OVLEditor innerEditor;
    SettingsWindow settingsWindow;
    std::unique_ptr<juce::PropertiesFile> settings; // none when the file can't be used safely
    std::unique_ptr<OpeningWindowKeeper> openingWindow; // in the standalone program only
    QueuedWindowEventsWaker queuedEventsWaker; // for as long as a window of ours is open
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedOVLEditor)
};
