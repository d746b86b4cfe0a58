#include "platform/TcpStream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace platform
{
namespace
{
// Long waits are cut into slices so that a cancel request is noticed promptly.
constexpr int cancelSliceMs = 20;

/** poll() on one descriptor for up to timeoutMs, in slices, giving up when cancelled.
    Returns the revents, 0 on time-out or cancel, -1 on failure. */
int pollFor (int fd, short events, int timeoutMs, const CancelCheck& cancel)
{
    const Deadline deadline ((std::uint64_t) std::max (0, timeoutMs));

    for (;;)
    {
        if (cancel && cancel())
            return 0;

        const auto slice = cancel ? std::min (deadline.remainingMs(), cancelSliceMs) : deadline.remainingMs();
        pollfd p { fd, events, 0 };
        const auto result = ::poll (&p, 1, slice);

        if (result > 0)
            return p.revents;

        if (result < 0 && errno != EINTR)
            return -1;

        if (deadline.hasPassed())
            return 0;
    }
}
} // namespace

TcpStream::~TcpStream() { close(); }

TcpStream::TcpStream (TcpStream&& other) noexcept : fd (other.fd) { other.fd = -1; }

TcpStream& TcpStream::operator= (TcpStream&& other) noexcept
{
    if (this != &other)
    {
        close();
        fd = other.fd;
        other.fd = -1;
    }

    return *this;
}

void TcpStream::close() noexcept
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

TcpStream::ConnectResult TcpStream::connect (Ipv4Address address, int port, int timeoutMs, const CancelCheck& cancel)
{
    close();

    if (port < 1 || port > 65535)
        return ConnectResult::refused;

    fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (fd < 0)
        return ConnectResult::socketFailed;

    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons ((std::uint16_t) port);
    target.sin_addr.s_addr = htonl (address.hostOrder);

    if (::connect (fd, reinterpret_cast<const sockaddr*> (&target), sizeof (target)) == 0)
        return ConnectResult::connected;

    if (errno != EINPROGRESS && errno != EINTR)
    {
        const auto refused = (errno == ECONNREFUSED);
        close();
        return refused ? ConnectResult::refused : ConnectResult::timedOut;
    }

    const auto events = pollFor (fd, POLLOUT, timeoutMs, cancel);

    if (events <= 0)
    {
        close();
        return ConnectResult::timedOut;
    }

    // Writable alone proves nothing on Linux: a refused connect polls writable too.
    int error = 0;
    socklen_t length = sizeof (error);

    if (::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
    {
        close();
        return error == ECONNREFUSED ? ConnectResult::refused : ConnectResult::timedOut;
    }

    return ConnectResult::connected;
}

bool TcpStream::sendAll (const void* data, std::size_t size, const Deadline& deadline, const CancelCheck& cancel)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        if (fd < 0)
            return false;

        const auto sent = ::send (fd, bytes, size, MSG_NOSIGNAL);

        if (sent > 0)
        {
            bytes += sent;
            size -= (std::size_t) sent;
            continue;
        }

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const auto events = pollFor (fd, POLLOUT, deadline.remainingMs(), cancel);

            if (events > 0 && (events & POLLOUT) != 0)
                continue;
        }

        return false;
    }

    return true;
}

TcpStream::WaitResult TcpStream::waitReadable (int timeoutMs, const CancelCheck& cancel)
{
    if (fd < 0)
        return WaitResult::failed;

    const auto events = pollFor (fd, POLLIN, timeoutMs, cancel);

    if (events < 0)
        return WaitResult::failed;

    // A hang-up or error is reported as readable: the read that follows tells what happened.
    return events == 0 ? WaitResult::timedOut : WaitResult::ready;
}

int TcpStream::readAvailable (void* buffer, std::size_t maxBytes)
{
    if (fd < 0)
        return -1;

    for (;;)
    {
        const auto received = ::recv (fd, buffer, maxBytes, MSG_DONTWAIT);

        if (received >= 0)
            return (int) received;

        if (errno == EINTR)
            continue;

        return (errno == EAGAIN || errno == EWOULDBLOCK) ? nothingYet : -1;
    }
}
} // namespace platform
