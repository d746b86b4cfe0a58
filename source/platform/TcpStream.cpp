/*
 * Wraps a non-blocking TCP socket. connect, sendAll and waitReadable all wait through pollSocket,
 * bounded by a timeout or the caller's Deadline and stopped by the cancel check; readAvailable
 * never waits. Every failed connect closes the socket, so isOpen shows whether a connection
 * stands, while a failed sendAll leaves it open.
 */
#include "platform/TcpStream.h"

#include "untrusted/PortNumber.h"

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
TcpStream::ConnectResult TcpStream::connect (Ipv4Address address, int port, int timeoutMs, const CancelCheck& cancel)
{
    // Dropping any earlier connection first is what makes every failure below leave the stream
    // closed.
    close();

    // An unusable port is reported as refused before any socket is made.
    if (! QAW::isPortNumber (port))
        return ConnectResult::refused;

    socket = SocketHandle (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));

    if (! isOpen())
        return ConnectResult::socketFailed;

    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons ((std::uint16_t) port);
    target.sin_addr.s_addr = htonl (address.hostOrder);

    if (::connect (socket.get(), reinterpret_cast<const sockaddr*> (&target), sizeof (target)) == 0)
        return ConnectResult::connected;

    // EINPROGRESS is the usual non-blocking answer and EINTR also leaves the connect running, so
    // both go on to wait. Other errors end the connect at once, and only ECONNREFUSED is reported
    // as refused.
    if (errno != EINPROGRESS && errno != EINTR)
    {
        const auto refused = (errno == ECONNREFUSED);
        close();
        return refused ? ConnectResult::refused : ConnectResult::timedOut;
    }

    const auto events = pollSocket (socket.get(), POLLOUT, timeoutMs, cancel);

    // A cancel, a time-out and a failed poll are all reported as timedOut.
    if (events <= 0)
    {
        close();
        return ConnectResult::timedOut;
    }

    // Writable alone proves nothing on Linux: a refused connect polls writable too.
    int error = 0;
    socklen_t length = sizeof (error);

    if (::getsockopt (socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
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
        if (! isOpen())
            return false;

        const auto sent = ::send (socket.get(), bytes, size, MSG_NOSIGNAL);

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
            // A full send buffer waits for POLLOUT within what is left of the one deadline, so all
            // retries together stay inside it. A wake-up without POLLOUT fails the send.
            const auto events = pollSocket (socket.get(), POLLOUT, deadline.remainingMs(), cancel);

            if (events > 0 && (events & POLLOUT) != 0)
                continue;
        }

        return false;
    }

    return true;
}

TcpStream::WaitResult TcpStream::waitReadable (int timeoutMs, const CancelCheck& cancel)
{
    if (! isOpen())
        return WaitResult::failed;

    const auto events = pollSocket (socket.get(), POLLIN, timeoutMs, cancel);

    if (events < 0)
        return WaitResult::failed;

    // A hang-up or error is reported as readable: the read that follows tells what happened.
    return events == 0 ? WaitResult::timedOut : WaitResult::ready;
}

int TcpStream::readAvailable (void* buffer, std::size_t maxBytes)
{
    if (! isOpen())
        return -1;

    for (;;)
    {
        const auto received = ::recv (socket.get(), buffer, maxBytes, MSG_DONTWAIT);

        if (received >= 0)
            return (int) received;

        if (errno == EINTR)
            continue;

        // nothingYet keeps "no data yet" apart from 0, which recv returns once the peer has
        // closed.
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? nothingYet : -1;
    }
}
} // namespace platform
