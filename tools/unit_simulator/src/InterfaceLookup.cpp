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
            // Addresses added without an explicit broadcast carry none, yet the kernel still
            // routes the subnet broadcast to them; derive it from the mask like the kernel does.
            if (entry->ifa_broadaddr != nullptr && entry->ifa_broadaddr->sa_family == AF_INET &&
                reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr.s_addr != 0) {
                info.broadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr;
            } else if (entry->ifa_netmask != nullptr && entry->ifa_netmask->sa_family == AF_INET) {
                const auto mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
                in_addr broadcast{};
                broadcast.s_addr = (address.s_addr & mask) | ~mask;
                info.broadcast = broadcast;
            }
        }
        return info;
    }
    return std::nullopt;
}

}  // namespace sim::net
