#include "platform/MappedWindowQuery.h"

#include <X11/Xlib.h>

#include <cstdint>

namespace platform
{
bool MappedWindowQuery::isMapped (void* nativeWindow) const
{
    if (connection == nullptr)
        return true;

    XWindowAttributes attributes {};

    // IsUnviewable is a mapped window whose manager has not yet mapped the frame it put it in.
    return XGetWindowAttributes (connection.get(), (Window) reinterpret_cast<std::uintptr_t> (nativeWindow), &attributes) == 0
           || attributes.map_state != IsUnmapped;
}
} // namespace platform
