/*
 * Checks how a knob change on one processor reaches units run by the simulator. The change is sent
 * once to the unit its instance is attached to. It is mirrored into a sibling on the same address
 * only when it comes from the message thread, and it never reaches the other unit. One rig serves
 * every case of the main test, so each case checks a knob of its own. A knob-7 marker from both
 * same-unit instances closes each case, so a stray request shows up without a separate wait.
 */
#include <gtest/gtest.h>

#include "processor/ParameterIds.h"
#include "processor/UnitRig.h"
#include "support/KnobRequests.h"

#include <functional>
#include <thread>

namespace ids = QAW::DeviceTreeIds;
using namespace UnitRig;
using Requests = std::vector<std::vector<sim::KnobPair>>;
using TestSupport::knobBatches;
using TestSupport::pumpFor;
using TestSupport::waitForKnobRequests;

namespace
{
/** Long enough for a batch tick, a request and a sibling's stray request to arrive. */
constexpr int quietMs = 100;

/** Two instances on one unit and a third on another unit. */
struct OutgoingRig
{
    // Members are built in declaration order, so the environment and both units exist before this
    // body attaches the processors. The processors are destroyed before the units.
    OutgoingRig()
    {
        EXPECT_TRUE (attach (first, "127.0.0.1"));
        EXPECT_TRUE (attach (sibling, "127.0.0.1"));
        EXPECT_TRUE (attach (elsewhere, "127.0.0.2"));
    }

    Environment environment;
    std::unique_ptr<sim::Unit> unit = startUnit ("127.0.0.1", "1111111111");
    std::unique_ptr<sim::Unit> otherUnit = startUnit ("127.0.0.2", "2222222222");
    QAW::PluginProcessor first, sibling, elsewhere;
};

/** Sets a parameter as a host's automation does, from a thread of its own. */
void setOffTheMessageThread (QAW::PluginProcessor& processor, const juce::String& id, float value)
{
    // Converts the plain value to the normalised range and joins the thread at once, so the change
    // has been made before this returns.
    auto* parameter = processor.apvts.getParameter (id);
    std::thread ([parameter, value] { parameter->setValueNotifyingHost (parameter->convertTo0to1 (value)); }).join();
}

void markOverridden (QAW::PluginProcessor& processor, int knob)
{
    // Adds a child record flagged true under the state child whose id property is the knob number,
    // which is the shape the withheld-knob case relies on.
    juce::ValueTree record (ids::MANUAL_OVERRIDE);
    record.setProperty (ids::MANUAL_OVERRIDE, true, nullptr);
    processor.apvts.state.getChildWithProperty ("id", juce::String (knob)).appendChild (record, nullptr);
}
} // namespace

TEST (OutgoingKnobChanges, ReachTheUnitOnceAndMirrorIntoSiblingsOnlyWhenTheyShould)
{
    OutgoingRig rig;

    struct Case
    {
        const char* name;
        int knob;
        std::function<void (OutgoingRig&)> act;
        Requests expected;
        float siblingValue;
    };

    const Case cases[] = {
        { "a window change is sent once and mirrored", 1,
          [] (OutgoingRig& r) { setFromWindow (r.first, "1", 100.0f); }, { { { 1, 100.0 } } }, 100.0f },
        { "bypass takes the same road", 0,
          [] (OutgoingRig& r) { setFromWindow (r.first, "0", 1.0f); }, { { { 0, 1.0 } } }, 1.0f },
        { "nothing while the initial synchronisation runs", 2,
          [] (OutgoingRig& r)
          {
              // Raising the flag around the change suppresses sending and mirroring; clearing it
              // afterwards keeps the later cases unaffected.
              r.first.apvts.state.setProperty (ids::PLUGIN_INIT, true, nullptr);
              setFromWindow (r.first, "2", 50.0f);
              r.first.apvts.state.setProperty (ids::PLUGIN_INIT, false, nullptr);
          },
          {}, 0.0f },
        { "the colour edition never reaches the unit", 3,
          [] (OutgoingRig& r) { setFromWindow (r.first, QAW::ParameterIds::deviceStyleGreen, 0.0f); }, {}, 0.0f },
        { "an echo within its window is not sent", 3,
          [] (OutgoingRig& r)
          {
              r.first.markKnobEcho (3);
              setFromWindow (r.first, "3", 30.0f);
          },
          {}, 0.0f },
        { "a change after the echo window is sent", 4,
          [] (OutgoingRig& r)
          {
              r.first.markKnobEcho (4);
              const auto marked = juce::Time::getMillisecondCounterHiRes();
              // Pumps the message loop for at least 60 ms, so the echo mark set by markKnobEcho
              // has lapsed before the change.
              TestSupport::pumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() - marked >= 60.0; });
              setFromWindow (r.first, "4", 40.0f);
          },
          { { { 4, 40.0 } } }, 40.0f },
        { "a change off the message thread is sent, not mirrored", 5,
          [] (OutgoingRig& r) { setOffTheMessageThread (r.first, "5", 55.0f); },
          { { { 5, 55.0 } } }, 0.0f },
        { "a knob the unit flags as overridden is withheld", 6,
          [] (OutgoingRig& r)
          {
              markOverridden (r.first, 6);
              setFromWindow (r.first, "6", 66.0f);
          },
          {}, 0.0f },
    };

    // Each case raises the marker by one, from 201 in the first case to 208 in the eighth. A
    // marker therefore never equals an earlier one and stays below the 255 knob maximum.
    float marker = 200.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.unit->clearObservations();

        c.act (rig);

        if (! c.expected.empty())
        {
            ASSERT_TRUE (waitForKnobRequests (*rig.unit, c.expected.size()));
        }

        // Then a marker from each instance on the unit, set off the message thread so that no
        // one mirrors it: each instance's sender delivers what it queued earlier before or with
        // its marker, so a request that must not come shows up here without waiting for it.
        marker += 1.0f;
        setOffTheMessageThread (rig.first, "7", marker);
        setOffTheMessageThread (rig.sibling, "7", marker);
        ASSERT_TRUE (waitForKnobRequests (*rig.unit, c.expected.size() + 2));

        auto requests = knobBatches (*rig.unit);
        // The first expected.size() batches are the case's own requests and the last two are the
        // markers. Any unexpected request shifts this split and fails one of the comparisons
        // below.
        const Requests markers (requests.begin() + (std::ptrdiff_t) c.expected.size(), requests.end());
        requests.resize (c.expected.size());

        EXPECT_EQ (requests, c.expected);
        EXPECT_EQ (markers, (Requests { { { 7, marker } }, { { 7, marker } } }));
        // A sibling on the same unit ends with the mirrored value or stays at 0, while the
        // instance on the other unit never changes.
        EXPECT_EQ (valueOf (rig.sibling, c.knob), c.siblingValue);
        EXPECT_EQ (valueOf (rig.elsewhere, c.knob), 0.0f);
        EXPECT_TRUE (rig.otherUnit->knobRequests().empty());
    }
}

TEST (OutgoingKnobChanges, AnInstanceWithoutAUnitSendsAndMirrorsNothing)
{
    Environment environment;
    auto unit = startUnit ("127.0.0.1", "1111111111");
    QAW::PluginProcessor lonely, other;
    // Clearing the initial-synchronisation flag rules it out as the reason nothing is sent,
    // leaving the missing unit as the only cause.
    lonely.apvts.state.setProperty (ids::PLUGIN_INIT, false, nullptr);
    ASSERT_TRUE (attach (other, "127.0.0.1"));

    setFromWindow (lonely, "1", 10.0f);
    pumpFor (quietMs);

    EXPECT_TRUE (unit->knobRequests().empty());
    EXPECT_EQ (valueOf (other, 1), 0.0f);
}
