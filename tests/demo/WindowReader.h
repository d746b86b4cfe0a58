#pragma once

#include "hosting/desktop/EditorOnScreen.h"
#include "processor/ControlTables.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace DemoCamera
{
/** The window's content as the screen shows it at scale 1: 0xRRGGBB values, row by row, in the
    window's 1140 x 246 design space. */
struct EditorPixels
{
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;

    std::uint32_t at (int x, int y) const { return pixels[(size_t) (y * width + x)]; }

    /** The whole of an editor on the screen, as it is now. */
    static EditorPixels of (const HostedTests::EditorOnScreen& editor);
};

/** Reads what the window shows: each part is drawn here with the window's own drawing code (the
    knob look with the filmstrip our asset painter draws, the status labels) and compared with
    the screen's pixels, so a reading is never taken from anything but the pixels themselves.
    Message thread only (it draws with the framework's components). */
class WindowReader
{
public:
    WindowReader();

    /** The window's knob for a parameter, or nullptr when it has none. */
    const QAW::KnobDescriptor* knobFor (const juce::String& parameterId) const;

    /** The filmstrip frame a knob shows, or nothing when no frame fits (the knob is dimmed, as
        while the window searches, or something covers it). */
    std::optional<int> frameShownBy (const EditorPixels& editor, const QAW::KnobDescriptor& knob) const;

    /** The frame the window draws for a value, and the value a frame stands for (the middle of
        the values drawn with it). */
    int frameFor (float value) const;
    float valueOfFrame (int frame) const;

    /** "Searching for device…" is written across the panel. */
    bool showsSearchNotice (const EditorPixels& editor) const;

    /** The address label says exactly this. */
    bool namesAddress (const EditorPixels& editor, const juce::String& address) const;

private:
    /** Every frame as the window draws it at one knob size, kept only where every frame is
        opaque: there the knob's pixels do not depend on the panel behind it. */
    struct KnobFrames
    {
        std::vector<juce::Point<int>> solid;
        std::vector<std::vector<std::uint32_t>> frames; // 0xRRGGBB at each solid point
    };

    const KnobFrames& framesAt (int width, int height) const;

    juce::OwnedArray<QAW::KnobDescriptor> knobTable;
    juce::Image filmstrip;
    int frameCount = 0;
    mutable std::map<std::pair<int, int>, KnobFrames> framesBySize;
};
} // namespace DemoCamera
