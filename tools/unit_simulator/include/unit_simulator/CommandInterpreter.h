#pragma once

#include "unit_simulator/Unit.h"

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The line-based control interface of orvalith-unit-sim. Each command answers with one
// line ("ok", "error: ..." or its data); only knob-requests adds one line per request.
class CommandInterpreter {
public:
    explicit CommandInterpreter(std::vector<Unit*> units);

    struct Outcome {
        std::vector<std::string> lines;
        bool quit = false;
    };

    Outcome execute(std::string_view line);

    static std::string helpText();

private:
    std::vector<std::string> unitCommand(Unit& unit, std::string_view command, std::string_view arguments);

    std::vector<Unit*> units_;
};

}  // namespace sim
