#pragma once

namespace QAW
{
/** A TCP or UDP port a socket may talk to or listen on by number: 1 to 65535. Port 0, which
    asks the system to choose, is never a peer's port. Lock-free; any thread. */
[[nodiscard]] constexpr bool isPortNumber (long long number) noexcept
{
    return number >= 1 && number <= 65535;
}
} // namespace QAW
