#pragma once

#include "ArrivalOrder.h"
#include "Fd.h"
#include "HttpBehaviour.h"
#include "HttpConnection.h"
#include "KnobPanel.h"
#include "Recorder.h"
#include "StopSignal.h"
#include "unit_simulator/UnitConfig.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace sim {

// The unit's web server: one accept thread that owns the listener, one short-lived thread
// per connection.
class HttpServer {
public:
    HttpServer(const UnitConfig& config, KnobPanel& panel, Recorder& recorder);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    void start();  // listening when it returns, unless the mode is Refuse
    void stop();
    int port() const { return port_.load(); }

    // Only the accept thread opens or closes the listener, so a mode change hands the
    // work over and waits until it is done.
    void setMode(HttpMode mode);
    HttpMode mode() const;
    void setDelay(std::chrono::milliseconds delay);
    void setTrickle(const TrickleOptions& options);
    void setLargeBytes(std::size_t bytes);
    void setCustomAnswer(const std::string& path, std::string answer);
    void clearCustomAnswer(const std::string& path);
    void releaseHeldConnections() { ++releaseGeneration_; }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    HttpBehaviour behaviour() const;
    void wake();
    void acceptLoop();
    void applyListenerState();
    void acceptPending();
    void reapWorkers(bool all);

    const UnitConfig& config_;
    Recorder& recorder_;
    StopSignal stop_;
    std::atomic<std::uint64_t> releaseGeneration_{0};
    std::atomic<int> port_{0};
    ConnectionContext context_;

    mutable std::mutex mutex_;
    std::condition_variable listenerSettled_;
    HttpBehaviour behaviour_;
    bool running_ = false;
    std::uint64_t listenerChangesAsked_ = 0;
    std::uint64_t listenerChangesDone_ = 0;

    net::Fd wakeEvent_;
    net::Fd listener_;           // accept thread only, once started
    ArrivalOrder arrivals_;      // outlives the workers, which hold their turns in it
    std::list<Worker> workers_;  // accept thread only
    std::thread acceptThread_;
};

}  // namespace sim
