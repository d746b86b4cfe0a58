#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace HostedTests
{
/** One X protocol error as the server sent it to a client. */
struct XError
{
    int errorCode = 0;
    int majorCode = 0; // the request that failed
    int minorCode = 0;
    unsigned long resource = 0; // the id, or for BadAtom the atom, that the request named
};

/** The X protocol errors of the deliverables a test runs, seen two ways:

    - in this process, through an error handler that records each error and lets the process go
      on, where the default handler ends it (as it ends a host that installs none): a plug-in
      that makes an error would take its host down;
    - at the server, for every client that connects after this was made, whichever process it
      belongs to: the standalone program keeps its errors to itself with a handler of its own,
      and a plug-in's connection may not have read its errors yet when the test looks.

    Make it after the host's own connections, so that the server's side holds the deliverable's
    clients only. One at a time; message thread only.
*/
class XErrorLog
{
public:
    /** Throws std::runtime_error without a display or without its RECORD extension. */
    XErrorLog();
    ~XErrorLog();

    XErrorLog (const XErrorLog&) = delete;
    XErrorLog& operator= (const XErrorLog&) = delete;

    /** The errors the handler was called with so far, on any of this process's connections. */
    std::vector<XError> inThisProcess() const;

    /** Everything the server sent, up to now, to the clients that connected after this was
        made; waits until the server has handed all of it over. Ends the recording. */
    std::vector<XError> fromTheServer();

    /** One line per error, with the server's names for the error and the request. */
    std::string describe (const std::vector<XError>& errors) const;

private:
    struct Recording;

    Display* control = nullptr;
    std::unique_ptr<Recording> recording;
};
} // namespace HostedTests
