#pragma once

#include "Fd.h"
#include "StopSignal.h"

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace sim::net {

// Threads poll in slices no longer than this so a stop request is noticed promptly.
constexpr int kPollSliceMs = 100;

std::optional<in_addr> parseIpv4(const std::string& text);
sockaddr_in makeAddress(const std::string& ip, int port);  // throws std::invalid_argument
std::string addressText(const in_addr& address);
int boundPort(int fd);

void setIntOption(int fd, int level, int name, int value);  // throws std::system_error

Fd openTcpListener(const std::string& ip, int port);                      // throws std::system_error
Fd openUdpSocket(const std::string& ip, int port, bool shareAddress);     // throws std::system_error

enum class WaitResult { Ready, Timeout, Failed };
WaitResult waitFor(int fd, short events, int timeoutMs);

enum class SendResult { Sent, Stopped, Failed };
// Gives up when the peer takes nothing for stallLimit, so a client that never reads cannot
// pin a thread.
SendResult sendAll(int fd, const char* data, std::size_t size, const StopSignal& stop,
                   std::chrono::milliseconds stallLimit = std::chrono::seconds(10));

bool sendDatagram(int fd, const std::string& bytes, const sockaddr_in& destination);

}  // namespace sim::net
