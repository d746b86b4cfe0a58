/*
 * Gives tests blocking-style helpers over POSIX sockets: an IPv4 address builder, TCP connect with
 * a timeout, a full-text send, reading until the peer closes, a one-shot HTTP GET and a UDP
 * endpoint. Each wait goes through poll with a millisecond bound, so a silent peer costs at most
 * the deadline. httpGet chains connectTo, sendText and readUntilClosed in that order. The Socket
 * wrapper owns every descriptor and closes it when it goes out of scope.
 */
#include "TestSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps a passed deadline to 0, so poll then only checks readiness without waiting.
int millisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void setOption(int fd, int level, int name, int value) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0) throw std::runtime_error("setsockopt failed");
}

}  // namespace

// Throws invalid_argument for text that is not a dotted IPv4 address.
sockaddr_in address(const std::string& ip, int port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, ip.c_str(), &result.sin_addr) != 1) throw std::invalid_argument("bad address " + ip);
    return result;
}

Connection connectTo(const std::string& ip, int port, milliseconds timeout) {
    Connection connection;
    // Non-blocking, so connect returns at once and the wait below is bounded by timeout. The
    // returned socket stays non-blocking.
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_in target = address(ip, port);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        if (errno != EINPROGRESS) {
            connection.error = errno;
            return connection;
        }
        pollfd entry{socket.get(), POLLOUT, 0};
        // Both a poll error and no readiness in time are reported as ETIMEDOUT.
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) != 1) {
            connection.error = ETIMEDOUT;
            return connection;
        }
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            connection.error = error;
            return connection;
        }
    }
    connection.socket = std::move(socket);
    return connection;
}

bool sendText(const Socket& socket, const std::string& text) {
    std::size_t done = 0;
    // Uses a fixed five-second bound, whatever the caller's timeouts are.
    const auto deadline = Clock::now() + milliseconds(5000);
    while (done < text.size()) {
        // With MSG_NOSIGNAL, a closed peer gives EPIPE and false instead of SIGPIPE ending the
        // process.
        const ssize_t sent = ::send(socket.get(), text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // A full send buffer on the non-blocking socket waits here for room until the deadline.
        pollfd entry{socket.get(), POLLOUT, 0};
        if (::poll(&entry, 1, millisLeft(deadline)) != 1) return false;
    }
    return true;
}

Received readUntilClosed(const Socket& socket, milliseconds timeout, std::size_t enough) {
    Received received;
    const auto deadline = Clock::now() + timeout;
    char chunk[65536];
    // The limit is checked before each read, so the bytes can exceed enough by up to one read of
    // 64 KiB.
    while (enough == 0 || received.bytes.size() < enough) {
        pollfd entry{socket.get(), POLLIN, 0};
        if (::poll(&entry, 1, millisLeft(deadline)) != 1) break;
        const ssize_t count = ::recv(socket.get(), chunk, sizeof chunk, 0);
        // A return of 0 is an orderly close, while errors other than EAGAIN and EINTR, such as a
        // reset, also count as closed by the peer.
        if (count <= 0) {
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            received.closedByPeer = true;
            break;
        }
        received.bytes.append(chunk, static_cast<std::size_t>(count));
        received.pieces.push_back(static_cast<std::size_t>(count));
    }
    return received;
}

bool readableWithin(const Socket& socket, milliseconds timeout) {
    pollfd entry{socket.get(), POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(timeout.count())) == 1;
}

HttpExchange httpGet(const std::string& ip, int port, const std::string& target, milliseconds timeout) {
    HttpExchange exchange;
    Connection connection = connectTo(ip, port, timeout);
    exchange.connectError = connection.error;
    if (!connection.socket.valid()) return exchange;
    exchange.connected = true;
    // With Connection: close, the server's close marks the end of the answer for readUntilClosed.
    sendText(connection.socket, "GET " + target + " HTTP/1.1\r\nHost: " + ip + "\r\nConnection: close\r\n\r\n");
    exchange.answer = readUntilClosed(connection.socket, timeout);
    return exchange;
}

UdpEndpoint::UdpEndpoint(const std::string& ip, int port, bool broadcast)
    : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    // SO_REUSEADDR lets several endpoints bind the same address and port.
    setOption(socket_.get(), SOL_SOCKET, SO_REUSEADDR, 1);
    if (broadcast) setOption(socket_.get(), SOL_SOCKET, SO_BROADCAST, 1);
    const sockaddr_in local = address(ip, port);
    if (::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        throw std::runtime_error("bind " + ip + ":" + std::to_string(port) + " failed");
}

// Reports the kernel-chosen port when the endpoint was bound to port 0.
int UdpEndpoint::port() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

bool UdpEndpoint::sendTo(const std::string& ip, int port, const std::string& bytes) const {
    const sockaddr_in target = address(ip, port);
    // True only when the whole datagram went out in one call.
    return ::sendto(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target),
                    sizeof target) == static_cast<ssize_t>(bytes.size());
}

std::optional<Datagram> UdpEndpoint::receive(milliseconds timeout) const {
    pollfd entry{socket_.get(), POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    // Larger than the biggest UDP payload of 65507 bytes, so a datagram is never cut short.
    std::string buffer(70000, '\0');
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t count =
        ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (count < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(count));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return Datagram{buffer, text, ntohs(from.sin_port)};
}

// With a zero timeout, this discards only the datagrams already queued and then returns.
void UdpEndpoint::drain() const {
    while (receive(milliseconds(0))) {
    }
}

}  // namespace simtest
