#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform
{
/** One IPv4 address of an interface that is up, with the target a discovery probe for its
    subnet is sent to. */
struct Ipv4InterfaceAddress
{
    std::string interfaceName;
    std::uint32_t address = 0;          ///< host order
    std::uint32_t netmask = 0;          ///< host order
    bool canBroadcast = false;
    std::uint32_t broadcastTarget = 0;  ///< host order
};

/** The subnet's broadcast address when the interface can broadcast, else its network address.
    Any thread. */
[[nodiscard]] constexpr std::uint32_t broadcastTargetFor (std::uint32_t address, std::uint32_t netmask,
                                                          bool canBroadcast) noexcept
{
    return canBroadcast ? ((address & netmask) | ~netmask) : (address & netmask);
}

/** Every IPv4 address of the interfaces that are up, in the system's order, loopback left out
    (no unit can sit behind it). nullopt when the system's table cannot be read. Any thread. */
[[nodiscard]] std::optional<std::vector<Ipv4InterfaceAddress>> listIpv4Interfaces();
} // namespace platform
