#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

// Linked into test programs that open windows. They run on a bare virtual display with no window
// manager, where the window-manager atoms the framework looks up (without creating them) do not
// exist, and setting a window property named by a missing atom ends the process. Before the first
// test this creates them and keeps one connection open for the process's life, so the server does
// not reset and drop them.
namespace
{
class BareDisplay final : public ::testing::Environment
{
public:
    void SetUp() override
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

        ASSERT_NE (connection, nullptr) << "no display: run the tests under a virtual display";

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

        // A window that closes itself can be gone on the server while the framework still asks
        // about it; a standalone program's framework ignores that error, a test program must too.
        previousHandler = XSetErrorHandler (&ignoreVanishedWindows);
    }

    void TearDown() override
    {
        if (connection != nullptr)
            XCloseDisplay (connection);
    }

private:
    static int ignoreVanishedWindows (::Display* display, XErrorEvent* error)
    {
        if (error->error_code == BadWindow || previousHandler == nullptr)
            return 0;
        return previousHandler (display, error);
    }

    static inline XErrorHandler previousHandler = nullptr;
    ::Display* connection = nullptr;
};

[[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment (new BareDisplay);
} // namespace
