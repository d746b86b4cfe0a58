#include "platform/MappedWindowQuery.h"

#include "platform/FrameworkDisplay.h"

#include <X11/Xlib.h>

#include <cstdint>

namespace platform
{
MappedWindowQuery::MappedWindowQuery()
{
    connection = openFrameworksDisplay();
}

MappedWindowQuery::~MappedWindowQuery()
{
    if (connection != nullptr)
        XCloseDisplay (connection);
}

bool MappedWindowQuery::isMapped (void* nativeWindow) const
{
    if (connection == nullptr)
        return true;

    XWindowAttributes attributes {};

    // IsUnviewable is a mapped window whose manager has not yet mapped the frame it put it in.
    return XGetWindowAttributes (connection, (Window) reinterpret_cast<std::uintptr_t> (nativeWindow), &attributes) == 0
           || attributes.map_state != IsUnmapped;
}
} // namespace platform
