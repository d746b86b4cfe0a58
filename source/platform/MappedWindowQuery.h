#pragma once

#include "platform/FrameworkDisplay.h"

namespace platform
{
/** Asks the display server, over a connection of our own, whether it has mapped one of the
    framework's top-level windows.

    A window manager maps a window when it has handled the program's request to show it, and it
    handles a window's requests in the order they came: once the window is mapped, every size and
    place the program asked for before showing it has been carried out.

    Opens a connection to the display the framework uses (DISPLAY, else ":0.0") and keeps it while
    it lives. Without a display every window counts as mapped. One thread only. */
class MappedWindowQuery
{
public:
    /** Whether the server has mapped the window (a framework peer's native handle, alive), whether
        or not its window manager's frame around it is mapped yet. */
    [[nodiscard]] bool isMapped (void* nativeWindow) const;

private:
    DisplayConnection connection { openFrameworksDisplay() };
};
} // namespace platform
