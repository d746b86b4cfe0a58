#pragma once

#include "unit_simulator/UnitTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct RequestHead {
    std::string method;
    std::string target;  // as sent, e.g. "/knob?1/127"
    std::string path;    // target up to '?'
    std::string query;   // target after '?', empty when there is none
};

// Reads the request line of an HTTP/1.x request; nullopt when it is not one.
std::optional<RequestHead> parseRequestHead(std::string_view request);

struct KnobQuery {
    std::vector<KnobPair> pairs;
    bool malformed = false;
};

// "1/127/3/64.5" -> {1,127},{3,64.5}. Pairs that cannot be understood are dropped and the
// query is flagged, the rest still applies: the panel firmware is lenient the same way.
KnobQuery parseKnobQuery(std::string_view query);

std::optional<int> parseKnobId(std::string_view text);
std::optional<double> parseKnobValue(std::string_view text);

}  // namespace sim
