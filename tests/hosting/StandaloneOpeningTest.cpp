#include "editor/WrappedOVLEditor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// Last: Xlib's macros name words the headers above use.
#include <X11/Xlib.h>

#include <cstdint>
#include <deque>
#include <string>

// The framework's standalone window with the product's editor in it, opened on a display of the
// test's own where the test is the window manager: it carries out the program's requests for the
// window when it chooses, as a window manager on a busy machine does in its own time.
namespace HostedTests
{
namespace
{
class BusyWindowManager
{
public:
    BusyWindowManager() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;

        // Only one client may be a display's manager. As managers do, it lets requests about
        // windows that have gone meanwhile fail quietly (the default handler ends the process).
        previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent* error) {
            refused = refused || error->error_code == BadAccess;
            return 0;
        });
        XSelectInput (display, DefaultRootWindow (display), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync (display, False);
    }

    ~BusyWindowManager()
    {
        if (display == nullptr)
            return;

        XCloseDisplay (display);
        XSetErrorHandler (previousHandler);
    }

    bool isManaging() const { return display != nullptr && ! refused; }

    /** Reads every request that has come: those for the kept window are held in order (how many
        came is counted), others are carried out at once, as managers do for hidden windows. */
    void takeRequests (Window kept)
    {
        XSync (display, False);

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            const auto isKept = holding && windowOf (event) == kept;

            if (event.type == ConfigureRequest)
            {
                if (isKept)
                {
                    held.push_back (event.xconfigurerequest);
                    ++requestsCome;
                }
                else
                    carryOut (event.xconfigurerequest);
            }
            else if (event.type == MapRequest)
            {
                if (isKept)
                    mapAsked = true;
                else
                    XMapWindow (display, event.xmaprequest.window);
            }
        }

        XFlush (display);
    }

    /** Carries out the oldest request held. */
    void carryOutOldest()
    {
        carryOut (held.front());
        held.pop_front();
        XSync (display, False);
    }

    /** Carries out everything held, in order, shows the window if it was asked to, and from then
        on carries out each request as it comes. */
    void catchUp (Window kept)
    {
        for (const auto& request : held)
            carryOut (request);

        held.clear();

        if (mapAsked)
            XMapWindow (display, kept);

        holding = false;
        XSync (display, False);
    }

    int requestsSoFar() const noexcept { return requestsCome; }

    bool isMapped (Window window) const
    {
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    juce::Rectangle<int> placeOf (Window window) const
    {
        Window root = 0, child = 0;
        int x = 0, y = 0, screenX = 0, screenY = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth);
        XTranslateCoordinates (display, window, root, 0, 0, &screenX, &screenY, &child);
        return { screenX, screenY, (int) width, (int) height };
    }

private:
    static Window windowOf (const XEvent& event)
    {
        return event.type == ConfigureRequest ? event.xconfigurerequest.window
               : event.type == MapRequest     ? event.xmaprequest.window
                                              : 0;
    }

    void carryOut (const XConfigureRequestEvent& request)
    {
        XWindowChanges changes {};
        changes.x = request.x;
        changes.y = request.y;
        changes.width = request.width;
        changes.height = request.height;
        changes.border_width = request.border_width;
        changes.sibling = request.above;
        changes.stack_mode = request.detail;
        XConfigureWindow (display, request.window, (unsigned int) request.value_mask, &changes);
    }

    inline static bool refused = false;
    Display* display;
    XErrorHandler previousHandler = nullptr;
    std::deque<XConfigureRequestEvent> held;
    bool holding = true, mapAsked = false;
    int requestsCome = 0;
};

/** Every width a component is resized to. */
struct WidthsTaken final : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component& resized, bool, bool wasResized) override
    {
        if (wasResized)
            widths += std::to_string (resized.getWidth()) + " ";
    }

    std::string widths;
};

double rememberedScale()
{
    juce::PropertiesFile file (WrappedOVLEditor::settingsFile(), WrappedOVLEditor::settingsOptions());
    return file.getDoubleValue ("scaleFactor", 1.0);
}

// Built, the window has asked for its first size (the framework's 128 x 128 in the screen's
// corner), its full size and its place, and to be shown. The manager carries out only the first
// before the program next reads its notices; by then the server still has the window at that
// first size, which the program must not take for a resize: neither the window nor the editor
// shrinks, and the remembered scale stays.
TEST (StandaloneWindowOpening, ALateNoticeOfItsFirstSizeNeitherShrinksTheWindowNorTheRememberedScale)
{
    BusyWindowManager manager;
    ASSERT_TRUE (manager.isManaging()) << "another window manager runs on the test's display";

    auto window = std::make_unique<juce::StandaloneFilterWindow> ("OrvalithV2", juce::Colours::black, nullptr, false);
    auto* editor = dynamic_cast<WrappedOVLEditor*> (window->getAudioProcessor()->getActiveEditor());
    ASSERT_NE (editor, nullptr);

    WidthsTaken editorWidths;
    editor->addComponentListener (&editorWidths);

    // As the framework's program does once the window is built, before its loop first runs.
    window->setVisible (true);
    const auto shown = window->getBounds();
    const auto kept = (Window) reinterpret_cast<std::uintptr_t> (window->getPeer()->getNativeHandle());
    ASSERT_EQ (editor->getWidth(), OVLEditor::designWidth);

    // The program's requests reach the server at its next round trip.
    (void) window->isMinimised();
    manager.takeRequests (kept);
    ASSERT_GE (manager.requestsSoFar(), 2) << "the window asked for no sizes before it was shown";
    const auto before = manager.requestsSoFar();
    manager.carryOutOldest();

    // The program reads the notice and answers it with a request.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] {
        manager.takeRequests (kept);
        return manager.requestsSoFar() > before;
    })) << "the program never answered the notice";

    manager.catchUp (kept);
    const auto settled = [&] {
        manager.takeRequests (kept);
        return manager.isMapped (kept) && manager.placeOf (kept) == window->getBounds();
    };
    ASSERT_TRUE (TestSupport::pumpUntil (settled)) << "the window never settled";

    EXPECT_EQ (window->getBounds().toString().toStdString(), shown.toString().toStdString());
    EXPECT_EQ (editor->getWidth(), OVLEditor::designWidth);
    EXPECT_EQ (editorWidths.widths, "") << "the editor changed its size on the way";

    editor->removeComponentListener (&editorWidths);
    window = nullptr;
    EXPECT_EQ (rememberedScale(), 1.0);
}
} // namespace
} // namespace HostedTests
