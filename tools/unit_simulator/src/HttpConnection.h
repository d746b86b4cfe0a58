#pragma once

#include "ArrivalOrder.h"
#include "Fd.h"
#include "HttpBehaviour.h"
#include "KnobPanel.h"
#include "Recorder.h"
#include "StopSignal.h"
#include "unit_simulator/UnitConfig.h"

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace sim {

// What a connection thread may touch; owned by the server, which outlives every connection.
struct ConnectionContext {
    const UnitConfig& config;
    KnobPanel& panel;
    Recorder& recorder;
    const StopSignal& stop;
    std::function<HttpBehaviour()> behaviour;
    const std::atomic<std::uint64_t>& releaseGeneration;  // bumped to end held connections
};

// Serves one request on an accepted socket and closes it; returns on stop within one poll slice.
// What the request carries is applied and recorded in the connection's turn.
void serveConnection(net::Fd socket, const sockaddr_in& peer, ArrivalOrder::Turn turn,
                     const ConnectionContext& context);

}  // namespace sim
