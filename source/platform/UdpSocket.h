#pragma once

#include "platform/Ipv4Address.h"
#include "platform/SocketHandle.h"

#include <cstddef>
#include <cstdint>

namespace platform
{
/** One IPv4 datagram socket, owned and closed by this object.

    Waits are bounded and sliced, so a cancel check is noticed within a few milliseconds.
    One thread uses a socket at a time; different sockets may be used on different threads.
*/
class UdpSocket
{
public:

    /** Owner's thread: makes a fresh socket (closing any earlier one); false when none was given. */
    bool open();

    /** Any thread. */
    [[nodiscard]] bool isOpen() const noexcept { return socket.isValid(); }

    /** Owner's thread: sets an option that takes an int, e.g. SOL_SOCKET / SO_BROADCAST. */
    bool setOption (int level, int option, int value);

    /** Owner's thread: binds to a local address (host order, 0 for every address) and port. */
    bool bind (std::uint32_t localAddress, int port);

    /** Owner's thread: sends one datagram whole or not at all; never raises SIGPIPE. */
    bool sendTo (const void* data, std::size_t size, Ipv4Address destination, int port);

    enum class WaitResult { ready, timedOut, failed };

    /** Owner's thread: waits up to timeoutMs for a datagram; a cancel counts as a time-out. */
    WaitResult waitReadable (int timeoutMs, const CancelCheck& cancel = {});

    static constexpr int nothingYet = -2;

    struct Datagram
    {
        int size = -1;  ///< bytes received, nothingYet when none was waiting, -1 on failure
        Ipv4Address sender;
        int senderPort = 0;
    };

    /** Owner's thread: takes one waiting datagram without blocking; longer ones are cut. */
    Datagram receiveFrom (void* buffer, std::size_t maxBytes);

    /** Owner's thread. */
    void close() noexcept { socket.close(); }

private:
    SocketHandle socket;
};
} // namespace platform
