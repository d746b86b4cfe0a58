#pragma once

#include "unit_simulator/UnitConfig.h"

#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct ProgramOptions {
    std::vector<UnitConfig> units;
    bool help = false;
    bool readCommands = true;  // false: stdin is left alone, only a signal ends the program
};

// "192.0.2.2,serial=0123456789,http=80,data=50001"; throws std::invalid_argument.
UnitConfig parseUnitOption(std::string_view option);

// Arguments without the program name; throws std::invalid_argument.
ProgramOptions parseProgramOptions(const std::vector<std::string>& arguments);

std::string usageText();

}  // namespace sim
