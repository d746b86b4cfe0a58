/*
 * Opens and closes X display connections of the program's own, using DISPLAY and falling back to
 * ":0.0" when it is unset or empty.
 */
#include "platform/FrameworkDisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace platform
{
void DisplayCloser::operator() (_XDisplay* connection) const noexcept
{
    XCloseDisplay (connection);
}

DisplayConnection openFrameworksDisplay()
{
    const auto* named = std::getenv ("DISPLAY");
    return DisplayConnection (XOpenDisplay (named != nullptr && *named != 0 ? named : ":0.0"));
}
} // namespace platform
