#pragma once

#include "unit_simulator/UnitTypes.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

namespace sim {

struct UnitConfig {
    std::string address = "127.0.0.1";  // must already be configured on a local interface
    std::string serial = "0123456789";
    std::string name = "OVL";
    int httpPort = 80;       // 0 lets the kernel pick; Unit::httpPort() tells which
    int dataPort = 50001;    // advertised by /info, also the default stream destination port
    bool discoveryEnabled = true;
    int discoveryPort = 4029;
    std::chrono::milliseconds streamInterval{50};
    bool streamRunning = true;
    // Stream to the subnet's broadcast address at dataPort, as a unit on a LAN does for several
    // listeners on one host; otherwise to the last /info requester or the set destinations.
    bool streamToBroadcast = false;
    int comp = 0;
    std::array<double, kKnobCount> initialKnobs{};

    // Limits that keep hostile clients from tying the unit up.
    std::chrono::milliseconds requestTimeout{5000};
    std::size_t maxRequestBytes = 8192;
    int maxConnections = 64;
};

}  // namespace sim
