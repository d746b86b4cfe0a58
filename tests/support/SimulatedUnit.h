#pragma once

#include <unit_simulator/Unit.h>

#include <memory>
#include <string>

// Simulated units as every test folder starts them. Needs only the simulator, so tests of either
// framework configuration, and the simulator's own, may include it.
namespace TestSupport
{
/** A quiet unit: it answers HTTP (on a port the kernel picks unless one is given) and nothing
    else; a test turns discovery and the data stream on where it needs them. */
inline sim::UnitConfig quietUnitConfig (const std::string& address, const std::string& serial, int httpPort = 0)
{
    sim::UnitConfig config;
    config.address = address;
    config.serial = serial;
    config.httpPort = httpPort;
    config.discoveryEnabled = false;
    config.streamRunning = false;
    return config;
}

/** A started unit; every socket it needs is bound when this returns. Throws as sim::Unit::start. */
inline std::unique_ptr<sim::Unit> startUnit (const sim::UnitConfig& config)
{
    auto unit = std::make_unique<sim::Unit> (config);
    unit->start();
    return unit;
}

/** A started quiet unit on a loopback address. */
inline std::unique_ptr<sim::Unit> startLoopbackUnit (const std::string& serial = "0123456789",
                                                     const std::string& address = "127.0.0.1")
{
    return startUnit (quietUnitConfig (address, serial));
}
} // namespace TestSupport
