#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace sim {

constexpr int kKnobCount = 8;

struct KnobState {
    double value = 0.0;
    bool overridden = false;  // the physical knob was turned and now wins over remote values
};

using KnobPanelSnapshot = std::array<KnobState, kKnobCount>;

struct KnobPair {
    int id = 0;
    double value = 0.0;

    bool operator==(const KnobPair& other) const { return id == other.id && value == other.value; }
};

// One /knob request as it reached the unit; kept so tests can check order and timing.
struct KnobRequest {
    std::string target;             // as requested, e.g. "/knob?1/127/3/64.5"
    std::string rawQuery;           // text after '?', untouched
    std::vector<KnobPair> pairs;    // the pairs that were understood and applied
    bool malformed = false;         // something in the query could not be understood
    std::chrono::steady_clock::time_point arrival;
    std::string peerAddress;
    int peerPort = 0;
};

enum class HttpMode {
    Normal,
    Refuse,       // no listener at all, so connects are refused
    CloseAtOnce,  // accept, then close without a byte
    Silent,       // read the request, never answer, hold the socket
    Trickle,      // answer in small chunks with gaps
    NotFound,     // 404 for everything
    ServerError,  // 500 for everything
    Large,        // pad answers to a configurable size, content after the padding
};

struct TrickleOptions {
    std::size_t chunkBytes = 64;
    std::chrono::milliseconds gap{500};
    bool forever = false;  // after the answer keep sending filler and never close
};

enum class DiscoveryMode {
    Answer,
    Silent,
    AnswerTwice,
};

}  // namespace sim
