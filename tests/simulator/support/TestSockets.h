#pragma once

#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

using std::chrono::milliseconds;

// How long a test waits for what the unit does at once; only a fault comes near it.
constexpr milliseconds kDeadline{5000};

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

sockaddr_in address(const std::string& ip, int port);

struct Connection {
    Socket socket;
    int error = 0;  // errno of a failed connect
};
Connection connectTo(const std::string& ip, int port, milliseconds timeout = milliseconds(2000));

bool sendText(const Socket& socket, const std::string& text);

struct Received {
    std::string bytes;
    std::vector<std::size_t> pieces;  // sizes of the individual reads, to see trickling
    bool closedByPeer = false;        // orderly end or reset, as opposed to the deadline
};
// Reads until the peer closes, the deadline passes or `enough` bytes arrived (0: no limit).
Received readUntilClosed(const Socket& socket, milliseconds timeout, std::size_t enough = 0);
bool readableWithin(const Socket& socket, milliseconds timeout);

struct HttpExchange {
    bool connected = false;
    int connectError = 0;
    Received answer;
};
HttpExchange httpGet(const std::string& ip, int port, const std::string& target,
                     milliseconds timeout = milliseconds(5000));

struct Datagram {
    std::string bytes;
    std::string fromAddress;
    int fromPort = 0;
};

class UdpEndpoint {
public:
    UdpEndpoint(const std::string& ip, int port, bool broadcast = false);
    int port() const;
    bool sendTo(const std::string& ip, int port, const std::string& bytes) const;
    std::optional<Datagram> receive(milliseconds timeout) const;
    void drain() const;

private:
    Socket socket_;
};

}  // namespace simtest
