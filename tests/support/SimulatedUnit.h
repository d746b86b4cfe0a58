#pragma once

#include <unit_simulator/Unit.h>

#include <memory>
#include <string>

namespace TestSupport
{
/** A started simulated unit on a loopback address, HTTP on a port the kernel picks, nothing
    else listening unless asked for. */
inline std::unique_ptr<sim::Unit> startLoopbackUnit (const std::string& serial = "0123456789",
                                                     const std::string& address = "127.0.0.1")
{
    sim::UnitConfig config;
    config.address = address;
    config.serial = serial;
    config.httpPort = 0;
    config.discoveryEnabled = false;
    config.streamRunning = false;

    auto unit = std::make_unique<sim::Unit> (config);
    unit->start();
    return unit;
}
} // namespace TestSupport
