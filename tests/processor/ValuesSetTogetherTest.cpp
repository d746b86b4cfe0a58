#include "processor/ConnectionScenarioSupport.h"

#include <atomic>
#include <functional>
#include <future>
#include <thread>

// A preset load or a restored host state sets every control at once; the unit must receive it
// as one request, however the threads of the process are scheduled meanwhile.

namespace
{
using namespace Scenario;

/** Threads that spin on every core of the machine while they live, so the thread that queues
    the values and the sender's own thread are descheduled at moments nobody chooses. */
class BusyCores
{
public:
    explicit BusyCores (bool busy)
    {
        if (! busy)
            return;

        for (unsigned n = 0; n < std::max (2u, std::thread::hardware_concurrency()); ++n)
            spinners.emplace_back ([this]
            {
                for (unsigned long turns = 0; ! stop.load (std::memory_order_relaxed); ++turns)
                    spun.store (turns, std::memory_order_relaxed);
            });
    }

    ~BusyCores()
    {
        stop = true;

        for (auto& spinner : spinners)
            spinner.join();
    }

private:
    std::atomic<bool> stop { false };
    std::atomic<unsigned long> spun { 0 };
    std::vector<std::thread> spinners;
};

/** The values the unit should end on: Bypass and the seven knobs, every one of them other than
    in the other setting. */
std::array<double, 8> setting (bool high)
{
    std::array<double, 8> values {};

    for (int id = 0; id < 8; ++id)
        values[(size_t) id] = id == 0 ? (high ? 1.0 : 0.0) : (high ? 120.0 : 60.0) + id;

    return values;
}

/** Sets all controls fifty times in a row, alternating between two settings and starting
    with the low one, with the machine quiet and then busy; each time the unit must receive
    exactly one request carrying all eight. */
void expectOneRequestEachTime (sim::Unit& unit, const std::function<void (bool high)>& setAll)
{
    for (const bool busy : { false, true })
    {
        SCOPED_TRACE (busy ? "every core busy" : "a quiet machine");
        const BusyCores load (busy);

        for (int round = 0; round < 50; ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round));
            const bool high = round % 2 == 1;
            unit.clearObservations();

            setAll (high);

            // Every value differs from the round before, so they are all there only once every
            // request of this round has arrived.
            ASSERT_TRUE (TestSupport::pumpUntil ([&] { return TestSupport::requestsEndOn (unit, setting (high)); }));
            const auto batches = knobBatches (unit);
            ASSERT_EQ (batches.size(), 1u);
            EXPECT_EQ (batches.front().size(), 8u);
        }
    }

    unit.clearObservations();
    TestSupport::pumpFor (100);
    EXPECT_TRUE (unit.knobRequests().empty()) << "nothing follows the last one";
}

TEST_F (UnitNetwork, APresetLoadReachesTheUnitAsOneRequest)
{
    auto& instance = connectOneInstanceToA();
    auto& presets = instance.processor->getPresetManager();
    unitA->clearObservations();

    for (const bool high : { false, true })
    {
        const auto values = setting (high);

        for (int id = 0; id < 8; ++id)
            instance.setValue (std::to_string (id).c_str(), (float) values[(size_t) id]);

        ASSERT_TRUE (presets.savePreset (high ? "High" : "Low"));
    }

    // The values set on the way have all reached the unit before the rounds begin.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return TestSupport::requestsEndOn (*unitA, setting (true)); }));

    expectOneRequestEachTime (*unitA, [&] (bool high) { ASSERT_TRUE (presets.loadPreset (high ? "High" : "Low")); });
}

TEST_F (UnitNetwork, ARestoredStateReachesTheUnitAsOneRequest)
{
    auto& instance = connectOneInstanceToA();
    const auto high = savedState (serialA, 120.0f, true);
    const auto low = savedState (serialA, 60.0f, false);

    expectOneRequestEachTime (*unitA, [&] (bool isHigh)
    {
        // On a thread of the host's, as hosts restore.
        auto restored = std::async (std::launch::async, [&] { instance.restore (isHigh ? high : low); });
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return restored.wait_for (0s) == std::future_status::ready; }));
    });
}
} // namespace
