#pragma once

namespace HostedTests
{
/** The display's windows as a window manager sees them, by title; the display is $DISPLAY.
    Windows narrower than minimumWidth are passed over: the framework makes small helper windows
    of the same title before the real one. */

/** True when a window with this title and at least this width is mapped. */
bool isWindowShown (const char* title, int minimumWidth);

/** Asks every such window to close, as a window manager's close button does
    (WM_DELETE_WINDOW); true when there was one to ask. */
bool askWindowToClose (const char* title, int minimumWidth);
} // namespace HostedTests
