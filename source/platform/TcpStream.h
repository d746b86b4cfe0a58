#pragma once

#include "platform/Ipv4Address.h"
#include "platform/MonotonicClock.h"
#include "platform/SocketHandle.h"

#include <cstddef>

namespace platform
{
/** One TCP connection, owned and closed by this object.

    Every wait is bounded by a deadline and can be abandoned through a cancel check, so no
    caller (the message thread included) can be held by a silent or hostile peer.
*/
class TcpStream
{
public:
    enum class ConnectResult
    {
        connected,
        refused,      ///< the peer answered, but not with a connection
        timedOut,     ///< nothing within the time allowed, or the wait was cancelled
        socketFailed  ///< no socket could be made or configured
    };

    /** Opens a connection with a non-blocking connect, waits for it with poll and then asks the
        socket whether it really connected (Linux reports a refusal as writable). */
    ConnectResult connect (Ipv4Address address, int port, int timeoutMs, const CancelCheck& cancel = {});

    [[nodiscard]] bool isOpen() const noexcept { return socket.isValid(); }

    /** Sends every byte or fails; never raises SIGPIPE. */
    bool sendAll (const void* data, std::size_t size, const Deadline& deadline, const CancelCheck& cancel = {});

    enum class WaitResult { ready, timedOut, failed };

    /** Waits until data (or the peer's close) can be read. */
    WaitResult waitReadable (int timeoutMs, const CancelCheck& cancel = {});

    static constexpr int nothingYet = -2;

    /** Reads what is there without waiting: bytes read, 0 when the peer closed, nothingYet
        when no byte is waiting, -1 on error. */
    int readAvailable (void* buffer, std::size_t maxBytes);

    void close() noexcept { socket.close(); }

private:
    SocketHandle socket;
};
} // namespace platform
