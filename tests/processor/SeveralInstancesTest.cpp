/*
 * Scenario tests with several processor instances in one process, built on the simulated unit
 * network from the support header. In the first, unit A is off while two instances are restored to
 * its serial. They must say A is missing, list B without taking it, and never broadcast; once A is
 * back, each pushes one batch of eight values to it. In the second, three fresh instances with B
 * off all settle on A without discovery probes. A change made in one reaches A once and shows in
 * the others.
 */
#include "processor/ConnectionScenarioSupport.h"

// Several instances in one process: they search only with the listening probe, and one whose
// held unit is absent keeps its values and says so.

namespace
{
using namespace Scenario;

TEST_F (UnitNetwork, InstancesWithAnAbsentHeldUnitWaitAndThenPushToIt)
{
    unitA->powerOff();
    auto& first = addInstance();
    auto& second = addInstance();

    for (auto* instance : { &first, &second })
    {
        instance->restore (savedState (serialA, 30.0f));
        instance->openEditor();
    }

    // Waits until both instances have explained, in their arbitration text, why they are not
    // connected.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return first.arbitration().isNotEmpty() && second.arbitration().isNotEmpty(); },
                                         connectTimeoutMs));

    for (auto* instance : { &first, &second })
    {
        EXPECT_TRUE (instance->arbitration().startsWith ("Saved device " + juce::String (serialA) + " isn't on the network."));
        EXPECT_FALSE (instance->connected());
        EXPECT_TRUE (instance->deviceIp().isEmpty());

        // B is offered in the device menu, never taken.
        const auto list = instance->tree().getChildWithName (ids::DEVICE_IP_LIST);
        // Only B, the unit that answers, appears in the menu.
        ASSERT_EQ (list.getNumChildren(), 1);
        EXPECT_EQ (list.getChild (0)[ids::SERIAL].toString(), juce::String (serialB));
    }

    EXPECT_EQ (unitB->requestCount ("/knob"), 0);
    EXPECT_EQ (unitB->discoveryProbeCount(), 0) << "several instances never broadcast";

    unitA->powerOn();
    ASSERT_TRUE (first.waitUntilAppliedTo (addressA));
    ASSERT_TRUE (second.waitUntilAppliedTo (addressA));
    // One knob request from each of the two instances.
    ASSERT_TRUE (waitForKnobRequests (*unitA, 2, 5000));

    for (const auto& batch : knobBatches (*unitA))
        EXPECT_EQ (batch.size(), 8u);

    EXPECT_EQ (unitB->requestCount ("/knob"), 0);
    EXPECT_TRUE (first.arbitration().isEmpty());
}

TEST_F (UnitNetwork, ThreeFreshInstancesShareOneUnitAndMirrorEachOther)
{
    unitB->powerOff();
    std::vector<Instance*> all { &addInstance(), &addInstance(), &addInstance() };

    for (auto* instance : all)
        instance->openEditor();

    for (auto* instance : all)
        ASSERT_TRUE (instance->waitUntilAppliedTo (addressA) && instance->waitUntilSynchronised());

    EXPECT_EQ (unitA->discoveryProbeCount(), 0);
    all[0]->setValue ("6", 123.0f);
    ASSERT_TRUE (waitForKnobRequests (*unitA, 1, 5000));
    // all[2] did not make the change, so its value can only come from mirroring.
    EXPECT_EQ (all[2]->value ("6"), 123.0f);
    TestSupport::pumpFor (200);
    // Another 200 ms must pass with still only the one request from the instance that made the
    // change.
    EXPECT_EQ (unitA->knobRequests().size(), 1u) << "siblings show the change without sending it again";
}
} // namespace
