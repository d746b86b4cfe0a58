/*
 * Streams knob-panel datagrams over UDP from a background thread at a settable interval, and lets
 * callers send one-off or raw datagrams through the same socket. One mutex guards every setting,
 * the socket and every send. loop() holds that mutex except while it waits on the condition
 * variable, so setters that flag scheduleChanged_ and notify make it restart its countdown.
 * start() must come first, because sends fail while the socket is invalid. Destinations are chosen
 * again at each send.
 */
#include "DataStreamer.h"

#include "InterfaceLookup.h"
#include "Socket.h"
#include "unit_simulator/StreamFormat.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// A zero interval would spin; one millisecond is already far faster than any unit.
std::chrono::milliseconds sane(std::chrono::milliseconds interval) {
    // For example, sane(0ms) gives 1ms and sane(250ms) stays 250ms.
    return std::max(interval, std::chrono::milliseconds(1));
}

}  // namespace

// The streaming flag, interval, comp and broadcast choice are copied from the config, but config_
// stays a reference, so the config must outlive this object.
DataStreamer::DataStreamer(const UnitConfig& config, KnobPanel& panel, Recorder& recorder)
    : config_(config),
      panel_(panel),
      recorder_(recorder),
      streaming_(config.streamRunning),
      interval_(sane(config.streamInterval)),
      comp_(config.comp),
      broadcast_(config.streamToBroadcast) {}

// The thread is joined here, before any member it uses through this is destroyed.
DataStreamer::~DataStreamer() { stop(); }

void DataStreamer::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return;
    // Port 0 lets the system pick the source port, and SO_BROADCAST lets sends to a broadcast
    // address go through.
    socket_ = net::openUdpSocket(config_.address, 0, false);
    net::setIntOption(socket_.get(), SOL_SOCKET, SO_BROADCAST, 1);
    // This is cleared before the thread starts, so an earlier stop() does not end the new loop at
    // once.
    stopRequested_ = false;
    running_ = true;
    thread_ = std::thread([this] { loop(); });
}

void DataStreamer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        running_ = false;
        stopRequested_ = true;
    }
    // The lock is released before joining, because loop() must take the mutex to wake up and see
    // stopRequested_; joining while holding it would deadlock.
    wakeup_.notify_all();
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    // The socket closes only once the thread has exited, and under the lock, so a concurrent
    // sendNow() sees an invalid socket and returns false.
    socket_.reset();
}

void DataStreamer::pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    // There is no notify here: the loop just skips sending at its next tick while streaming_ is
    // false.
    streaming_ = false;
}

void DataStreamer::resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        streaming_ = true;
        // The countdown restarts from now, so the first datagram after resume() comes one full
        // interval later.
        scheduleChanged_ = true;
    }
    wakeup_.notify_all();
}

bool DataStreamer::streaming() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return streaming_;
}

void DataStreamer::setInterval(std::chrono::milliseconds interval) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        interval_ = sane(interval);
        // The new interval counts from the call, not from the old deadline. With 1000 ms pending
        // and a switch to 100 ms, the next send comes 100 ms after the call.
        scheduleChanged_ = true;
    }
    wakeup_.notify_all();
}

void DataStreamer::setDestinations(std::vector<sockaddr_in> destinations) {
    std::lock_guard<std::mutex> lock(mutex_);
    // This list is consulted only while broadcast_ is off.
    explicitDestinations_ = std::move(destinations);
}

void DataStreamer::setBroadcast(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    broadcast_ = on;
}

void DataStreamer::setDuplicates(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    duplicates_ = on;
}

void DataStreamer::setComp(int comp) {
    std::lock_guard<std::mutex> lock(mutex_);
    comp_ = comp;
}

bool DataStreamer::sendNow(int copies, const std::string& fromAddress) {
    std::lock_guard<std::mutex> lock(mutex_);
    // streaming_ is ignored here, so this sends even while paused.
    return sendLocked(formatKnobDatagram(panel_.snapshot(), comp_), copies, fromAddress);
}

bool DataStreamer::sendRaw(const std::string& bytes, int copies, const std::string& fromAddress) {
    std::lock_guard<std::mutex> lock(mutex_);
    return sendLocked(bytes, copies, fromAddress);
}

// The caller must hold mutex_. If broadcast_ is on but no broadcast address is found, the result
// is empty and does not fall back to the other sources; an empty result makes sendLocked() fail.
std::vector<sockaddr_in> DataStreamer::destinationsLocked() const {
    if (broadcast_) {
        // Looked up at each send: tests add and remove addresses while units run.
        const auto broadcast = net::subnetBroadcastOf(net::makeAddress(config_.address, 0).sin_addr);
        if (!broadcast) return {};
        // The broadcast address is turned back into text to build an address that carries the data
        // port.
        auto destination = net::makeAddress(net::addressText(*broadcast), config_.dataPort);
        return {destination};
    }
    if (!explicitDestinations_.empty()) return explicitDestinations_;
    const auto requester = recorder_.lastInfoRequester();
    if (!requester) return {};
    return {net::makeAddress(*requester, config_.dataPort)};
}

// Returns true only when every copy to every destination went out. A copies value of zero or less
// sends nothing and still returns true if a destination exists.
bool DataStreamer::sendLocked(const std::string& bytes, int copies, const std::string& fromAddress) {
    if (!socket_.valid()) return false;
    const auto destinations = destinationsLocked();
    if (destinations.empty()) return false;

    net::Fd otherSource;
    int fd = socket_.get();
    // A different source address needs its own temporary socket bound to it, which closes on
    // return; if it cannot be opened, nothing is sent.
    if (!fromAddress.empty() && fromAddress != config_.address) {
        try {
            otherSource = net::openUdpSocket(fromAddress, 0, false);
            net::setIntOption(otherSource.get(), SOL_SOCKET, SO_BROADCAST, 1);
        } catch (const std::exception&) {
            return false;
        }
        fd = otherSource.get();
    }

    bool allSent = true;
    for (const auto& destination : destinations) {
        for (int i = 0; i < copies; ++i) {
            // Each datagram that goes out is counted. A failure only clears allSent, and the
            // remaining copies are still tried.
            if (net::sendDatagram(fd, bytes, destination))
                recorder_.recordDatagram();
            else
                allSent = false;
        }
    }
    return allSent;
}

void DataStreamer::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto next = Clock::now() + interval_;
    while (!stopRequested_) {
        // With a predicate, wait_until returns at the deadline or once a stop or a schedule change
        // is flagged.
        wakeup_.wait_until(lock, next, [this] { return stopRequested_ || scheduleChanged_; });
        if (stopRequested_) break;
        const auto now = Clock::now();
        if (scheduleChanged_) {
            scheduleChanged_ = false;
            next = now + interval_;
            continue;
        }
        if (now < next) continue;

        // While paused, the tick passes without a send; duplicates_ sends each periodic datagram
        // twice.
        if (streaming_) sendLocked(formatKnobDatagram(panel_.snapshot(), comp_), duplicates_ ? 2 : 1, {});
        // Advancing from the previous deadline, not from now, keeps the rate even when a send runs
        // late: with a 100 ms interval and a tick handled at 105 ms, the next one falls at 200 ms.
        next += interval_;
        if (next <= now) next = now + interval_;  // after a stall, keep the rate instead of bursting
    }
}

}  // namespace sim
