#pragma once

#include <functional>

namespace platform
{
/** Asked every few milliseconds during a wait; returning true abandons the wait. */
using CancelCheck = std::function<bool()>;

/** Owns one socket descriptor and closes it; movable, never copied. */
class SocketHandle
{
public:
    SocketHandle() = default;
    explicit SocketHandle (int descriptor) noexcept : fd (descriptor) {}
    ~SocketHandle() { close(); }

    SocketHandle (SocketHandle&& other) noexcept : fd (other.fd) { other.fd = -1; }
    SocketHandle& operator= (SocketHandle&& other) noexcept;
    SocketHandle (const SocketHandle&) = delete;
    SocketHandle& operator= (const SocketHandle&) = delete;

    [[nodiscard]] int get() const noexcept { return fd; }
    [[nodiscard]] bool isValid() const noexcept { return fd >= 0; }

    void close() noexcept;

private:
    int fd = -1;
};

/** poll() on one descriptor for up to timeoutMs, cut into short slices while a cancel check is
    given so that it is noticed promptly. Returns the revents, 0 on time-out or cancel, -1 on
    failure. */
int pollSocket (int fd, short events, int timeoutMs, const CancelCheck& cancel);
} // namespace platform
