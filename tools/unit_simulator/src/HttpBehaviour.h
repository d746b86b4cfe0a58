#pragma once

#include "unit_simulator/UnitTypes.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace sim {

// What the HTTP side does with the next request; copied per request so a change made
// mid-answer never tears one.
struct HttpBehaviour {
    HttpMode mode = HttpMode::Normal;
    std::chrono::milliseconds delay{0};
    TrickleOptions trickle;
    std::size_t largeBytes = 20000;
    std::map<std::string, std::string> customAnswers;  // by path, sent verbatim
};

}  // namespace sim
