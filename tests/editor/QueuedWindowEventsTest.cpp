// The framework hears the display server only when its connection's socket becomes readable.
// An event that a request waiting for an answer has already read off the socket (the framework
// makes such requests from timers and paint calls) would otherwise wait, on a still screen, until
// the server happens to send something else.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

// The test framework uses these names; Xlib's macros of the same names are not needed below.
#undef None
#undef Bool
#undef Status

#include "editor/AboutUs.h"
#include "editor/InfoWindow.h"
#include "editor/WindowFixture.h"
#include "editor/WrappedOVLEditor.h"

#include <functional>
#include <utility>
#include <vector>

namespace
{
/** A top-level window around the editor that counts the requests to close it, as a window
    manager's close button sends them. */
class CountingWindow final : public juce::DocumentWindow
{
public:
    explicit CountingWindow (juce::Component& content)
        : juce::DocumentWindow ("Queued events", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&content, true);
        addToDesktop();
        setVisible (true);
    }

    void closeButtonPressed() override { ++closeRequests; }

    int closeRequests = 0;
};

struct DisplayCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};

/** Asks the window to close over a connection of its own, as a window manager does, and then
    makes the framework's connection wait for an answer before its message loop has looked at
    the socket: the request arrives read, into the client library's queue. */
void sendCloseRequestThatArrivesReadEarly (juce::Component& window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const std::unique_ptr<Display, DisplayCloser> manager (XOpenDisplay (XDisplayString (display)));
    ASSERT_NE (manager, nullptr);

    const auto target = (::Window) window.getPeer()->getNativeHandle();
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = target;
    close.xclient.message_type = XInternAtom (manager.get(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = (long) XInternAtom (manager.get(), "WM_DELETE_WINDOW", False);
    XSendEvent (manager.get(), target, False, NoEventMask, &close);
    XSync (manager.get(), False);

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XSync (display, False);
    ASSERT_GT (XEventsQueued (display, QueuedAlready), 0) << "the close request was not read early";
}
} // namespace

TEST (QueuedWindowEvents, AnEventReadEarlyIsHandledWhileAWindowOfOursIsOpen)
{
    TestSupport::ScopedUserFolders folders;
    QAW::PluginProcessor processor;
    WrappedOVLEditor editor (processor);
    CountingWindow window (editor);
    TestSupport::pumpFor (200);

    sendCloseRequestThatArrivesReadEarly (window);

    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return window.closeRequests == 1; }, 2000))
        << "the close request still waits in the client library's queue";
    window.clearContentComponent();
}

// The About and message windows own themselves and stay open after the host has closed the
// editor that opened them: they must not go deaf to the events read early when it has gone.
TEST (QueuedWindowEvents, AWindowThatOutlivesTheEditorHandlesAnEventReadEarly)
{
    TestSupport::ScopedUserFolders folders;

    const std::vector<std::pair<const char*, std::function<juce::DocumentWindow*()>>> windows {
        { "About", [] { return new AboutUs ("About", juce::Colours::black, "1234", "1.0", "Serial: "); } },
        { "message", [] { return new InfoWindow ("Info", "text", "OK", {}, nullptr); } },
    };

    for (const auto& [name, open] : windows)
    {
        SCOPED_TRACE (name);
        const juce::Component::SafePointer<juce::DocumentWindow> window (open());
        TestSupport::pumpFor (200);

        sendCloseRequestThatArrivesReadEarly (*window);

        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return window == nullptr; }, 2000))
            << "the close request still waits in the client library's queue";
        delete window.getComponent();
    }
}
