#pragma once

#include <netinet/in.h>

#include <optional>
#include <vector>

namespace sim::net {

struct InterfaceInfo {
    unsigned index = 0;
    std::vector<in_addr> broadcasts;  // subnet broadcast addresses that reach this address
};

// The interface that carries a local address, looked up afresh each time because tests
// add and remove addresses while units run.
std::optional<InterfaceInfo> interfaceCarrying(const in_addr& address);

// The directed broadcast address of the subnet a local address sits in, from its mask, also
// on interfaces without a broadcast flag (127.255.255.255 on loopback still reaches every
// socket bound to the port there).
std::optional<in_addr> subnetBroadcastOf(const in_addr& address);

}  // namespace sim::net
