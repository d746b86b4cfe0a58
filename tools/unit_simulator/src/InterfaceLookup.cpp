#include "InterfaceLookup.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <memory>
#include <string>

namespace sim::net {

std::optional<InterfaceInfo> interfaceCarrying(const in_addr& address) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);

    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* local = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (local->sin_addr.s_addr != address.s_addr) continue;

        // Labelled addresses show up as "vb:1"; the index belongs to "vb".
        std::string name = entry->ifa_name;
        name = name.substr(0, name.find(':'));
        InterfaceInfo info;
        info.index = ::if_nametoindex(name.c_str());
        if (info.index == 0) return std::nullopt;
        if (entry->ifa_flags & IFF_BROADCAST) {
            // The kernel routes the subnet broadcast to an address even when none was set
            // explicitly (and then getifaddrs reports the address itself in its place), so
            // derive it from the mask, and add an explicit one that differs.
            if (entry->ifa_netmask != nullptr && entry->ifa_netmask->sa_family == AF_INET) {
                const auto mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
                in_addr broadcast{};
                broadcast.s_addr = (address.s_addr & mask) | ~mask;
                info.broadcasts.push_back(broadcast);
            }
            if (entry->ifa_broadaddr != nullptr && entry->ifa_broadaddr->sa_family == AF_INET) {
                const in_addr explicitBroadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr;
                if (explicitBroadcast.s_addr != address.s_addr && explicitBroadcast.s_addr != 0)
                    info.broadcasts.push_back(explicitBroadcast);
            }
        }
        return info;
    }
    return std::nullopt;
}

}  // namespace sim::net
