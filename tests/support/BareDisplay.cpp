#include "support/BareDisplay.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

namespace TestSupport
{
namespace
{
XErrorHandler previousHandler = nullptr;

// A window that closes itself can be gone on the server while the framework still asks about
// it; a standalone program's framework ignores that error, other programs must too.
int ignoreVanishedWindows (::Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || previousHandler == nullptr)
        return 0;
    return previousHandler (display, error);
}
} // namespace

BareDisplay::BareDisplay()
{
    // A virtual display started without -noreset resets when its last client leaves, and
    // refuses connections meanwhile: parallel test programs come and go, so try again for
    // a while.
    // A connection cut by the reset fails the handshake; that must not end the process.
    const auto previousPipeAction = std::signal (SIGPIPE, SIG_IGN);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while ((connection = XOpenDisplay (nullptr)) == nullptr && std::getenv ("DISPLAY") != nullptr
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    std::signal (SIGPIPE, previousPipeAction);

    if (connection == nullptr)
        return;

    const char* names[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_ALLOWED_ACTIONS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS",
        "KWM_WIN_DECORATION", "_WIN_HINTS",
    };
    for (const auto* name : names)
        XInternAtom (connection, name, False);

    XSync (connection, False);
    previousHandler = XSetErrorHandler (&ignoreVanishedWindows);
}

BareDisplay::~BareDisplay()
{
    if (connection != nullptr)
        XCloseDisplay (connection);
}

namespace
{
// Linked into test programs that open windows: prepares the display before the first test.
class BareDisplayEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        display = std::make_unique<BareDisplay>();
        ASSERT_TRUE (display->isOpen()) << "no display: run the tests under a virtual display";
    }

    void TearDown() override { display.reset(); }

private:
    std::unique_ptr<BareDisplay> display;
};

[[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment (new BareDisplayEnvironment);
} // namespace
} // namespace TestSupport
