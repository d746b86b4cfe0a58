/*
 * Drives the X display the tests run on through one Xlib connection, opened and checked for the
 * XTest extension in the constructor and closed in the destructor, which every method shares.
 * Windows are found or described by walking the window tree down from the root, a few levels deep
 * so that window manager frames are looked through. Positions and pixels are read from the server.
 * Pointer and key input is injected with XTest. Most actions end with XSync, so the server has
 * handled the request before the call returns.
 */
#include "hosting/desktop/Desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace HostedTests
{
namespace
{
// Enough intermediate positions that a drag reads as one to the program under the pointer.
constexpr int stepsPerMove = 8;

// Looks 10 ms apart for a new window to show: five seconds.
constexpr int windowShowLooks = 500;

// Gives the WM_NAME text, or an empty string when the window has none or the request fails; the
// value Xlib allocated is freed after copying.
std::string titleOf (Display* display, Window window)
{
    XTextProperty property {};

    if (XGetWMName (display, window, &property) == 0 || property.value == nullptr)
        return {};

    // Built from exactly nitems bytes, without relying on a terminator.
    std::string title (reinterpret_cast<const char*> (property.value), property.nitems);
    XFree (property.value);
    return title;
}

/** A window's parent and children, the children from the bottom of the stack up. */
struct Family
{
    Window parent = 0;
    std::vector<Window> children;
};

// Nothing when XQueryTree fails, as it does for a window that has gone; a childless window gives
// an empty list.
std::optional<Family> familyOf (Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return std::nullopt;

    // The children are copied into the vector before Xlib's array is freed below.
    Family family { parent, { children, children + count } };

    if (children != nullptr)
        XFree (children);

    return family;
}

// Fills the caller's attributes; IsViewable means the window and all its ancestors are mapped.
bool isShown (Display* display, Window window, XWindowAttributes& attributes)
{
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}
} // namespace

// XOpenDisplay with no name uses the DISPLAY environment variable.
Desktop::Desktop() : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        throw std::runtime_error ("no X display to drive");

    int event = 0, error = 0, major = 0, minor = 0;

    // The destructor does not run when the constructor throws, so the connection is closed here by
    // hand.
    if (! XTestQueryExtension (display, &event, &error, &major, &minor))
    {
        XCloseDisplay (display);
        throw std::runtime_error ("the X display has no input test extension");
    }

    // Windows of the programs under test come and go while we look at them.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

Desktop::~Desktop()
{
    XCloseDisplay (display);
}

std::optional<Desktop::WindowId> Desktop::findShownWindow (const std::string& title) const
{
    return findShownWindowBelow (DefaultRootWindow (display), title, 0);
}

// Children are visited bottom to top and each later match replaces the earlier one, so the topmost
// match wins. Root's children are at depth 0, and recursion stops once depth reaches 3, so windows
// up to four levels below the root are checked.
std::optional<Desktop::WindowId> Desktop::findShownWindowBelow (WindowId parentWindow, const std::string& title, int depth) const
{
    // A window manager puts each program's window into a frame of its own (sometimes two deep),
    // and only the program's own window carries its title.
    constexpr int deepestFrame = 3;

    const auto family = familyOf (display, parentWindow);
    std::optional<WindowId> found;

    // A parent that vanished mid-walk yields no match rather than an error.
    if (! family)
        return found;

    // The topmost match wins.
    for (const auto child : family->children)
    {
        XWindowAttributes attributes {};

        // An unmapped child is skipped along with everything inside it.
        if (! isShown (display, child, attributes))
            continue;

        // A window whose title matches is not searched inside. A match found deeper inside a later
        // sibling still replaces this one.
        if (titleOf (display, child) == title)
            found = child;
        else if (depth < deepestFrame)
            if (const auto inside = findShownWindowBelow (child, title, depth + 1))
                found = inside;
    }

    return found;
}

std::string Desktop::describeShownWindows() const
{
    std::string described;
    describeShownWindowsBelow (DefaultRootWindow (display), 0, described);
    return described.empty() ? "no shown window with a title" : described;
}

// Walks the tree by the same rules as findShownWindowBelow, but appends every titled window
// instead of stopping at one, and does not look inside a titled window.
void Desktop::describeShownWindowsBelow (WindowId parentWindow, int depth, std::string& into) const
{
    constexpr int deepestFrame = 3;

    if (const auto family = familyOf (display, parentWindow))
        for (const auto child : family->children)
        {
            XWindowAttributes attributes {};

            if (! isShown (display, child, attributes))
                continue;

            if (const auto title = titleOf (display, child); ! title.empty())
            {
                // A window that disappears between the two lookups is left out; entries read like
                // "Editor" at 10,20 300x200, joined by "; ".
                if (const auto area = areaOf (child))
                    into += (into.empty() ? "" : "; ") + ("\"" + title + "\" at " + std::to_string (area->x) + ","
                                                           + std::to_string (area->y) + " " + std::to_string (area->width) + "x"
                                                           + std::to_string (area->height));
            }
            else if (depth < deepestFrame)
            {
                describeShownWindowsBelow (child, depth + 1, into);
            }
        }
}

// The attributes give only the size; the position comes from translating the window's (0,0) into
// root coordinates, so it is on-screen even inside a frame.
std::optional<ScreenArea> Desktop::areaOf (WindowId window) const
{
    XWindowAttributes attributes {};
    Window child = 0;
    int x = 0, y = 0;

    if (XGetWindowAttributes (display, window, &attributes) == 0
        || ! XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child))
        return std::nullopt;

    return ScreenArea { x, y, attributes.width, attributes.height };
}

// Restacks the window above its siblings only.
void Desktop::raise (WindowId window) const
{
    XRaiseWindow (display, window);
    XSync (display, False);
}

std::vector<ScreenArea> Desktop::windowsOver (WindowId window) const
{
    std::vector<ScreenArea> over;
    const auto area = areaOf (window);
    const auto rootWindow = DefaultRootWindow (display);

    // The window's own top-level ancestor is what the stacking order knows of it.
    auto topLevel = (Window) window;
    // Climbs until the parent is the root, leaving topLevel as the root's child that contains the
    // window; a window that is already a root child is kept as it is.
    for (auto family = familyOf (display, topLevel); family && family->parent != rootWindow && family->parent != 0;
         family = familyOf (display, topLevel))
        topLevel = family->parent;

    // The root's children from the bottom of the stack up, so everything after topLevel is above
    // it.
    const auto stack = familyOf (display, rootWindow);

    if (! area || ! stack)
        return over;

    const auto ours = std::find (stack->children.begin(), stack->children.end(), topLevel);

    // When topLevel is not among them, the loop starts at the end and the result is empty.
    for (auto above = ours == stack->children.end() ? ours : ours + 1; above != stack->children.end(); ++above)
    {
        XWindowAttributes attributes {};

        // InputOnly windows draw nothing, so they cover no pixels.
        if (! isShown (display, *above, attributes) || attributes.c_class == InputOnly)
            continue;

        // A root child's x and y are relative to the root, the same space as area.
        const ScreenArea other { attributes.x, attributes.y, attributes.width, attributes.height };

        // The test is half-open on both axes: a window at x 100 beside an area from x 0 and 100
        // wide only touches it and is not counted.
        if (other.x < area->x + area->width && area->x < other.x + other.width
            && other.y < area->y + area->height && area->y < other.y + other.height)
            over.push_back (other);
    }

    return over;
}

void Desktop::move (WindowId window, ScreenPoint topLeft) const
{
    // The coordinates are relative to the parent, which matches the screen only for a root child.
    XMoveWindow (display, window, topLeft.x, topLeft.y);
    XSync (display, False);
}

void Desktop::focus (WindowId window) const
{
    // RevertToParent sends the focus to the parent if this window becomes unviewable.
    XSetInputFocus (display, window, RevertToParent, CurrentTime);
    XSync (display, False);
}

bool Desktop::hasKeyboard (WindowId window) const
{
    Window focused = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focused, &revertTo);

    // Up from the window that has the keyboard, to the root.
    for (auto current = focused; current != None && current != PointerRoot;)
    {
        if (current == window)
            return true;

        const auto family = familyOf (display, current);

        // A window that vanished mid-walk counts as not having the keyboard.
        if (! family)
            return false;

        current = family->parent;
    }

    return false;
}

Desktop::WindowId Desktop::createWindow (ScreenArea area) const
{
    // The window is a child of the root, with no border and a background pixel of 0.
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), area.x, area.y,
                                             (unsigned int) area.width, (unsigned int) area.height, 0, 0, 0);
    XMapWindow (display, window);
    XSync (display, False);

    // A window manager frames and places the window before it shows: only then is it where it
    // stays.
    XWindowAttributes attributes {};

    // Polls up to 500 times, 10 ms apart. The window is returned even if it never became viewable.
    for (int look = 0; look < windowShowLooks && ! isShown (display, window, attributes); ++look)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return window;
}

void Desktop::destroyWindow (WindowId window) const
{
    XDestroyWindow (display, window);
    XSync (display, False);
}

void Desktop::moveTo (ScreenPoint point) const
{
    // Absolute coordinates on the default screen; each motion is synced so the steps arrive one by
    // one.
    XTestFakeMotionEvent (display, DefaultScreen (display), point.x, point.y, CurrentTime);
    XSync (display, False);
}

void Desktop::drag (ScreenPoint from, const std::vector<ScreenPoint>& through) const
{
    moveTo (from);
    XTestFakeButtonEvent (display, Button1, True, CurrentTime);
    XSync (display, False);

    auto last = from;

    for (const auto& next : through)
    {
        // Integer steps. From (0,0) to (10,0), step 1 moves to x 1, step 4 to x 5 and step 8 to x
        // 10, so each segment ends exactly on its point. An empty list gives a press and release
        // at the same place, a click.
        for (int step = 1; step <= stepsPerMove; ++step)
            moveTo ({ last.x + (next.x - last.x) * step / stepsPerMove, last.y + (next.y - last.y) * step / stepsPerMove });

        last = next;
    }

    XTestFakeButtonEvent (display, Button1, False, CurrentTime);
    XSync (display, False);
}

void Desktop::sendKey (unsigned long keysym, bool withShift, bool withControl) const
{
    // Zero means no key in the current mapping produces this keysym.
    const auto code = XKeysymToKeycode (display, keysym);

    if (code == 0)
        throw std::runtime_error ("no key gives keysym " + std::to_string (keysym));

    // The modifier's keycode is looked up on every press and release.
    const auto hold = [this] (KeySym modifier, bool down)
    {
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, modifier), down ? True : False, CurrentTime);
    };

    // Control then Shift go down and come up in reverse order. The events are only flushed by the
    // single XSync at the end.
    if (withControl)
        hold (XK_Control_L, true);

    if (withShift)
        hold (XK_Shift_L, true);

    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);

    if (withShift)
        hold (XK_Shift_L, false);

    if (withControl)
        hold (XK_Control_L, false);

    XSync (display, False);
}

void Desktop::type (const std::string& text) const
{
    for (const auto character : text)
    {
        // Printable ASCII characters are their own keysyms; a key whose plain symbol differs
        // from the character needs Shift (capitals, most punctuation).
        const auto keysym = (KeySym) (unsigned char) character;
        const auto code = XKeysymToKeycode (display, keysym);
        // This is the key's symbol at group 0, level 0: for "A" it is "a", so Shift is held. When
        // no key gives the character, plain is NoSymbol and sendKey throws on the zero keycode.
        const auto plain = code != 0 ? XkbKeycodeToKeysym (display, code, 0, 0) : NoSymbol;
        sendKey (keysym, plain != keysym, false);
    }
}

void Desktop::pressKey (const std::string& keyName, bool withControl) const
{
    // Takes X keysym names such as "Return"; Shift is never added.
    const auto keysym = XStringToKeysym (keyName.c_str());

    if (keysym == NoSymbol)
        throw std::runtime_error ("unknown key " + keyName);

    sendKey (keysym, false, withControl);
}

ScreenPoint Desktop::screenSize() const
{
    // The pair holds the width and height, not a point.
    return { DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
}

// Reads the root window's pixels row by row, index y * width + x. A failed read, such as one for
// an area off the screen, gives an empty result. The values are the server's raw pixel values.
std::vector<std::uint32_t> Desktop::pixels (ScreenArea area) const
{
    std::vector<std::uint32_t> result;
    auto* image = XGetImage (display, DefaultRootWindow (display), area.x, area.y, (unsigned int) area.width,
                             (unsigned int) area.height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return result;

    result.reserve ((size_t) (area.width * area.height));

    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            result.push_back ((std::uint32_t) XGetPixel (image, x, y));

    XDestroyImage (image);
    return result;
}
} // namespace HostedTests
