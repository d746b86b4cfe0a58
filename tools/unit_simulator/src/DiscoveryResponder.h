#pragma once

#include "Fd.h"
#include "Recorder.h"
#include "StopSignal.h"
#include "unit_simulator/UnitConfig.h"

#include <netinet/in.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace sim {

// Answers the computer's broadcast probe with the unit's name and serial.
//
// Every unit in a namespace listens on 0.0.0.0 at the discovery port, where each one gets its
// own copy of a broadcast, plus on its own address, which is where unicast probes land. A
// unit answers a broadcast only when it arrived on the interface carrying its address: a
// sender on the same machine also hears its own broadcast looped back on the outgoing
// interface, and a unit on another subnet must not answer across it.
class DiscoveryResponder {
public:
    DiscoveryResponder(const UnitConfig& config, Recorder& recorder);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    void start();
    void stop();

    void setMode(DiscoveryMode mode);
    DiscoveryMode mode() const;
    void setRawReply(std::optional<std::string> reply);
    void setSpoofSource(std::optional<std::string> address);

private:
    struct Behaviour {
        DiscoveryMode mode = DiscoveryMode::Answer;
        std::optional<std::string> rawReply;
        std::optional<std::string> spoofSource;
    };

    void loop();
    void receiveFrom(int fd);
    bool forThisUnit(const in_addr& destination, unsigned arrivalInterface) const;
    void answer(const sockaddr_in& requester);

    const UnitConfig& config_;
    Recorder& recorder_;
    in_addr ownAddress_{};
    StopSignal stop_;

    mutable std::mutex mutex_;
    Behaviour behaviour_;
    bool running_ = false;

    net::Fd anySocket_;  // discovery thread only, once started
    net::Fd ownSocket_;  // discovery thread only, once started
    std::thread thread_;
};

}  // namespace sim
