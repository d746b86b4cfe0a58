/*
 * Assembles a simulated unit from a knob panel, a recorder, an HTTP server, a discovery responder
 * and a data streamer, and exposes them through the Unit facade. Start, stop, power and move
 * operations serialize on the lifecycle mutex and go through startLocked() and stopLocked(), which
 * start the parts in order and stop them in reverse. Most other methods forward straight to one
 * part without taking that lock. The three network parts are each constructed with the config and
 * the recorder, and the HTTP server and streamer with the panel too.
 */
#include "unit_simulator/Unit.h"

#include "DataStreamer.h"
#include "DiscoveryResponder.h"
#include "HttpServer.h"
#include "KnobPanel.h"
#include "Recorder.h"
#include "Socket.h"

#include <mutex>
#include <stdexcept>
#include <utility>

namespace sim {

struct Unit::Impl {
    // Members are initialized in declaration order, so config, panel and recorder exist before
    // http, discovery and stream are constructed from them; reordering the fields would hand those
    // parts unconstructed objects.
    explicit Impl(UnitConfig unitConfig)
        : config(std::move(unitConfig)),
          panel(config.initialKnobs),
          http(config, panel, recorder),
          discovery(config, recorder),
          stream(config, panel, recorder) {}

    // Changed only by moveTo() while everything is stopped; the parts read it when they start.
    UnitConfig config;
    KnobPanel panel;
    Recorder recorder;
    HttpServer http;
    DiscoveryResponder discovery;
    DataStreamer stream;

    // Guards running, startTime and the address changes made by the lifecycle methods.
    mutable std::mutex lifecycle;
    bool running = false;
    // Before the first start this holds the construction time.
    std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();

    // Stream first, then discovery, then HTTP: the reverse of startLocked().
    void stopAll() {
        stream.stop();
        discovery.stop();
        http.stop();
    }

    void startLocked();
    void stopLocked() {
        if (!running) return;
        stopAll();
        running = false;
    }
};

namespace {

// Port 0 is accepted; only values outside 0..65535 and a non-IPv4 address are rejected.
void validate(const UnitConfig& config) {
    if (!net::parseIpv4(config.address)) throw std::invalid_argument("unit address is not IPv4: '" + config.address + "'");
    const auto checkPort = [](int port, const char* what) {
        if (port < 0 || port > 65535) throw std::invalid_argument(std::string(what) + " out of range");
    };
    checkPort(config.httpPort, "http port");
    checkPort(config.dataPort, "data port");
    checkPort(config.discoveryPort, "discovery port");
}

}  // namespace

void Unit::Impl::startLocked() {
    if (running) return;
    // Checked on every start, before any part opens a socket.
    validate(config);
    try {
        http.start();
        // Discovery starts only when enabled in the config; the HTTP server and streamer always
        // start.
        if (config.discoveryEnabled) discovery.start();
        stream.start();
    } catch (...) {
        stopAll();
        throw;
    }
    // A unit that comes back keeps the HTTP port the kernel picked for it the first time.
    config.httpPort = http.port();
    running = true;
}

Unit::Unit(UnitConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

// Destroying a running unit stops its parts before the members are torn down.
Unit::~Unit() { stop(); }

void Unit::start() {
    std::lock_guard<std::mutex> lock(impl_->lifecycle);
    // startTime changes only on a real start here; powerOn() and moveTo() leave it as it was.
    if (impl_->running) return;
    impl_->startLocked();
    impl_->startTime = std::chrono::steady_clock::now();
}

void Unit::stop() {
    std::lock_guard<std::mutex> lock(impl_->lifecycle);
    impl_->stopLocked();
}

void Unit::powerOff() {
    std::lock_guard<std::mutex> lock(impl_->lifecycle);
    impl_->stopLocked();
    // Unlike stop(), a power cycle also forgets the last info requester, which clearObservations()
    // keeps.
    impl_->recorder.forgetInfoRequester();
}

void Unit::powerOn() {
    std::lock_guard<std::mutex> lock(impl_->lifecycle);
    impl_->startLocked();
}

void Unit::moveTo(const std::string& address) {
    // Checked before taking the lock, so a bad address throws while the unit keeps running where
    // it is.
    if (!net::parseIpv4(address)) throw std::invalid_argument("unit address is not IPv4: '" + address + "'");
    std::lock_guard<std::mutex> lock(impl_->lifecycle);
    impl_->stopLocked();
    impl_->recorder.forgetInfoRequester();
    impl_->config.address = address;
    // A unit that was stopped is started at the new address too; if that start throws, the unit
    // stays stopped but keeps the new address.
    impl_->startLocked();
}

std::string Unit::address() const {
    std::lock_guard<std::mutex> lock(impl_->lifecycle);
    return impl_->config.address;
}

bool Unit::running() const {
    std::lock_guard<std::mutex> lock(impl_->lifecycle);
    return impl_->running;
}

const UnitConfig& Unit::config() const { return impl_->config; }
int Unit::httpPort() const { return impl_->http.port(); }

void Unit::setHttpMode(HttpMode mode) { impl_->http.setMode(mode); }
HttpMode Unit::httpMode() const { return impl_->http.mode(); }
void Unit::setHttpDelay(std::chrono::milliseconds delay) { impl_->http.setDelay(delay); }
void Unit::setTrickle(const TrickleOptions& options) { impl_->http.setTrickle(options); }
void Unit::setLargeAnswerBytes(std::size_t bytes) { impl_->http.setLargeBytes(bytes); }
void Unit::setCustomAnswer(const std::string& path, std::string rawAnswer) {
    impl_->http.setCustomAnswer(path, std::move(rawAnswer));
}
void Unit::clearCustomAnswer(const std::string& path) { impl_->http.clearCustomAnswer(path); }
void Unit::releaseHeldConnections() { impl_->http.releaseHeldConnections(); }

void Unit::setDiscoveryMode(DiscoveryMode mode) { impl_->discovery.setMode(mode); }
DiscoveryMode Unit::discoveryMode() const { return impl_->discovery.mode(); }
void Unit::setDiscoveryRawReply(std::optional<std::string> reply) { impl_->discovery.setRawReply(std::move(reply)); }
void Unit::setDiscoverySpoofSource(std::optional<std::string> address) {
    impl_->discovery.setSpoofSource(std::move(address));
}

void Unit::pauseStream() { impl_->stream.pause(); }
void Unit::resumeStream() { impl_->stream.resume(); }
bool Unit::streamRunning() const { return impl_->stream.streaming(); }
void Unit::setStreamInterval(std::chrono::milliseconds interval) { impl_->stream.setInterval(interval); }
void Unit::setStreamDestination(const std::string& address, int port) { setStreamDestinations({{address, port}}); }
void Unit::setStreamDestinations(const std::vector<std::pair<std::string, int>>& destinations) {
    std::vector<sockaddr_in> addresses;
    // All addresses are built first, so one bad entry throws before the streamer's broadcast
    // setting or destinations change.
    for (const auto& [address, port] : destinations) addresses.push_back(net::makeAddress(address, port));
    // Explicit destinations switch broadcast off first.
    impl_->stream.setBroadcast(false);
    impl_->stream.setDestinations(std::move(addresses));
}
void Unit::clearStreamDestination() {
    // Leaves the streamer with neither broadcast nor any destination.
    impl_->stream.setBroadcast(false);
    impl_->stream.setDestinations({});
}
void Unit::setStreamBroadcast(bool on) { impl_->stream.setBroadcast(on); }
void Unit::setStreamDuplicates(bool on) { impl_->stream.setDuplicates(on); }
void Unit::setComp(int comp) { impl_->stream.setComp(comp); }
bool Unit::sendStreamDatagramNow(int copies, const std::string& fromAddress) {
    return impl_->stream.sendNow(copies, fromAddress);
}
bool Unit::sendRawDatagram(const std::string& bytes, int copies, const std::string& fromAddress) {
    return impl_->stream.sendRaw(bytes, copies, fromAddress);
}

void Unit::setKnob(int id, double value) { impl_->panel.set(id, value); }
void Unit::overrideKnob(int id, double value) { impl_->panel.overrideKnob(id, value); }
void Unit::releaseOverride(int id) { impl_->panel.release(id); }
KnobPanelSnapshot Unit::knobs() const { return impl_->panel.snapshot(); }

std::vector<KnobRequest> Unit::knobRequests() const { return impl_->recorder.knobRequests(); }
int Unit::requestCount(const std::string& path) const { return impl_->recorder.requestCount(path); }
std::map<std::string, int> Unit::requestCounts() const { return impl_->recorder.requestCounts(); }
int Unit::connectionCount() const { return impl_->recorder.connectionCount(); }
int Unit::heldConnectionCount() const { return impl_->recorder.heldConnectionCount(); }
int Unit::discoveryProbeCount() const { return impl_->recorder.probeCount(); }
int Unit::discoveryIgnoredCount() const { return impl_->recorder.ignoredProbeCount(); }
int Unit::discoveryReplyCount() const { return impl_->recorder.discoveryReplyCount(); }
std::uint64_t Unit::streamDatagramCount() const { return impl_->recorder.datagramCount(); }
std::optional<std::string> Unit::lastInfoRequester() const { return impl_->recorder.lastInfoRequester(); }
std::chrono::steady_clock::time_point Unit::startTime() const {
    std::lock_guard<std::mutex> lock(impl_->lifecycle);
    return impl_->startTime;
}
void Unit::clearObservations() { impl_->recorder.clear(); }

bool Unit::waitForKnobRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    return impl_->recorder.waitForKnobRequests(count, timeout);
}
bool Unit::waitForRequests(const std::string& path, int count, std::chrono::milliseconds timeout) const {
    return impl_->recorder.waitForRequests(path, count, timeout);
}
bool Unit::waitForConnections(int count, std::chrono::milliseconds timeout) const {
    return impl_->recorder.waitForConnections(count, timeout);
}
bool Unit::waitForHeldConnections(int count, std::chrono::milliseconds timeout) const {
    return impl_->recorder.waitForHeldConnections(count, timeout);
}
bool Unit::waitForProbes(int count, std::chrono::milliseconds timeout) const {
    return impl_->recorder.waitForProbes(count, timeout);
}
bool Unit::waitForIgnoredProbes(int count, std::chrono::milliseconds timeout) const {
    return impl_->recorder.waitForIgnoredProbes(count, timeout);
}

}  // namespace sim
