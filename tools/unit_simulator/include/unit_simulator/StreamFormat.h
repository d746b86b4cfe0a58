#pragma once

#include "unit_simulator/UnitTypes.h"

#include <string>

namespace sim {

// Shortest text that reads back as the same double: 127, 64.5, 0.1.
std::string formatNumber(double value);

// {"knobs": [[v0,0,0,0,o0],...,[v7,0,0,0,o7]], "comp": N}
std::string formatKnobDatagram(const KnobPanelSnapshot& panel, int comp);

}  // namespace sim
