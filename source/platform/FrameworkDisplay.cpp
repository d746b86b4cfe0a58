#include "platform/FrameworkDisplay.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace platform
{
_XDisplay* openFrameworksDisplay()
{
    const auto* named = std::getenv ("DISPLAY");
    return XOpenDisplay (named != nullptr && *named != 0 ? named : ":0.0");
}
} // namespace platform
