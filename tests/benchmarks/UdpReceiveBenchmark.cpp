// How many of the unit's datagrams per second the hub and one receiver take into the device
// tree on loopback, and how long one datagram takes from its send to its tree property. Datagrams
// that come faster than the message thread takes them are coalesced to the newest.
//
// The message thread runs the framework's blocking dispatch loop, as in a host, while a second
// thread sends from a simulated unit; the tree's listener stamps each arrival.
#include "BenchmarkSupport.h"
#include "link/DeviceTreeIdentifiers.h"
#include "link/UDPReceiver.h"
#include "support/ParameterStateHost.h"
#include "support/SimulatedUnit.h"
#include "support/UdpProbes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace
{
namespace ids = QAW::DeviceTreeIds;
using Clock = std::chrono::steady_clock;

constexpr int dataPort = 50001;
constexpr size_t maxSequence = 400000;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
}

/** A datagram of the unit's size and layout whose first knob carries the sequence number. */
std::string datagram (size_t sequence)
{
    std::string text = "{\"knobs\": [[" + std::to_string (sequence) + ",0,0,0,0]";

    for (int knob = 1; knob < 8; ++knob)
        text += ",[127.5,0,0,0,0]";

    return text + "], \"comp\": 0}";
}

/** Stamps, on the message thread, the moment each sequence number's knobs reach the tree. */
class ArrivalClock final : private juce::ValueTree::Listener
{
public:
    explicit ArrivalClock (juce::ValueTree& treeToWatch) : tree (treeToWatch), arrivals (maxSequence)
    {
        tree.addListener (this);
    }

    ~ArrivalClock() override { tree.removeListener (this); }

    std::int64_t arrivalNs (size_t sequence) const { return arrivals[sequence].load (std::memory_order_acquire); }

    size_t arrivedBetween (size_t first, size_t end) const
    {
        size_t count = 0;

        for (auto s = first; s < end; ++s)
            count += arrivalNs (s) != 0 ? 1 : 0;

        return count;
    }

    std::int64_t lastArrivalBetween (size_t first, size_t end) const
    {
        std::int64_t last = 0;

        for (auto s = first; s < end; ++s)
            last = std::max (last, arrivalNs (s));

        return last;
    }

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
    {
        if (property != ids::UDP_JSON_DATA_KNOBS)
            return;

        const auto stamp = nowNs();
        const auto sequence = (size_t) changed[property].toString().fromFirstOccurrenceOf ("[[", false, false).getLargeIntValue();

        if (sequence < maxSequence)
            arrivals[sequence].store (stamp, std::memory_order_release);
    }

    juce::ValueTree& tree;
    std::vector<std::atomic<std::int64_t>> arrivals;
};

/** Runs on its own thread while the message thread dispatches. */
class Driver
{
public:
    Driver (sim::Unit& unitToUse, const ArrivalClock& clockToUse) : unit (unitToUse), clock (clockToUse) {}

    void run()
    {
        const auto bindDeadline = Clock::now() + std::chrono::seconds (5);

        while (! TestSupport::isUdpPortBound (dataPort) && Clock::now() < bindDeadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        unit.setStreamDestination ("127.0.0.1", dataPort);
        measureLatency();

        for (const int rate : { 1000, 10000, 50000 })
            measureThroughput (rate, rate);

        measureThroughput (0, 100000);
    }

private:
    void measureLatency()
    {
        constexpr int rounds = 3000;
        std::vector<double> latenciesUs;
        const auto first = next;

        for (int i = 0; i < rounds; ++i)
        {
            const auto sequence = next++;
            const auto sentNs = nowNs();
            unit.sendRawDatagram (datagram (sequence));

            const auto deadline = Clock::now() + std::chrono::seconds (1);

            while (clock.arrivalNs (sequence) == 0 && Clock::now() < deadline)
                std::this_thread::yield();

            if (clock.arrivalNs (sequence) != 0)
                latenciesUs.push_back ((double) (clock.arrivalNs (sequence) - sentNs) / 1000.0);
        }

        std::printf ("send -> tree latency over %zu of %zu datagrams: p50 %.1f us, p99 %.1f us, max %.1f us\n",
                     latenciesUs.size(), next - first, BenchmarkSupport::percentile (latenciesUs, 0.5),
                     BenchmarkSupport::percentile (latenciesUs, 0.99), BenchmarkSupport::percentile (latenciesUs, 1.0));
    }

    /** rate 0 sends as fast as the sending thread can. */
    void measureThroughput (int rate, size_t count)
    {
        const auto first = next;
        const auto startNs = nowNs();
        const auto start = Clock::now();

        for (size_t i = 0; i < count; ++i)
        {
            if (rate > 0)
            {
                const auto due = start + std::chrono::nanoseconds ((std::int64_t) i * 1000000000 / rate);

                while (Clock::now() < due)
                    std::this_thread::yield();
            }

            unit.sendRawDatagram (datagram (next++));
        }

        const auto sendSeconds = (double) (nowNs() - startNs) / 1e9;
        std::this_thread::sleep_for (std::chrono::milliseconds (500)); // let the queue drain

        const auto taken = clock.arrivedBetween (first, next);
        const auto lastNs = clock.lastArrivalBetween (first, next);
        const auto takenSeconds = (double) (lastNs - startNs) / 1e9;

        char offered[32];
        std::snprintf (offered, sizeof (offered), rate > 0 ? "%d/s" : "unpaced", rate);

        std::printf ("offered %-8s: sent %zu in %.2f s (%.0f/s), into the tree %zu (%.1f%% coalesced or lost), %.0f datagrams/s taken\n",
                     offered, count, sendSeconds, (double) count / sendSeconds, taken,
                     100.0 * (double) (count - taken) / (double) count, takenSeconds > 0 ? (double) taken / takenSeconds : 0.0);
    }

    sim::Unit& unit;
    const ArrivalClock& clock;
    size_t next = 1;
};

/** How long the message thread is held when the address empties and the receiver lets its port
    go: the hub's port thread stops inside that call. */
void measureStop (juce::ValueTree& tree, sim::Unit& unit, bool streaming)
{
    std::vector<double> times;

    if (streaming)
    {
        unit.setStreamInterval (std::chrono::milliseconds (50));
        unit.resumeStream();
    }

    for (int round = 0; round < 40; ++round)
    {
        tree.setProperty (ids::DEVICE_IP, "127.0.0.1", nullptr);
        tree.setProperty (ids::DEVICE_PORT, dataPort, nullptr);

        const auto bindDeadline = Clock::now() + std::chrono::seconds (5);

        while (! TestSupport::isUdpPortBound (dataPort) && Clock::now() < bindDeadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        // Somewhere inside the port thread's wait, as when a person clears the address.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20 + (round * 7) % 90);

        const auto start = Clock::now();
        tree.setProperty (ids::DEVICE_IP, "", nullptr);
        times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }

    unit.pauseStream();
    std::printf ("address emptied, port let go (%s): message thread held p50 %.2f ms, max %.2f ms (%zu rounds)\n",
                 streaming ? "unit streaming every 50 ms" : "port quiet", BenchmarkSupport::percentile (times, 0.5),
                 BenchmarkSupport::percentile (times, 1.0), times.size());
}
} // namespace

int main()
{
    if (! BenchmarkSupport::enterPrivateNetworkOrRefuse())
        return 2;

    juce::ScopedJuceInitialiser_GUI juceRunning;
    BenchmarkSupport::printMachine();

    auto unit = TestSupport::startLoopbackUnit();
    TestSupport::ParameterStateHost host;
    ArrivalClock clock (host.tree());
    auto receiver = std::make_unique<QAW::UDPReceiver> (host.parameterState);

    host.tree().setProperty (ids::DEVICE_IP, "127.0.0.1", nullptr);
    host.tree().setProperty (ids::DEVICE_PORT, dataPort, nullptr);

    Driver driver (*unit, clock);
    std::thread sending ([&]
    {
        driver.run();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    sending.join();
    measureStop (host.tree(), *unit, false);
    measureStop (host.tree(), *unit, true);
    receiver.reset();
    return 0;
}
