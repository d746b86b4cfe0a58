/*
 * Implements the test host's X11 window: the constructor opens a display connection of its own and
 * maps a plain top-level window, and the destructor destroys that window and closes the
 * connection. Every look at the window tree lists windows with windowsInside and reads each with
 * describeWindow while a ServerHeld grabs the server, so no window can vanish between being listed
 * and being read. children and shows look one level down, while showsSomewhereInside and
 * seesTopLevelWindow search depth-first with anyBelow, from the host's window and from the root
 * respectively.
 */
#include "hosting/HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <stdexcept>

namespace HostedTests
{
namespace
{
/** Holds the server, so that no other client changes the windows while they are looked at. */
class ServerHeld
{
public:
    // The grab lasts as long as this object, and copying is deleted so that each grab is released
    // exactly once.
    explicit ServerHeld (Display* d) : display (d) { XGrabServer (display); }
    ~ServerHeld()
    {
        XUngrabServer (display);
        // Flushing right after the ungrab sends it to the server now, instead of leaving it in
        // Xlib's output buffer while other clients wait.
        XSync (display, False);
    }

    ServerHeld (const ServerHeld&) = delete;
    ServerHeld& operator= (const ServerHeld&) = delete;

private:
    Display* display;
};

std::vector<::Window> windowsInside (Display* display, ::Window parent)
{
    ::Window root = 0, parentOfParent = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<::Window> result;

    // XQueryTree returns zero on failure, leaving the result empty; list starts null, so the free
    // below runs only when a list was handed back.
    if (XQueryTree (display, parent, &root, &parentOfParent, &list, &count) != 0)
        result.assign (list, list + count);

    if (list != nullptr)
        XFree (list);

    return result;
}

HostWindow::Child describeWindow (Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    // attributes starts zeroed, so a field the call leaves unset reads as 0 and a map_state of 0
    // never equals IsViewable.
    XGetWindowAttributes (display, window, &attributes);
    return { attributes.width, attributes.height, attributes.map_state == IsViewable };
}

/** Some window at or below parent satisfies the test. */
bool anyBelow (Display* display, ::Window parent, const std::function<bool (::Window)>& test)
{
    // Each child is tested before its own children, and the search stops at the first match
    // instead of walking the rest of the tree.
    for (const auto child : windowsInside (display, parent))
        if (test (child) || anyBelow (display, child, test))
            return true;

    return false;
}
} // namespace

HostWindow::HostWindow (uint32_t width, uint32_t height) : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        throw std::runtime_error ("no X display; run under xvfb-run");

    window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
    XMapWindow (display, window);
    // Syncing means the server has created and mapped the window before id() is handed to a
    // plug-in that uses a different connection.
    XSync (display, False);
}

HostWindow::~HostWindow()
{
    XDestroyWindow (display, window);
    XCloseDisplay (display);
}

std::vector<HostWindow::Child> HostWindow::children() const
{
    const ServerHeld held (display);
    std::vector<Child> result;

    for (const auto child : windowsInside (display, window))
        result.push_back (describeWindow (display, child));

    return result;
}

bool HostWindow::shows (uint32_t width, uint32_t height) const
{
    const auto all = children();
    // With one viewable 800x600 child, shows(800, 600) is true; with a second child present it is
    // false, even if one of the two matches.
    return all.size() == 1 && all.front().viewable && all.front().width == (int) width && all.front().height == (int) height;
}

bool HostWindow::showsSomewhereInside (uint32_t width, uint32_t height) const
{
    const ServerHeld held (display);

    return anyBelow (display, window, [&] (::Window candidate)
    {
        const auto child = describeWindow (display, candidate);
        return child.viewable && child.width == (int) width && child.height == (int) height;
    });
}

bool HostWindow::seesTopLevelWindow (const std::string& title) const
{
    const ServerHeld held (display);

    // A window manager puts each top-level window into a frame of its own, hence the search.
    return anyBelow (display, DefaultRootWindow (display), [&] (::Window candidate)
    {
        // The framework writes the title as UTF-8 text, which XFetchName does not return.
        XTextProperty name {};

        if (XGetWMName (display, candidate, &name) == 0 || name.value == nullptr)
            return false;

        // nitems gives the title's length in bytes, so the whole name must equal title, not just a
        // prefix of it.
        const auto named = std::string (reinterpret_cast<const char*> (name.value), name.nitems) == title;
        XFree (name.value);
        return named && describeWindow (display, candidate).viewable;
    });
}
} // namespace HostedTests
