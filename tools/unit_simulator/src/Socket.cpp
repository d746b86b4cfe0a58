/*
 * Thin wrappers over POSIX IPv4 sockets: address parsing and formatting, opening bound
 * non-blocking TCP listeners and UDP sockets, polling one descriptor, and sending. Setup failures
 * throw, std::invalid_argument for bad input and std::system_error carrying errno for failed
 * calls. waitFor, sendAll and sendDatagram instead report through return values so worker threads
 * can loop on them. sendAll polls in kPollSliceMs slices so it notices a stop request between
 * waits.
 */
#include "Socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace sim::net {
namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

std::optional<in_addr> parseIpv4(const std::string& text) {
    in_addr address{};
    if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return address;
}

sockaddr_in makeAddress(const std::string& ip, int port) {
    const auto parsed = parseIpv4(ip);
    if (!parsed) throw std::invalid_argument("not an IPv4 address: '" + ip + "'");
    if (port < 0 || port > 65535) throw std::invalid_argument("port out of range: " + std::to_string(port));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port goes into network byte order; boundPort() converts it back.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr = *parsed;
    return address;
}

std::string addressText(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

int boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Gives the port actually bound, which tells the caller what the kernel chose when 0 was
    // requested; -1 when the lookup fails.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    return ntohs(address.sin_port);
}

void setIntOption(int fd, int level, int name, int value) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0) throwErrno("setsockopt");
}

namespace {

Fd openBoundSocket(int type, const std::string& ip, int port, bool shareAddress, const char* what) {
    // The address is built first, so bad input throws before any descriptor exists.
    const sockaddr_in address = makeAddress(ip, port);
    // Non-blocking so callers never stall inside a system call, and close-on-exec so the
    // descriptor does not pass into child processes.
    Fd fd(::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) throwErrno(std::string(what) + ": socket");
    if (shareAddress) setIntOption(fd.get(), SOL_SOCKET, SO_REUSEADDR, 1);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throwErrno(std::string(what) + ": bind " + ip + ":" + std::to_string(port));
    return fd;
}

}  // namespace

Fd openTcpListener(const std::string& ip, int port) {
    // Reuse so a listener can come back right after Refuse mode, despite TIME_WAIT leftovers.
    Fd fd = openBoundSocket(SOCK_STREAM, ip, port, true, "http listener");
    if (::listen(fd.get(), 64) != 0) throwErrno("http listener: listen");
    return fd;
}

Fd openUdpSocket(const std::string& ip, int port, bool shareAddress) {
    return openBoundSocket(SOCK_DGRAM, ip, port, shareAddress, "udp socket");
}

WaitResult waitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready == 0) return WaitResult::Timeout;
    // An interrupted poll counts as a timeout, so callers simply go round their loop again.
    if (ready < 0) return errno == EINTR ? WaitResult::Timeout : WaitResult::Failed;
    if (entry.revents & events) return WaitResult::Ready;
    return WaitResult::Failed;  // POLLERR, POLLHUP or POLLNVAL without the wanted event
}

SendResult sendAll(int fd, const char* data, std::size_t size, const StopSignal& stop,
                   std::chrono::milliseconds stallLimit) {
    auto lastProgress = std::chrono::steady_clock::now();
    while (size > 0) {
        if (stop.requested()) return SendResult::Stopped;
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process; MSG_DONTWAIT keeps each call from blocking.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return SendResult::Failed;
        // The stall clock restarts whenever bytes are accepted, so a slow reader survives; one
        // taking nothing for longer than stallLimit fails after roughly stallLimit / kPollSliceMs
        // polls, 100 for the 10 s default.
        if (std::chrono::steady_clock::now() - lastProgress > stallLimit) return SendResult::Failed;
        if (waitFor(fd, POLLOUT, kPollSliceMs) == WaitResult::Failed) return SendResult::Failed;
    }
    return SendResult::Sent;
}

bool sendDatagram(int fd, const std::string& bytes, const sockaddr_in& destination) {
    const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    // A short write counts as failure, since part of a datagram is not the datagram asked for.
    return sent == static_cast<ssize_t>(bytes.size());
}

}  // namespace sim::net
