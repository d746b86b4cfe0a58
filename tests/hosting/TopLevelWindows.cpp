/*
 * Finds windows on the $DISPLAY server by title and minimum width, and either reports whether one
 * is mapped or sends each one a WM_DELETE_WINDOW request. Both public functions first install an
 * error handler that ignores errors, then open a private connection. They walk the whole window
 * tree from the root, depth first, through forEachWindow, which reads each window's UTF-8 WM_NAME
 * bytes and its attributes before recursing into its children. Locals are destroyed in reverse
 * order, so the connection closes before the previous handler comes back.
 */
#include "hosting/TopLevelWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <functional>
#include <memory>

namespace HostedTests
{
namespace
{
using Connection = std::unique_ptr<Display, int (*) (Display*)>;

Connection openDisplay()
{
    // The capture-less lambda converts to the int (*) (Display*) that Connection names; it skips
    // XCloseDisplay when XOpenDisplay failed and returned null.
    return { XOpenDisplay (nullptr), [] (Display* d) { return d != nullptr ? XCloseDisplay (d) : 0; } };
}

/** A window may go between being listed and being asked about; Xlib's own handler would end
    the test for that. */
class IgnoringVanishedWindows
{
public:
    // The replacement handler records nothing and returns 0, so a BadWindow from a window
    // destroyed mid-walk is dropped; the handler is process-wide, so it covers every connection
    // while this object lives.
    IgnoringVanishedWindows() : previous (XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; })) {}
    ~IgnoringVanishedWindows() { XSetErrorHandler (previous); }

    IgnoringVanishedWindows (const IgnoringVanishedWindows&) = delete;
    IgnoringVanishedWindows& operator= (const IgnoringVanishedWindows&) = delete;

private:
    XErrorHandler previous;
};

/** The window's title as bytes: the framework writes WM_NAME in UTF-8, which XFetchName
    does not return. */
std::string titleOf (Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string title;

    // Asks for up to 1024 32-bit units (4096 bytes) from offset 0, of any type, without deleting
    // the property; a longer title comes back cut to that length.
    if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count, &remaining, &data) == Success
        && data != nullptr)
    {
        // Only 8-bit data is taken as text; with format 8, count is the byte count, so no
        // terminator is needed, and other formats leave the title empty.
        if (format == 8)
            title.assign (reinterpret_cast<const char*> (data), count);

        // Freed whenever Xlib handed data back, including when the format was not 8.
        XFree (data);
    }

    return title;
}

/** Calls visit for every mapped window below window with that title and width. */
void forEachWindow (Display* display, Window window, const char* title, int minimumWidth,
                    const std::function<void (Window)>& visit)
{
    XWindowAttributes attributes {};

    // Attributes are fetched only once the title matches; IsViewable needs the window and all its
    // ancestors mapped, and a failed XGetWindowAttributes (a window already gone) skips the visit.
    if (titleOf (display, window) == title && XGetWindowAttributes (display, window, &attributes) != 0
        && attributes.map_state == IsViewable && attributes.width >= minimumWidth)
        visit (window);

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    // Children are walked even below a matching window, so nested windows of the same title are
    // visited too; a failed query ends this branch only.
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
            forEachWindow (display, children[i], title, minimumWidth, visit);

        if (children != nullptr)
            XFree (children);
    }
}
} // namespace

bool isWindowShown (const char* title, int minimumWidth)
{
    const IgnoringVanishedWindows ignoring;
    const auto display = openDisplay();
    bool shown = false;

    // Without a display the answer is false.
    if (display != nullptr)
        forEachWindow (display.get(), DefaultRootWindow (display.get()), title, minimumWidth, [&] (Window) { shown = true; });

    return shown;
}

bool askWindowToClose (const char* title, int minimumWidth)
{
    const IgnoringVanishedWindows ignoring;
    const auto display = openDisplay();

    if (display == nullptr)
        return false;

    // Passing False for only_if_exists makes the server create either atom if it does not exist
    // yet.
    const auto protocols = XInternAtom (display.get(), "WM_PROTOCOLS", False);
    const auto deleteWindow = XInternAtom (display.get(), "WM_DELETE_WINDOW", False);
    bool asked = false;

    forEachWindow (display.get(), DefaultRootWindow (display.get()), title, minimumWidth, [&] (Window window)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        // Format 32 makes data.l hold the protocol atom in l[0] and the timestamp in l[1], the
        // layout WM_PROTOCOLS messages use.
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) deleteWindow;
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask and no propagation, the event goes to the client that created
        // the window.
        XSendEvent (display.get(), window, False, NoEventMask, &event);
        asked = true;
    });

    // XSendEvent only queues; XSync flushes the messages and waits until the server has processed
    // them, so asked means they were delivered before the connection closes.
    XSync (display.get(), False);
    return asked;
}
} // namespace HostedTests
