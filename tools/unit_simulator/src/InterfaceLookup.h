#pragma once

#include <netinet/in.h>

#include <optional>

namespace sim::net {

struct InterfaceInfo {
    unsigned index = 0;
    std::optional<in_addr> broadcast;
};

// The interface that carries a local address, looked up afresh each time because tests
// add and remove addresses while units run.
std::optional<InterfaceInfo> interfaceCarrying(const in_addr& address);

}  // namespace sim::net
