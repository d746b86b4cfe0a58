/*
 * Keeps a thread-safe tally of what the simulated unit observed (connections, requests per path,
 * knob requests, discovery probes and replies, stream datagrams and the last info requester) for
 * tests and the control interface to read. All state sits behind one mutex. The private update()
 * applies a change under that lock and then wakes every thread blocked in waitUntil(), which
 * re-checks its predicate on each wake. waitUntil() returns false when the timeout passes with its
 * predicate still false.
 */
#pragma once

#include "unit_simulator/UnitTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Everything the unit noticed, for tests and the control interface to inspect.
class Recorder {
public:
    void recordConnection();
    void recordRequest(const std::string& path, const std::string& peerAddress);
    void recordKnobRequest(KnobRequest request);
    void heldConnectionStarted();
    void heldConnectionEnded();
    void recordProbe(bool accepted);
    void recordDiscoveryReply();
    void recordDatagram();

    std::vector<KnobRequest> knobRequests() const;
    int requestCount(const std::string& path) const;
    std::map<std::string, int> requestCounts() const;
    int connectionCount() const;
    int heldConnectionCount() const;
    int probeCount() const;
    int ignoredProbeCount() const;
    int discoveryReplyCount() const;
    std::uint64_t datagramCount() const;
    std::optional<std::string> lastInfoRequester() const;
    void forgetInfoRequester();
    void clear();

    bool waitForKnobRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForRequests(const std::string& path, int count, std::chrono::milliseconds timeout) const;
    bool waitForConnections(int count, std::chrono::milliseconds timeout) const;
    bool waitForHeldConnections(int count, std::chrono::milliseconds timeout) const;
    bool waitForProbes(int count, std::chrono::milliseconds timeout) const;
    bool waitForIgnoredProbes(int count, std::chrono::milliseconds timeout) const;

private:
    // The predicate is checked before any sleep, so a condition already met returns true at once
    // even with a zero timeout, and spurious wakeups just re-check it.
    template <typename Predicate>
    bool waitUntil(std::chrono::milliseconds timeout, Predicate predicate) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, predicate);
    }
    template <typename Change>
    void update(Change change) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            change();
        }
        // Notifying after the lock is released lets woken waiters take the mutex straight away; a
        // change made without going through here leaves waiters asleep until their timeout.
        changed_.notify_all();
    }

    // Mutable so the const readers and waits can still lock.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<KnobRequest> knobRequests_;
    std::map<std::string, int> requestCounts_;
    int connections_ = 0;
    int heldConnections_ = 0;
    int probes_ = 0;
    int ignoredProbes_ = 0;
    int discoveryReplies_ = 0;
    std::uint64_t datagrams_ = 0;
    std::optional<std::string> lastInfoRequester_;  // survives clear(): it is unit state, not a tally
};

}  // namespace sim
