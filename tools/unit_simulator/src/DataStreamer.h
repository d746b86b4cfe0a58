#pragma once

#include "Fd.h"
#include "KnobPanel.h"
#include "Recorder.h"
#include "unit_simulator/UnitConfig.h"

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// Sends the panel state as JSON datagrams at a steady rate, from the unit's own address.
//
// Where the datagrams go, in order of precedence: the subnet's broadcast address at the data
// port (so every socket on that port of every listener hears them, as on a LAN), the explicit
// destinations, or the last /info requester at the data port.
class DataStreamer {
public:
    DataStreamer(const UnitConfig& config, KnobPanel& panel, Recorder& recorder);
    ~DataStreamer();
    DataStreamer(const DataStreamer&) = delete;
    DataStreamer& operator=(const DataStreamer&) = delete;

    void start();
    void stop();

    // Sending happens under the same lock, so once pause() returns nothing periodic follows.
    void pause();
    void resume();
    bool streaming() const;
    void setInterval(std::chrono::milliseconds interval);
    void setDestinations(std::vector<sockaddr_in> destinations);  // empty: back to the /info requester
    void setBroadcast(bool on);
    void setDuplicates(bool on);
    void setComp(int comp);

    bool sendNow(int copies, const std::string& fromAddress);
    bool sendRaw(const std::string& bytes, int copies, const std::string& fromAddress);

private:
    void loop();
    std::vector<sockaddr_in> destinationsLocked() const;
    bool sendLocked(const std::string& bytes, int copies, const std::string& fromAddress);

    const UnitConfig& config_;
    KnobPanel& panel_;
    Recorder& recorder_;

    mutable std::mutex mutex_;
    std::condition_variable wakeup_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool scheduleChanged_ = false;
    bool streaming_;
    bool duplicates_ = false;
    std::chrono::milliseconds interval_;
    int comp_;
    bool broadcast_;
    std::vector<sockaddr_in> explicitDestinations_;
    net::Fd socket_;
    std::thread thread_;
};

}  // namespace sim
