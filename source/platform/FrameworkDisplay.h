#pragma once

struct _XDisplay;

namespace platform
{
/** A connection of our own to the display the framework connects to (DISPLAY, else ":0.0", as
    the framework does), or nullptr when there is no display. The caller closes it
    (XCloseDisplay). Any thread. */
_XDisplay* openFrameworksDisplay();
} // namespace platform
