/*
 * Wraps an IPv4 datagram socket. open makes it, setOption and bind configure it, sendTo sends one
 * datagram, and waitReadable followed by receiveFrom takes one in. The socket is made without
 * SOCK_NONBLOCK, so receiveFrom passes MSG_DONTWAIT to return at once with nothingYet when nothing
 * waits. Callers pass addresses and ports in host order, and socketAddress converts them.
 */
#include "platform/UdpSocket.h"

#include "untrusted/PortNumber.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace platform
{
namespace
{
// Takes host-order values and converts both to the network order that sockaddr_in requires.
sockaddr_in socketAddress (std::uint32_t hostOrder, int port) noexcept
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_port = htons ((std::uint16_t) port);
    result.sin_addr.s_addr = htonl (hostOrder);
    return result;
}

// Port 0 asks the system for a free one.
bool isPortToBind (int port) noexcept { return port == 0 || QAW::isPortNumber (port); }
} // namespace

bool UdpSocket::open()
{
    // Any earlier socket is closed first, so a failed open leaves none open.
    close();
    socket = SocketHandle (::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    return socket.isValid();
}

bool UdpSocket::setOption (int level, int option, int value)
{
    return isOpen() && ::setsockopt (socket.get(), level, option, &value, sizeof (value)) == 0;
}

bool UdpSocket::bind (std::uint32_t localAddress, int port)
{
    // Port 0 passes here, unlike in sendTo.
    if (! isOpen() || ! isPortToBind (port))
        return false;

    const auto local = socketAddress (localAddress, port);
    return ::bind (socket.get(), reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0;
}

bool UdpSocket::sendTo (const void* data, std::size_t size, Ipv4Address destination, int port)
{
    // 0.0.0.0 would quietly mean this machine; a port of 0 reaches nobody.
    if (! isOpen() || destination.hostOrder == 0 || ! QAW::isPortNumber (port))
        return false;

    const auto target = socketAddress (destination.hostOrder, port);

    for (;;)
    {
        const auto sent = ::sendto (socket.get(), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*> (&target), sizeof (target));

        // A short count is reported as failure; the rest of a datagram is never sent separately.
        if (sent >= 0)
            return (std::size_t) sent == size;

        if (errno != EINTR)
            return false;
    }
}

UdpSocket::WaitResult UdpSocket::waitReadable (int timeoutMs, const CancelCheck& cancel)
{
    if (! isOpen())
        return WaitResult::failed;

    const auto events = pollSocket (socket.get(), POLLIN, timeoutMs, cancel);

    if (events == 0)
        return WaitResult::timedOut;

    // A wake-up without POLLIN, such as POLLERR alone, counts as failed, as does a poll failure.
    return events > 0 && (events & POLLIN) != 0 ? WaitResult::ready : WaitResult::failed;
}

UdpSocket::Datagram UdpSocket::receiveFrom (void* buffer, std::size_t maxBytes)
{
    Datagram result;

    if (! isOpen())
        return result;

    for (;;)
    {
        sockaddr_in sender {};
        socklen_t senderLength = sizeof (sender);
        const auto received = ::recvfrom (socket.get(), buffer, maxBytes, MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*> (&sender), &senderLength);

        if (received >= 0)
        {
            // When maxBytes is smaller than the datagram, received is the cut length and the rest
            // of that datagram is lost.
            result.size = (int) received;
            result.sender = Ipv4Address { ntohl (sender.sin_addr.s_addr) };
            // The port is converted back to host order to match how sender is stored.
            result.senderPort = ntohs (sender.sin_port);
            return result;
        }

        if (errno == EINTR)
            continue;

        // A datagram that failed its checksum is dropped after poll already reported it.
        result.size = (errno == EAGAIN || errno == EWOULDBLOCK) ? nothingYet : -1;
        return result;
    }
}
} // namespace platform
