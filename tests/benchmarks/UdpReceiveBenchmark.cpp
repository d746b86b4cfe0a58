// How many of the unit's datagrams per second the hub and one receiver take into the device
// tree on loopback, and how long one datagram takes from its send to its tree property. Datagrams
// that come faster than the message thread takes them are coalesced to the newest.
//
// The message thread runs the framework's blocking dispatch loop, as in a host, while a second
// thread sends from a simulated unit; the tree's listener stamps each arrival.
//
// First a processor takes a 40 s flood at the unit's own rate of datagrams that hold thousands of
// member names the unit never sends: the same names every time, then new names in every
// datagram. Each reports how long the message thread kept a posted message waiting (what a close
// asked for meanwhile waits) and the process's CPU. With --names-only, only the flood runs.
#include "BenchmarkSupport.h"
#include "link/DeviceTreeIdentifiers.h"
#include "link/UDPReceiver.h"
#include "processor/DeviceLinkSettings.h"
#include "processor/PluginProcessor.h"
#include "processor/UnitRig.h"
#include "support/ParameterStateHost.h"
#include "support/ScopedEnvironment.h"
#include "support/SimulatedUnit.h"
#include "support/UdpProbes.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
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

//==============================================================================
constexpr int floodSeconds = 40;
constexpr int floodRate = 20;          // datagrams a second, the unit's own rate
constexpr int membersPerDatagram = 4500;

/** A datagram in the unit's layout, about 50 KB: its knobs, then membersPerDatagram members the
    unit never sends, each name six characters long. With newNames no name was ever sent before;
    otherwise every datagram has the same names. The first member carries the sequence number,
    so that each datagram differs from the one before and is read. */
std::string memberFlood (size_t sequence, bool newNames)
{
    // Five base-36 digits from 36^4 on, each index to a name of its own, scattered over the
    // alphabet as an attacker's names would be (names that only grow would each land at the
    // end of a sorted list): 1000003 shares no factor with the count of such names.
    const auto nameOf = [] (size_t index)
    {
        constexpr size_t first = 36 * 36 * 36 * 36, count = 36 * first - first;
        char digits[8] = {};
        auto value = first + index * 1000003 % count;

        for (int d = 4; d >= 0; --d, value /= 36)
            digits[d] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];

        return std::string ("k") + digits;
    };

    std::string text = "{\"knobs\": [[128, 0]], ";

    for (size_t i = 0; i < (size_t) membersPerDatagram; ++i)
    {
        const auto index = newNames ? sequence * (size_t) membersPerDatagram + i : i;
        text += (i > 0 ? ",\"" : "\"") + nameOf (index) + "\":" + (i == 0 ? std::to_string (sequence) : "0");
    }

    return text + "}";
}

double cpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** The calling thread's CPU time. */
double threadCpuMs()
{
    timespec t {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e3 + (double) t.tv_nsec / 1e6;
}

/** Posts a message to the message thread every few milliseconds and notes how long each waits:
    the longest wait is the longest the message thread was held, as a close asked for then would
    wait. On a machine busy with other work that includes the time the thread was not running,
    so the message thread's own CPU time between two answers is noted too: the longest of those
    is the longest block the program made itself. */
class MessageThreadProbe
{
public:
    explicit MessageThreadProbe (Clock::time_point startToUse) : start (startToUse) {}

    void post()
    {
        const auto posted = Clock::now();
        ++outstanding;

        juce::MessageManager::callAsync ([this, posted]
        {
            const auto waitedMs = std::chrono::duration<double, std::milli> (Clock::now() - posted).count();
            const auto cpuMs = threadCpuMs();
            const std::lock_guard<std::mutex> lock (mutex);
            waits.push_back ({ std::chrono::duration<double> (posted - start).count(), waitedMs });

            if (lastAnswerCpuMs >= 0.0)
                longestCpuBetweenAnswersMs = std::max (longestCpuBetweenAnswersMs, cpuMs - lastAnswerCpuMs);

            lastAnswerCpuMs = cpuMs;
            --outstanding;
        });
    }

    bool allAnswered() const { return outstanding.load() == 0; }

    void report (const char* label, size_t sent, size_t bytes, double cpuPercent) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::vector<double> waitedMs;
        double waitedAt30s = 0.0;

        for (const auto& w : waits)
        {
            waitedMs.push_back (w.waitedMs);

            if (waitedAt30s == 0.0 && w.postedAtSeconds >= 30.0)
                waitedAt30s = w.waitedMs;
        }

        std::printf ("%-10s: %zu datagrams of %zu bytes in %d s; message thread longest block %.1f ms (p99 %.1f ms), "
                     "of its own CPU %.1f ms; a message posted 30 s in waited %.1f ms; CPU %.1f%% of one core\n",
                     label, sent, bytes, floodSeconds, BenchmarkSupport::percentile (waitedMs, 1.0),
                     BenchmarkSupport::percentile (waitedMs, 0.99), longestCpuBetweenAnswersMs, waitedAt30s, cpuPercent);
    }

private:
    struct Wait
    {
        double postedAtSeconds;
        double waitedMs;
    };

    const Clock::time_point start;
    mutable std::mutex mutex;
    std::vector<Wait> waits;
    double lastAnswerCpuMs = -1.0, longestCpuBetweenAnswersMs = 0.0; // message thread only
    std::atomic<int> outstanding { 0 };
};

/** Runs on its own thread while the message thread dispatches: one flood, then its figures once
    the message thread has answered every message posted during it. */
void measureMemberFlood (sim::Unit& unit, bool newNames, size_t& sequence)
{
    const auto start = Clock::now();
    const auto cpuBefore = cpuSeconds();
    MessageThreadProbe probe (start);
    size_t sent = 0, bytes = 0;
    auto nextSend = start;
    auto nextProbe = start;
    const auto end = start + std::chrono::seconds (floodSeconds);

    while (Clock::now() < end)
    {
        if (Clock::now() >= nextSend)
        {
            const auto text = memberFlood (++sequence, newNames);
            bytes = text.size();
            unit.sendRawDatagram (text);
            ++sent;
            nextSend += std::chrono::milliseconds (1000 / floodRate);
        }

        if (Clock::now() >= nextProbe)
        {
            probe.post();
            nextProbe += std::chrono::milliseconds (5);
        }

        std::this_thread::sleep_until (std::min (nextSend, nextProbe));
    }

    while (! probe.allAnswered())
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    const auto wallSeconds = std::chrono::duration<double> (Clock::now() - start).count();
    probe.report (newNames ? "new names" : "same names", sent, bytes, 100.0 * (cpuSeconds() - cpuBefore) / wallSeconds);
}

/** One processor on a unit at the unit's address, its first synchronisation over, as the
    connection manager leaves it. */
void measureMemberFloods()
{
    auto unit = UnitRig::startUnit ("127.0.0.1", "0123456789");
    auto processor = std::make_unique<QAW::PluginProcessor>();
    auto& tree = processor->apvts.state;
    tree.setProperty (ids::DEVICE_IP, "127.0.0.1", nullptr);
    tree.setProperty (ids::DEVICE_PORT, UnitRig::dataPort, nullptr);
    tree.setProperty (ids::PLUGIN_INIT, false, nullptr);

    std::atomic<bool> finished { false };
    std::thread flooding ([&]
    {
        const auto bindDeadline = Clock::now() + std::chrono::seconds (5);

        while (! TestSupport::isUdpPortBound (UnitRig::dataPort) && Clock::now() < bindDeadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // The same names first: names left in the framework's name pool by the other flood
        // would still be there.
        size_t sequence = 0;
        measureMemberFlood (*unit, false, sequence);
        measureMemberFlood (*unit, true, sequence);
        finished = true;
    });

    // Not the blocking loop: once stopped, it takes no message again, and the receiver's
    // figures come after these.
    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    flooding.join();
    processor.reset();
}

void measureReceiver()
{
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
}
} // namespace

int main (int argc, char** argv)
{
    if (! BenchmarkSupport::enterPrivateNetworkOrRefuse())
        return 2;

    const bool namesOnly = argc > 1 && std::strcmp (argv[1], "--names-only") == 0;
    ::setenv (QAW::DeviceLinkSettings::httpPortVariable, juce::String (UnitRig::unitHttpPort).toRawUTF8(), 1);

    // The processor makes its preset, settings and log folders in a home of the benchmark's own.
    const TestSupport::ScopedUserFolders scratchHome;
    juce::ScopedJuceInitialiser_GUI juceRunning;
    BenchmarkSupport::printMachine();

    measureMemberFloods();

    if (! namesOnly)
        measureReceiver();

    return 0;
}
