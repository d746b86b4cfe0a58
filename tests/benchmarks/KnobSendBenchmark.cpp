// How quickly knob changes reach a simulated unit on loopback, how a burst is coalesced, how
// often values queued back to back leave together, and what one queueKnobValue costs the calling
// (audio) thread.
#include "BenchmarkSupport.h"
#include "link/KnobBatchProcessor.h"
#include "support/SimulatedUnit.h"

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

double milliseconds (Clock::duration d) { return std::chrono::duration<double, std::milli> (d).count(); }

void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Single changes, each pauseMs after the previous one arrived: a pause of 20 ms finds the sender
    idle, no pause meets the 5 ms between two of its gathers. */
void measureLatency (sim::Unit& unit, int pauseMs)
{
    KnobBatchProcessor sender;
    std::vector<double> latencies;
    constexpr int rounds = 400;

    for (int i = 1; i <= rounds; ++i)
    {
        if (pauseMs > 0)
            pump (pauseMs);

        unit.clearObservations();
        const auto queued = Clock::now();
        sender.queueKnobValue ("1", (float) i, "127.0.0.1", unit.httpPort());

        while (unit.knobRequests().empty() && Clock::now() - queued < std::chrono::seconds (2))
            pump (1);

        const auto requests = unit.knobRequests();

        if (! requests.empty())
            latencies.push_back (milliseconds (requests.front().arrival - queued));
    }

    std::printf ("queue -> arrival latency over %zu changes, %d ms after the previous arrival: p50 %.2f ms, p99 %.2f ms\n",
                 latencies.size(), pauseMs, BenchmarkSupport::percentile (latencies, 0.5), BenchmarkSupport::percentile (latencies, 0.99));
}

void measureBurst (sim::Unit& unit)
{
    KnobBatchProcessor sender;
    unit.clearObservations();
    constexpr int changes = 10000;
    const auto start = Clock::now();

    // 10,000 changes of one knob spread over one second, with the message loop running.
    for (int i = 1; i <= changes; ++i)
    {
        sender.queueKnobValue ("3", (float) i * 0.01f, "127.0.0.1", unit.httpPort());

        if (i % 10 == 0)
            while (Clock::now() - start < std::chrono::microseconds (i * 100))
                pump (1);
    }

    const auto lastQueued = (double) (float) (changes * 0.01f);
    const auto settleStart = Clock::now();

    while (unit.knobs()[3].value != lastQueued && Clock::now() - settleStart < std::chrono::seconds (5))
        pump (5);

    pump (100);
    std::printf ("burst of %d changes in %.0f ms: %zu requests; unit holds %.2f, last queued %.2f (%s)\n",
                 changes, milliseconds (settleStart - start), unit.knobRequests().size(), unit.knobs()[3].value, lastQueued,
                 unit.knobs()[3].value == lastQueued ? "match" : "MISMATCH");
}

/** Every control queued straight after one another, as a caller without a Batch would: how
    often the eight leave as one request. */
void measureBackToBack (sim::Unit& unit)
{
    KnobBatchProcessor sender;
    constexpr int rounds = 200;
    int whole = 0;

    for (int round = 1; round <= rounds; ++round)
    {
        pump (20);
        unit.clearObservations();

        for (int knob = 0; knob < KnobBatchProcessor::numKnobs; ++knob)
            sender.queueKnobValue (juce::String (knob), (float) (round % 2 == 0 ? knob : 100 + knob), "127.0.0.1", unit.httpPort());

        const auto queued = Clock::now();
        const auto last = (double) (round % 2 == 0 ? 7 : 107);

        while (unit.knobs()[7].value != last && Clock::now() - queued < std::chrono::seconds (2))
            pump (1);

        pump (20);
        whole += unit.knobRequests().size() == 1 ? 1 : 0;
    }

    std::printf ("eight values queued back to back: one request in %d of %d rounds\n", whole, rounds);
}

void measureQueueCost()
{
    KnobBatchProcessor sender;
    const juce::String id ("5"), host ("127.0.0.1");
    constexpr int calls = 2000000;
    const auto start = Clock::now();

    for (int i = 0; i < calls; ++i)
        sender.queueKnobValue (id, (float) (i & 255), host, 9);

    const auto ns = std::chrono::duration<double, std::nano> (Clock::now() - start).count() / calls;
    std::printf ("queueKnobValue on the calling thread: %.1f ns per call (mean of %d)\n", ns, calls);
}
} // namespace

int main()
{
    if (! BenchmarkSupport::enterPrivateNetworkOrRefuse())
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    BenchmarkSupport::printMachine();

    auto unit = TestSupport::startLoopbackUnit();
    measureLatency (*unit, 20);
    measureLatency (*unit, 0);
    measureBurst (*unit);
    measureBackToBack (*unit);
    measureQueueCost();
    return 0;
}
