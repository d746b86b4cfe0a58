#include "processor/ConnectionScenarioSupport.h"

#include <thread>

// An instance deleted while its pool waits on a unit that does not answer: every wait gives up,
// nothing is freed under a running job, and the host is not held.

namespace
{
using namespace Scenario;

/** Destroys the instance on this (the message) thread and tells how long it took. */
std::chrono::milliseconds destroy (std::unique_ptr<Instance>& instance)
{
    const auto start = std::chrono::steady_clock::now();
    instance.reset();
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
}

// Generous against a slow machine, far below the waits a stuck job would cost (seconds each).
constexpr auto hangBound = std::chrono::milliseconds (4000);

TEST_F (UnitNetwork, DestroyedDuringAnAttemptOnASilentUnit)
{
    unitB->powerOff();
    unitA->setHttpMode (sim::HttpMode::Silent);
    auto& instance = addInstance();
    instance.openEditor();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitA->heldConnectionCount() > 0; }, connectTimeoutMs));

    EXPECT_LT (destroy (instances.back()), hangBound);
}

TEST_F (UnitNetwork, DestroyedDuringTheProbesQuestionsToATricklingUnit)
{
    unitB->powerOff();
    unitA->setTrickle ({ 1, std::chrono::milliseconds (300), true });
    unitA->setHttpMode (sim::HttpMode::Trickle);
    addInstance().openEditor();
    addInstance().openEditor();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitA->requestCount ("/dinfo") > 0; }, connectTimeoutMs));

    EXPECT_LT (destroy (instances.back()), hangBound);
    EXPECT_LT (destroy (instances.front()), hangBound);
}

TEST_F (UnitNetwork, DestroyedWhileASilentUnitIsAskedWhetherValuesMayGoAgain)
{
    auto& instance = connectOneInstanceToA();
    unitA->setHttpMode (sim::HttpMode::Refuse);
    instance.setValue ("2", 123.0f);
    TestSupport::pumpFor (300);

    // Its stream goes on, so the question that would let the values go again is asked.
    unitA->clearObservations();
    unitA->setHttpMode (sim::HttpMode::Silent);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitA->requestCount ("/dinfo") > 0 && unitA->heldConnectionCount() > 0; }));

    EXPECT_LT (destroy (instances.back()), hangBound);
}

TEST_F (UnitNetwork, DestroyedDuringASweepThatNobodyAnswers)
{
    // The attempt's broadcast search waits for answers that never come.
    unitB->powerOff();
    unitA->setDiscoveryMode (sim::DiscoveryMode::Silent);
    addInstance().openEditor();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitA->discoveryProbeCount() > 0; }, connectTimeoutMs));

    EXPECT_LT (destroy (instances.back()), hangBound);
}
} // namespace
