#pragma once

#include "hosting/desktop/Desktop.h"

#include <functional>
#include <optional>

namespace HostedTests
{
/** Where the editor's controls are at scale 1, relative to its top-left corner. */
namespace EditorLayout
{
inline constexpr int width = 1140, height = 246;
inline constexpr ScreenArea mixKnob { 535, 48, 100, 100 };
inline constexpr ScreenArea presetStrip { 80, 0, 1060, 38 };
inline constexpr ScreenPoint saveButton { 189, 19 }, nextPresetButton { 871, 19 };
} // namespace EditorLayout

/** Where the editor sits in the standalone program's window at scale 1: it fills the window
    below the program's own bars, inside the frame the framework draws when no window manager
    does (as wide on each side as at the bottom). Nothing when the window is not that shape. */
std::optional<ScreenPoint> editorInStandaloneWindow (ScreenArea window);

/** An editor shown somewhere on the screen. */
struct EditorOnScreen
{
    const Desktop& desktop;
    ScreenPoint origin;

    ScreenPoint at (ScreenPoint local) const noexcept { return { origin.x + local.x, origin.y + local.y }; }
    ScreenArea area (ScreenArea local) const noexcept { return { origin.x + local.x, origin.y + local.y, local.width, local.height }; }
    std::vector<std::uint32_t> pixels (ScreenArea local) const { return desktop.pixels (area (local)); }
    bool shows (ScreenArea local, const std::vector<std::uint32_t>& picture) const;
};

using Picture = std::vector<std::uint32_t>;

/** Two looks at the same area show the same thing. Repainting a part of a window can round
    its edges a shade differently from painting all of it, so only clear differences count. */
bool looksTheSame (const Picture& a, const Picture& b);

/** Writes pixels read off the screen (row by row, this many to a row) into a PNG file; false
    when it could not be written. */
bool writePicture (const Picture& pixels, int width, const std::string& path);

/** Writes the whole screen into a picture in the working folder, for a failure to show what the
    user would have seen; gives the file's path. */
std::string keepScreenForDiagnosis (const Desktop& desktop, const std::string& name);

/** What a host does while it waits: its message loop, and for some formats more. */
using HostIdle = std::function<void()>;

/** Runs the host's idle work until the condition holds or the time is up; the condition's last value. */
bool waitUntil (const std::function<bool()>& condition, const HostIdle& idle, int timeoutMs);

/** Waits until an area of the screen stops changing (the same pixels in several looks spread
    over a few hundred milliseconds) and gives those pixels; empty when it never settles. */
Picture waitUntilSteady (const EditorOnScreen& editor, ScreenArea local, const HostIdle& idle, int timeoutMs);
} // namespace HostedTests
