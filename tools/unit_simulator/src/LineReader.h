#pragma once

#include <optional>
#include <string>

namespace sim {

// Collects whole lines from a descriptor without ever blocking longer than asked, so the
// caller can keep an eye on signals between reads.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    enum class Status { Line, Idle, Closed };
    // Line: `line` holds the next line without its terminator. Idle: nothing complete within
    // timeoutMs. Closed: end of input and nothing left (a last unterminated line is still a Line).
    Status next(std::string& line, int timeoutMs);

private:
    bool takeLine(std::string& line);

    int fd_;
    std::string pending_;
    bool closed_ = false;
};

}  // namespace sim
