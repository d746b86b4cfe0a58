/*
 * Collects X protocol errors two ways at once. A process-wide Xlib error handler appends to a list
 * it finds through file-level globals. A RECORD context on a second connection captures the error
 * packets the server sends to clients that connect later. The constructor opens the control and
 * data connections, installs the handler, creates the context on control and enables it
 * asynchronously on data. fromTheServer disables the context on control and pumps data until the
 * end-of-data marker arrives. The destructor drains the record if needed, frees the context,
 * closes both connections and restores the previous handler.
 */
#include "hosting/XErrorLog.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace HostedTests
{
namespace
{
// Bounds how long fromTheServer waits for the end-of-data marker.
constexpr auto handOverDeadline = std::chrono::seconds (10);

// The handler is a plain function: it finds the log through these.
std::mutex handlerLock;
// Points at Recording::handled while an XErrorLog exists and is null otherwise; only touched under
// handlerLock.
std::vector<XError>* handlerErrors = nullptr;

// Returning 0 lets the process go on; errors that arrive while no log exists are dropped.
int recordError (Display*, XErrorEvent* event)
{
    const std::lock_guard<std::mutex> lock (handlerLock);

    if (handlerErrors != nullptr)
        handlerErrors->push_back ({ event->error_code, event->request_code, event->minor_code, event->resourceid });

    return 0;
}
} // namespace

/** The handler's list and the server's: the recording reads the server's on a connection of
    its own, which RECORD takes over once enabled. */
struct XErrorLog::Recording
{
    XErrorHandler previousHandler = nullptr;
    std::vector<XError> handled;

    // The connection the context is enabled on; once RECORD takes it over, it is only pumped
    // through XRecordProcessReplies.
    Display* data = nullptr;
    XRecordContext context = 0;
    std::vector<XError> recorded;
    // Set by intercepted when the end-of-data block arrives; fromTheServer waits on it.
    bool ended = false;

    // Runs inside XRecordProcessReplies, on the thread that calls it.
    static void intercepted (XPointer closure, XRecordInterceptData* intercepted)
    {
        auto& self = *reinterpret_cast<Recording*> (closure);

        if (intercepted->category == XRecordEndOfData)
            self.ended = true;

        // An error is the one 32-byte message from the server whose first byte is 0.
        if (intercepted->category == XRecordFromServer && intercepted->data_len * 4 >= sizeof (xError)
            && intercepted->data[0] == X_Error)
        {
            // data_len counts 4-byte units, so the check above keeps this copy inside the record.
            xError error;
            std::memcpy (&error, intercepted->data, sizeof (error));
            self.recorded.push_back ({ error.errorCode, error.majorCode, error.minorCode, error.resourceID });
        }

        // Every intercepted block is freed here, whatever its category.
        XRecordFreeData (intercepted);
    }
};

XErrorLog::XErrorLog() : recording (std::make_unique<Recording>())
{
    control = XOpenDisplay (nullptr);
    recording->data = XOpenDisplay (nullptr);

    int major = 0, minor = 0;

    // A failed connection or a missing RECORD extension throws before the handler is installed.
    if (control == nullptr || recording->data == nullptr || XRecordQueryVersion (control, &major, &minor) == 0)
        throw std::runtime_error ("needs an X display with the RECORD extension");

    {
        const std::lock_guard<std::mutex> lock (handlerLock);
        handlerErrors = &recording->handled;
        // The previous handler is kept for the destructor; the lock keeps recordError from seeing
        // the pointer and handler half set.
        recording->previousHandler = XSetErrorHandler (&recordError);
    }

    // Errors only, of the clients that come after this one.
    auto* range = XRecordAllocRange();
    // Covers every error code a byte can hold except 0.
    range->errors.first = 1;
    range->errors.last = 255;
    // Only clients that connect after the context is created, so neither of this object's two
    // connections is recorded.
    XRecordClientSpec clients = XRecordFutureClients;
    recording->context = XRecordCreateContext (control, 0, &clients, 1, &range, 1);
    XFree (range);
    // The context must exist at the server before the data connection enables it.
    XSync (control, False);

    // From here data belongs to RECORD, and this Recording is the closure that intercepted
    // receives.
    if (recording->context == 0
        || XRecordEnableContextAsync (recording->data, recording->context, &Recording::intercepted,
                                      reinterpret_cast<XPointer> (recording.get())) == 0)
        throw std::runtime_error ("the server would not record");
}

XErrorLog::~XErrorLog()
{
    // An unfinished recording is first drained so the server has ended it before the context is
    // freed.
    if (recording->context != 0 && ! recording->ended)
        fromTheServer();

    if (recording->context != 0)
        XRecordFreeContext (control, recording->context);

    // Both connections are closed before the handler is restored below.
    XCloseDisplay (recording->data);
    XCloseDisplay (control);

    const std::lock_guard<std::mutex> lock (handlerLock);
    XSetErrorHandler (recording->previousHandler);
    handlerErrors = nullptr;
}

std::vector<XError> XErrorLog::inThisProcess() const
{
    const std::lock_guard<std::mutex> lock (handlerLock);
    // Returns a copy taken under the lock, so the handler may keep appending afterwards.
    return recording->handled;
}

std::vector<XError> XErrorLog::fromTheServer()
{
    if (! recording->ended)
    {
        // The server hands over what it recorded before the end of the data.
        XRecordDisableContext (control, recording->context);
        // Makes the disable request reach the server before data is pumped for the end marker.
        XSync (control, False);

        const auto deadline = std::chrono::steady_clock::now() + handOverDeadline;

        while (! recording->ended && std::chrono::steady_clock::now() < deadline)
        {
            // Handles the replies already received on data and returns, so the loop polls it.
            XRecordProcessReplies (recording->data);

            if (! recording->ended)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        // After the ten-second deadline without the marker, ended stays false and this throws.
        if (! recording->ended)
            throw std::runtime_error ("the server did not end its record");
    }

    // Once ended is set, later calls return the same list without waiting.
    return recording->recorded;
}

std::string XErrorLog::describe (const std::vector<XError>& errors) const
{
    std::string text;

    for (const auto& error : errors)
    {
        char errorName[128] = {}, requestName[128] = {};
        // The request name comes from Xlib's error database under XRequest with the major code;
        // without an entry, major 20 reads as "request 20".
        XGetErrorText (control, error.errorCode, errorName, sizeof (errorName));
        XGetErrorDatabaseText (control, "XRequest", std::to_string (error.majorCode).c_str(),
                               ("request " + std::to_string (error.majorCode)).c_str(), requestName, sizeof (requestName));
        text += std::string (errorName) + " on " + requestName + " (minor " + std::to_string (error.minorCode)
                + ", resource " + std::to_string (error.resource) + ")\n";
    }

    // An empty list reads as "none".
    return text.empty() ? "none" : text;
}
} // namespace HostedTests
