#pragma once

#include "unit_simulator/UnitConfig.h"
#include "unit_simulator/UnitTypes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// One simulated unit: HTTP pages, discovery answers and the knob data stream, each on its own
// threads. Every setter is safe to call from any thread, before or after start().
class Unit {
public:
    explicit Unit(UnitConfig config);
    ~Unit();  // stops everything; each thread is joined after at most one poll interval

    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;
    Unit(Unit&&) = delete;
    Unit& operator=(Unit&&) = delete;

    // Binds every socket before returning, so a caller may connect right away.
    // Throws std::system_error or std::invalid_argument; nothing stays running on failure.
    void start();
    void stop();
    bool running() const;

    // The mains switch: powerOff() closes every socket (connects are refused, nothing answers
    // or streams) and forgets who fetched /info, as a restarted unit would; the panel and the
    // settings made through the setters survive. powerOn() brings it back on the same ports.
    void powerOff();
    void powerOn();  // throws like start()
    // Powers the unit off, gives it another local address and powers it on again, keeping its
    // HTTP port. Must not run concurrently with other calls on the same unit.
    void moveTo(const std::string& address);  // throws like start(); the unit stays off then

    // The address may change through moveTo(); read it with address() while the unit runs.
    const UnitConfig& config() const;
    std::string address() const;
    int httpPort() const;  // the bound port, useful when the config asked for 0

    // HTTP behaviour. setHttpMode(Refuse) closes the listener before it returns.
    void setHttpMode(HttpMode mode);
    HttpMode httpMode() const;
    void setHttpDelay(std::chrono::milliseconds delay);
    void setTrickle(const TrickleOptions& options);
    void setLargeAnswerBytes(std::size_t bytes);
    void setCustomAnswer(const std::string& path, std::string rawAnswer);
    void clearCustomAnswer(const std::string& path);
    void releaseHeldConnections();  // ends Silent connections and trickles in progress

    // Discovery behaviour.
    void setDiscoveryMode(DiscoveryMode mode);
    DiscoveryMode discoveryMode() const;
    void setDiscoveryRawReply(std::optional<std::string> reply);
    void setDiscoverySpoofSource(std::optional<std::string> address);

    // Data stream.
    void pauseStream();  // no periodic datagram leaves after this returns
    void resumeStream();
    bool streamRunning() const;
    void setStreamInterval(std::chrono::milliseconds interval);
    void setStreamDestination(const std::string& address, int port);
    void setStreamDestinations(const std::vector<std::pair<std::string, int>>& destinations);
    void clearStreamDestination();  // back to the last /info requester (broadcast off too)
    void setStreamBroadcast(bool on);  // see UnitConfig::streamToBroadcast
    void setStreamDuplicates(bool on);
    void setComp(int comp);
    // Both return false when there is no destination yet or the send failed.
    // An empty fromAddress means the unit's own address.
    bool sendStreamDatagramNow(int copies = 1, const std::string& fromAddress = {});
    bool sendRawDatagram(const std::string& bytes, int copies = 1, const std::string& fromAddress = {});

    // Panel. Knob ids are 0..7, others throw std::out_of_range.
    void setKnob(int id, double value);
    void overrideKnob(int id, double value);  // as if turned on the hardware
    void releaseOverride(int id);
    KnobPanelSnapshot knobs() const;

    // Observations.
    std::vector<KnobRequest> knobRequests() const;
    int requestCount(const std::string& path) const;
    std::map<std::string, int> requestCounts() const;
    int connectionCount() const;
    int heldConnectionCount() const;
    int discoveryProbeCount() const;    // probes this unit accepted
    int discoveryIgnoredCount() const;  // datagrams it saw but left alone
    int discoveryReplyCount() const;
    std::uint64_t streamDatagramCount() const;
    std::optional<std::string> lastInfoRequester() const;
    std::chrono::steady_clock::time_point startTime() const;
    void clearObservations();

    // Bounded waits for observations; true when the count was reached in time. Held
    // connections come and go, so that wait is for exactly `count`, zero included.
    bool waitForKnobRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForRequests(const std::string& path, int count, std::chrono::milliseconds timeout) const;
    bool waitForConnections(int count, std::chrono::milliseconds timeout) const;
    bool waitForHeldConnections(int count, std::chrono::milliseconds timeout) const;
    bool waitForProbes(int count, std::chrono::milliseconds timeout) const;
    bool waitForIgnoredProbes(int count, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
