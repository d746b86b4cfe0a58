#include "platform/WindowManagerNames.h"

#include "platform/FrameworkDisplay.h"

#include <X11/Xlib.h>

#include <array>

namespace platform
{
namespace
{
// The names of the window-manager protocol that the framework names in its requests without
// first checking that they exist: the protocols property every window gets and the protocols
// listed in it, and the state property it reads back and the state change it asks for.
constexpr std::array<const char*, 6> names { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING",
                                             "WM_STATE", "WM_CHANGE_STATE" };
} // namespace

WindowManagerNames::WindowManagerNames()
{
    // Without a display there are no windows and nothing to prepare: the connection fails at once.
    connection = openFrameworksDisplay();

    if (connection == nullptr)
        return;

    std::array<char*, names.size()> asked {};
    std::array<Atom, names.size()> made {};

    for (std::size_t i = 0; i < names.size(); ++i)
        asked[i] = const_cast<char*> (names[i]); // Xlib's declaration only; it does not write them

    // Creates those missing, in one round trip; they exist once the server has answered.
    XInternAtoms (connection.get(), asked.data(), (int) asked.size(), False, made.data());
}
} // namespace platform
