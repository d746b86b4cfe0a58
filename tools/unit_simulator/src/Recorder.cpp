/*
 * Counts what the simulated unit saw: connections, requests per path, knob requests, held
 * connections, probes, discovery replies and datagrams. One mutex guards them, so server threads
 * can record while a test reads. Each change goes through update and each wait goes through
 * waitUntil, which takes a predicate over the same fields and a timeout.
 */
#include "Recorder.h"

#include <utility>

namespace sim {

void Recorder::recordConnection() {
    update([this] { ++connections_; });
}

void Recorder::recordRequest(const std::string& path, const std::string& peerAddress) {
    update([&] {
        // operator[] starts a path it has not seen at zero.
        ++requestCounts_[path];
        // Only /info requests set the requester, and each one replaces the last.
        if (path == "/info") lastInfoRequester_ = peerAddress;
    });
}

void Recorder::recordKnobRequest(KnobRequest request) {
    update([&] { knobRequests_.push_back(std::move(request)); });
}

void Recorder::heldConnectionStarted() {
    update([this] { ++heldConnections_; });
}

void Recorder::heldConnectionEnded() {
    // Pairs with heldConnectionStarted, so the count follows the connections held open right now.
    update([this] { --heldConnections_; });
}

void Recorder::recordProbe(bool accepted) {
    // One call bumps exactly one of the two counters, chosen by accepted.
    update([&] { ++(accepted ? probes_ : ignoredProbes_); });
}

void Recorder::recordDiscoveryReply() {
    update([this] { ++discoveryReplies_; });
}

void Recorder::recordDatagram() {
    update([this] { ++datagrams_; });
}

std::vector<KnobRequest> Recorder::knobRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return knobRequests_;
}

int Recorder::requestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // find, not operator[], so asking about an unseen path returns 0 without adding an entry.
    const auto found = requestCounts_.find(path);
    return found == requestCounts_.end() ? 0 : found->second;
}

std::map<std::string, int> Recorder::requestCounts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestCounts_;
}

int Recorder::connectionCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

int Recorder::heldConnectionCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heldConnections_;
}

int Recorder::probeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return probes_;
}

int Recorder::ignoredProbeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ignoredProbes_;
}

int Recorder::discoveryReplyCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return discoveryReplies_;
}

std::uint64_t Recorder::datagramCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return datagrams_;
}

void Recorder::forgetInfoRequester() {
    update([this] { lastInfoRequester_.reset(); });
}

std::optional<std::string> Recorder::lastInfoRequester() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastInfoRequester_;
}

// heldConnections_ is left alone because it tracks connections still open, each of which
// decrements it when it ends. lastInfoRequester_ has its own reset in forgetInfoRequester.
void Recorder::clear() {
    update([this] {
        knobRequests_.clear();
        requestCounts_.clear();
        connections_ = 0;
        probes_ = 0;
        ignoredProbes_ = 0;
        discoveryReplies_ = 0;
        datagrams_ = 0;
    });
}

bool Recorder::waitForKnobRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    // Uses >=, so the wait also succeeds when more requests than asked have already arrived.
    return waitUntil(timeout, [&] { return knobRequests_.size() >= count; });
}

bool Recorder::waitForRequests(const std::string& path, int count, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] {
        const auto found = requestCounts_.find(path);
        return found != requestCounts_.end() && found->second >= count;
    });
}

bool Recorder::waitForConnections(int count, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] { return connections_ >= count; });
}

bool Recorder::waitForHeldConnections(int count, std::chrono::milliseconds timeout) const {
    // Uses == rather than >= because this count falls as well as rises, so a wait can be for it to
    // drop back, for example to 0.
    return waitUntil(timeout, [&] { return heldConnections_ == count; });
}

bool Recorder::waitForProbes(int count, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] { return probes_ >= count; });
}

bool Recorder::waitForIgnoredProbes(int count, std::chrono::milliseconds timeout) const {
    return waitUntil(timeout, [&] { return ignoredProbes_ >= count; });
}

}  // namespace sim
