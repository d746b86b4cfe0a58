#include "InterfaceLookup.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <memory>
#include <string>

namespace sim::net {
namespace {

// Calls `use` with the interface entry that carries `address`; nullopt when none does.
template <typename Result, typename Use>
std::optional<Result> withEntryCarrying(const in_addr& address, Use use) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);

    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr != address.s_addr) continue;
        return use(*entry);
    }
    return std::nullopt;
}

// The subnet's broadcast address from the entry's mask (the address itself for a /32).
std::optional<in_addr> broadcastFromMask(const ifaddrs& entry, const in_addr& address) {
    if (entry.ifa_netmask == nullptr || entry.ifa_netmask->sa_family != AF_INET) return std::nullopt;
    const auto mask = reinterpret_cast<const sockaddr_in*>(entry.ifa_netmask)->sin_addr.s_addr;
    in_addr broadcast{};
    broadcast.s_addr = (address.s_addr & mask) | ~mask;
    return broadcast;
}

}  // namespace

std::optional<InterfaceInfo> interfaceCarrying(const in_addr& address) {
    return withEntryCarrying<InterfaceInfo>(address, [&](const ifaddrs& found) -> std::optional<InterfaceInfo> {
        const ifaddrs* entry = &found;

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
            if (const auto broadcast = broadcastFromMask(*entry, address)) info.broadcasts.push_back(*broadcast);
            if (entry->ifa_broadaddr != nullptr && entry->ifa_broadaddr->sa_family == AF_INET) {
                const in_addr explicitBroadcast = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr;
                if (explicitBroadcast.s_addr != address.s_addr && explicitBroadcast.s_addr != 0)
                    info.broadcasts.push_back(explicitBroadcast);
            }
        }
        return info;
    });
}

std::optional<in_addr> subnetBroadcastOf(const in_addr& address) {
    return withEntryCarrying<in_addr>(address, [&](const ifaddrs& entry) -> std::optional<in_addr> {
        const auto broadcast = broadcastFromMask(entry, address);
        if (!broadcast || broadcast->s_addr == address.s_addr) return std::nullopt;  // a /32 has no subnet
        return broadcast;
    });
}

}  // namespace sim::net
