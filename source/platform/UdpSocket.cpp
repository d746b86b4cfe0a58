#include "platform/UdpSocket.h"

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
// Waits are cut into slices this long so that a cancel request is noticed promptly.
constexpr int cancelSliceMs = 20;

sockaddr_in socketAddress (std::uint32_t hostOrder, int port) noexcept
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_port = htons ((std::uint16_t) port);
    result.sin_addr.s_addr = htonl (hostOrder);
    return result;
}

bool isPort (int port) noexcept { return port >= 0 && port <= 65535; }
} // namespace

UdpSocket::~UdpSocket() { close(); }

UdpSocket::UdpSocket (UdpSocket&& other) noexcept : fd (other.fd) { other.fd = -1; }

UdpSocket& UdpSocket::operator= (UdpSocket&& other) noexcept
{
    if (this != &other)
    {
        close();
        fd = other.fd;
        other.fd = -1;
    }

    return *this;
}

void UdpSocket::close() noexcept
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

bool UdpSocket::open()
{
    close();
    fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd >= 0;
}

bool UdpSocket::setOption (int level, int option, int value)
{
    return fd >= 0 && ::setsockopt (fd, level, option, &value, sizeof (value)) == 0;
}

bool UdpSocket::bind (std::uint32_t localAddress, int port)
{
    if (fd < 0 || ! isPort (port))
        return false;

    const auto local = socketAddress (localAddress, port);
    return ::bind (fd, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0;
}

bool UdpSocket::sendTo (const void* data, std::size_t size, Ipv4Address destination, int port)
{
    // 0.0.0.0 would quietly mean this machine; a port of 0 reaches nobody.
    if (fd < 0 || destination.hostOrder == 0 || port < 1 || port > 65535)
        return false;

    const auto target = socketAddress (destination.hostOrder, port);

    for (;;)
    {
        const auto sent = ::sendto (fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*> (&target), sizeof (target));

        if (sent >= 0)
            return (std::size_t) sent == size;

        if (errno != EINTR)
            return false;
    }
}

UdpSocket::WaitResult UdpSocket::waitReadable (int timeoutMs, const CancelCheck& cancel)
{
    if (fd < 0)
        return WaitResult::failed;

    const Deadline deadline ((std::uint64_t) std::max (0, timeoutMs));

    for (;;)
    {
        if (cancel && cancel())
            return WaitResult::timedOut;

        const auto slice = cancel ? std::min (deadline.remainingMs(), cancelSliceMs) : deadline.remainingMs();
        pollfd p { fd, POLLIN, 0 };
        const auto result = ::poll (&p, 1, slice);

        if (result > 0)
            return (p.revents & POLLIN) != 0 ? WaitResult::ready : WaitResult::failed;

        if (result < 0 && errno != EINTR)
            return WaitResult::failed;

        if (deadline.hasPassed())
            return WaitResult::timedOut;
    }
}

UdpSocket::Datagram UdpSocket::receiveFrom (void* buffer, std::size_t maxBytes)
{
    Datagram result;

    if (fd < 0)
        return result;

    for (;;)
    {
        sockaddr_in sender {};
        socklen_t senderLength = sizeof (sender);
        const auto received = ::recvfrom (fd, buffer, maxBytes, MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*> (&sender), &senderLength);

        if (received >= 0)
        {
            result.size = (int) received;
            result.sender = Ipv4Address { ntohl (sender.sin_addr.s_addr) };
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
