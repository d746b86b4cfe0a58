#pragma once

#include "support/ScopedEnvironment.h"
#include "support/VethPair.h"

#include <unit_simulator/Unit.h>

namespace HostedTests
{
/** One simulated unit on a LAN of the test's own (a veth pair inside the test's namespace),
    answering on the HTTP port that the programs and plug-ins started from this process use.
*/
class UnitOnLan
{
public:
    UnitOnLan();

    /** The unit's knob as the unit reports it, or -1 when it has no such knob. */
    double knob (int id) const;

    /** True once the unit was asked to set this knob to exactly this value. */
    bool wasAsked (int id, double value) const;

    /** The unit's address leaves the LAN, as when its cable is pulled: nothing comes from it, and
        a connection to it is never answered, neither taken nor refused, until it is back. */
    void leaveTheLan();
    void comeBackOnTheLan();

    static constexpr int mixKnob = 6;
    /** How long a program or plug-in started here may take to find the unit and show its state. */
    static constexpr int connectDeadlineMs = 30000;
    static constexpr const char* address = "192.0.2.2";

private:
    TestSupport::ScopedEnvironment environment;
    simtest::VethPair lan { "lan0", "lan1" };

public:
    sim::Unit unit;
};
} // namespace HostedTests
