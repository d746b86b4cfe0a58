/*
 * Lists the IPv4 addresses of interfaces that are up and not loopback by walking the getifaddrs
 * table once. Each kept entry becomes an Ipv4InterfaceAddress with address and netmask in host
 * order and a probe target from broadcastTargetFor. Once the table has been read, the unique_ptr
 * frees it on every return.
 */
#include "platform/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace platform
{
namespace
{
struct InterfaceTableDeleter
{
    void operator() (ifaddrs* table) const noexcept { ::freeifaddrs (table); }
};

std::uint32_t hostOrderOf (const sockaddr* address) noexcept
{
    return ntohl (reinterpret_cast<const sockaddr_in*> (address)->sin_addr.s_addr);
}

bool isIpv4 (const sockaddr* address) noexcept
{
    return address != nullptr && address->sa_family == AF_INET;
}
} // namespace

std::optional<std::vector<Ipv4InterfaceAddress>> listIpv4Interfaces()
{
    ifaddrs* raw = nullptr;

    if (::getifaddrs (&raw) != 0)
        return std::nullopt;

    const std::unique_ptr<ifaddrs, InterfaceTableDeleter> table (raw);
    std::vector<Ipv4InterfaceAddress> result;

    for (auto* entry = table.get(); entry != nullptr; entry = entry->ifa_next)
    {
        // Both must be IPv4, so IPv6 entries and entries without an address or netmask are
        // skipped.
        if (! isIpv4 (entry->ifa_addr) || ! isIpv4 (entry->ifa_netmask))
            continue;

        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;

        Ipv4InterfaceAddress row;
        row.interfaceName = entry->ifa_name != nullptr ? entry->ifa_name : "";
        row.address = hostOrderOf (entry->ifa_addr);
        row.netmask = hostOrderOf (entry->ifa_netmask);

        // The broadcast address shares a union with the point-to-point peer, so the flag
        // decides which of the two it is.
        row.canBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0 && isIpv4 (entry->ifa_broadaddr);
        row.broadcastTarget = broadcastTargetFor (row.address, row.netmask, row.canBroadcast);
        result.push_back (std::move (row));
    }

    return result;
}
} // namespace platform
