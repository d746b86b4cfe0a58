#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace HostedTests
{
struct ScreenPoint
{
    int x = 0, y = 0;
};

struct ScreenArea
{
    int x = 0, y = 0, width = 0, height = 0;

    ScreenPoint centre() const noexcept { return { x + width / 2, y + height / 2 }; }
    bool operator== (const ScreenArea& other) const noexcept
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

/** The display the test runs on, seen as a user sees it: windows found by their titles, pixels
    read off the screen, and pointer and key input sent through the server as a real device's.
    Each call is finished at the server before it returns.
*/
class Desktop
{
public:
    /** Opens $DISPLAY; throws std::runtime_error without one or without the input extension. */
    Desktop();
    ~Desktop();

    Desktop (const Desktop&) = delete;
    Desktop& operator= (const Desktop&) = delete;

    using WindowId = unsigned long;

    /** A mapped top-level window titled exactly so (also inside a window manager's frame). */
    std::optional<WindowId> findShownWindow (const std::string& title) const;

    /** Every shown window with a title, by title and place, topmost last: what a failed wait
        for a window saw instead. */
    std::string describeShownWindows() const;

    /** Where a window is on the screen, or nothing once it is gone. */
    std::optional<ScreenArea> areaOf (WindowId window) const;

    void raise (WindowId window) const;

    /** The shown windows stacked above a window (above its window manager's frame, if any) that
        overlap it: what covers part of it on the screen. */
    std::vector<ScreenArea> windowsOver (WindowId window) const;

    /** Puts a window's top-left corner there (a window manager may keep it elsewhere). */
    void move (WindowId window, ScreenPoint topLeft) const;

    /** Gives a window the keyboard, as clicking into it would under a window manager. */
    void focus (WindowId window) const;

    /** Keys typed now go to this window or one inside it. A window manager hands the keyboard
        over in its own time, after the click that asked for it. */
    bool hasKeyboard (WindowId window) const;

    /** A plain window for a plug-in to open its editor in, as a host's window is. */
    WindowId createWindow (ScreenArea area) const;
    void destroyWindow (WindowId window) const;

    /** Presses the left button, moves to each point in turn with it held, and lets go. */
    void drag (ScreenPoint from, const std::vector<ScreenPoint>& through) const;
    void click (ScreenPoint at) const { drag (at, {}); }

    /** Types plain ASCII text into whatever has the keyboard. */
    void type (const std::string& text) const;

    /** One key by its X name ("Return", "a"), optionally with Control held. */
    void pressKey (const std::string& keyName, bool withControl = false) const;

    /** The width and height of the whole screen. */
    ScreenPoint screenSize() const;

    /** The pixels of an area of the screen, row by row. */
    std::vector<std::uint32_t> pixels (ScreenArea area) const;

private:
    std::optional<WindowId> findShownWindowBelow (WindowId parent, const std::string& title, int depth) const;
    void describeShownWindowsBelow (WindowId parent, int depth, std::string& into) const;
    void moveTo (ScreenPoint point) const;
    void sendKey (unsigned long keysym, bool withShift, bool withControl) const;

    Display* display = nullptr;
};
} // namespace HostedTests
