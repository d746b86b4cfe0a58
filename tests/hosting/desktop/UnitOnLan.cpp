/*
 * Builds one simulated unit on a veth pair of the test's own and can take its address off that LAN
 * and put it back. The constructor sets the port variable and both addresses before it starts the
 * unit. The queries read the knobs the unit reports and the requests it received.
 */
#include "hosting/desktop/UnitOnLan.h"

#include <stdexcept>

namespace HostedTests
{
namespace
{
constexpr int unitHttpPort = 8080, unitDataPort = 50002;

sim::UnitConfig unitConfig()
{
    sim::UnitConfig config;
    config.address = UnitOnLan::address;
    config.serial = "3333333333";
    config.httpPort = unitHttpPort;
    config.dataPort = unitDataPort;
    config.streamToBroadcast = true;
    return config;
}
} // namespace

UnitOnLan::UnitOnLan() : unit (unitConfig())
{
    // Every device link started from here, in this process or a program it spawns, asks the
    // unit on this port instead of the default one.
    environment.set ("QAW_DEVICE_HTTP_PORT", juce::String (unitHttpPort));

    if (! lan.ready() || ! lan.addAddress ("lan0", "192.0.2.1/24") || ! lan.addAddress ("lan1", std::string (address) + "/24"))
        throw std::runtime_error ("cannot set up the test's own LAN (needs a private network namespace)");

    unit.start();
}

void UnitOnLan::leaveTheLan()
{
    if (! lan.removeAddress ("lan1", std::string (address) + "/24"))
        throw std::runtime_error ("the unit's address cannot leave the test's LAN");
}

void UnitOnLan::comeBackOnTheLan()
{
    if (! lan.addAddress ("lan1", std::string (address) + "/24"))
        throw std::runtime_error ("the unit's address cannot come back on the test's LAN");
}

double UnitOnLan::knob (int id) const
{
    const auto panel = unit.knobs();
    // An id outside the panel, negative or past its last knob, gives -1 instead of an out-of-range
    // index; with n knobs, id n gives -1.
    return id >= 0 && id < (int) panel.size() ? panel[(size_t) id].value : -1.0;
}

bool UnitOnLan::wasAsked (int id, double value) const
{
    // Matches are exact: a request for 254.9 does not count as one for 255.
    for (const auto& request : unit.knobRequests())
        for (const auto& pair : request.pairs)
            if (pair.id == id && pair.value == value)
                return true;

    return false;
}
} // namespace HostedTests
