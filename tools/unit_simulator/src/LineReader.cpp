/*
 * Buffers bytes from a descriptor and hands them out one line at a time, dropping a trailing CR,
 * with each read waiting at most the given timeout.
 */
#include "LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

// Leaves pending_ alone until a newline arrives; "ab\r\ncd" yields "ab" and keeps "cd".
bool LineReader::takeLine(std::string& line) {
    const auto newline = pending_.find('\n');
    if (newline == std::string::npos) return false;
    line = pending_.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pending_.erase(0, newline + 1);
    return true;
}

LineReader::Status LineReader::next(std::string& line, int timeoutMs) {
    if (takeLine(line)) return Status::Line;
    if (closed_) {
        if (pending_.empty()) return Status::Closed;
        line.swap(pending_);
        pending_.clear();
        return Status::Line;
    }

    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, timeoutMs) <= 0) return Status::Idle;  // EINTR too: let the caller look at signals

    char chunk[4096];
    const ssize_t received = ::read(fd_, chunk, sizeof chunk);
    if (received < 0 && (errno == EINTR || errno == EAGAIN)) return Status::Idle;
    // Zero bytes means end of input, and any other read error is treated the same way.
    if (received <= 0)
        closed_ = true;
    else
        pending_.append(chunk, static_cast<std::size_t>(received));
    if (takeLine(line)) return Status::Line;
    if (closed_) return next(line, 0);  // hands out an unterminated last line, or says Closed
    return Status::Idle;
}

}  // namespace sim
