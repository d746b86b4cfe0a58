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

}  // namespace sim::net
