/*
 * Gives a socket descriptor a single owner through SocketHandle and bounds waits on it with
 * pollSocket, which the TCP and UDP wrappers wait through.
 */
#include "platform/SocketHandle.h"

#include "platform/MonotonicClock.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform
{
namespace
{
constexpr int cancelSliceMs = 20;
} // namespace

SocketHandle& SocketHandle::operator= (SocketHandle&& other) noexcept
{
    // Without this check, a self-move would close the descriptor and then keep its number.
    if (this != &other)
    {
        close();
        fd = other.fd;
        other.fd = -1;
    }

    return *this;
}

void SocketHandle::close() noexcept
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

int pollSocket (int fd, short events, int timeoutMs, const CancelCheck& cancel)
{
    const Deadline deadline ((std::uint64_t) std::max (0, timeoutMs));

    for (;;)
    {
        if (cancel && cancel())
            return 0;

        // With a cancel check, each poll lasts at most 20 ms: a 50 ms wait runs as slices of 20,
        // 20, then about 10.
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
} // namespace platform
