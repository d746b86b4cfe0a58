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

namespace sim {

// Sends the panel state as JSON datagrams at a steady rate, from the unit's own address.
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
    void setDestination(std::optional<sockaddr_in> destination);
    void setDuplicates(bool on);
    void setComp(int comp);

    bool sendNow(int copies, const std::string& fromAddress);
    bool sendRaw(const std::string& bytes, int copies, const std::string& fromAddress);

private:
    void loop();
    std::optional<sockaddr_in> destinationLocked() const;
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
    std::optional<sockaddr_in> explicitDestination_;
    net::Fd socket_;
    std::thread thread_;
};

}  // namespace sim
