#pragma once

#include <memory>

struct _XDisplay;

namespace platform
{
/** Closes a display connection of our own (XCloseDisplay). */
struct DisplayCloser
{
    void operator() (_XDisplay* connection) const noexcept;
};

/** A connection of our own to an X display, closed when it goes. */
using DisplayConnection = std::unique_ptr<_XDisplay, DisplayCloser>;

/** A connection of our own to the display the framework connects to (DISPLAY, else ":0.0", as
    the framework does); empty when there is no display. Any thread. */
DisplayConnection openFrameworksDisplay();
} // namespace platform
