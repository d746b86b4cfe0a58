#pragma once

#include "platform/FrameworkDisplay.h"

namespace platform
{
/** The names (atoms) a window manager would have put on the X display, made to exist there for
    as long as this object lives.

    The framework looks the window-manager names up once, when it opens the display, without
    creating them, and names some of them in its requests without checking. On a display where
    no window manager ever ran they do not exist: each window the framework then makes asks the
    server about atom 0, the server answers with a protocol error, and a host that has no error
    handler of its own is ended by the default one. Creating the names is harmless where they
    exist, and what the first window of any other toolkit does where they don't.

    A display server forgets the atoms it made once its last client has gone, so the names are
    kept through a connection of our own while this lives. It must be made before the framework
    first opens the display, which its plug-in layers do as soon as a module is entered: one is
    made when the module is loaded and lives until it is unloaded (PluginProcessor.cpp).

    Without a display it does nothing. Constructed and destroyed on one thread; nothing else. */
class WindowManagerNames
{
public:
    /** Makes the names on the display the framework opens: the one named by DISPLAY, else :0.0. */
    WindowManagerNames();

    /** Whether a display was reached and the names exist on it. */
    [[nodiscard]] bool areOnDisplay() const noexcept { return connection != nullptr; }

private:
    DisplayConnection connection;
};
} // namespace platform
