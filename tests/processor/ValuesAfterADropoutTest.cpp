#include "processor/ConnectionScenarioSupport.h"

#include <functional>
#include <map>

// Values set while the unit could not be reached: they go to that unit once it is heard again,
// to no other, and never in place of what replaced them meanwhile.

namespace
{
using namespace Scenario;

TEST_F (UnitNetwork, ValuesThatDidNotReachTheUnitGoAgainOnlyToItAndOnlyWhereNothingReplacedThem)
{
    auto& instance = connectOneInstanceToA();
    const auto overriddenAtTheUnit = [&] (int knob)
    {
        return (bool) instance.tree().getChildWithProperty ("id", juce::String (knob)).getChildWithName (ids::MANUAL_OVERRIDE)[ids::MANUAL_OVERRIDE];
    };

    // Its web server goes away for a moment while its stream goes on, so the connection is never
    // counted lost; the values set meanwhile are refused. Then it is back, or another unit is.
    const auto back = [this] { unitA->setHttpMode (sim::HttpMode::Normal); };

    // Whoever answers at the unit's address while its stream is heard, without confirming the
    // unit, is asked again now and then, not at every tick of the timer for as long as it goes on.
    const auto askedOnlyNowAndThen = [] (const sim::Unit& answering)
    {
        const auto before = answering.requestCount ("/dinfo");
        TestSupport::pumpFor (4000);
        EXPECT_LE (answering.requestCount ("/dinfo") - before, 3);
    };

    struct Case
    {
        const char* what;
        std::function<void()> meanwhile, afterwards;
        std::vector<int> sentAgain;
    };

    const Case cases[] = {
        { "the unit back", [] {}, back, { 2, 4 } },
        { "a knob turned at the unit meanwhile",
          [&]
          {
              unitA->overrideKnob (4, 7.0);
              ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.value ("4") == 7.0f; }));
          },
          back, { 2 } },
        { "its web server answering in error for a while",
          [&]
          {
              unitA->setHttpMode (sim::HttpMode::ServerError);
              askedOnlyNowAndThen (*unitA);
          },
          back, { 2, 4 } },
        // Switched off, and another unit takes its address before its stream is missed.
        { "another unit at its address",
          [&]
          {
              unitA->powerOff();
              unitB->moveTo (addressA);
              askedOnlyNowAndThen (*unitB);
          },
          [] {}, {} },
    };

    float value = 100.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        unitA->clearObservations();
        unitB->clearObservations();

        unitA->setHttpMode (sim::HttpMode::Refuse);
        const std::map<int, float> set { { 2, ++value }, { 4, ++value } };

        for (const auto& [knob, knobValue] : set)
            instance.setValue (std::to_string (knob).c_str(), knobValue);

        TestSupport::pumpFor (300);
        c.meanwhile();
        c.afterwards();

        std::vector<std::vector<sim::KnobPair>> expected;

        for (const auto knob : c.sentAgain)
        {
            if (expected.empty())
                expected.emplace_back();

            expected.back().push_back ({ knob, set.at (knob) });
        }

        if (! expected.empty())
        {
            ASSERT_TRUE (waitForKnobRequests (*unitA, 1));
        }

        TestSupport::pumpFor (1500);
        EXPECT_EQ (knobBatches (*unitA), expected);
        EXPECT_EQ (unitB->requestCount ("/knob"), 0);
        EXPECT_TRUE (instance.connected());

        unitA->releaseOverride (4);
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! overriddenAtTheUnit (4); }));
    }
}
} // namespace

namespace
{
using namespace Scenario;

// What the user or the host does while the unit's web server is away (its stream goes on): once
// it is back, the unit ends on what the instance shows, also when it goes away again while the
// question that confirms it is still on its way, and sibling instances agree with it.
TEST_F (UnitNetwork, WhatChangedDuringADropoutIsWhatTheUnitEndsOn)
{
    auto& instance = connectOneInstanceToA();
    auto& sibling = addInstance();
    sibling.openEditor();
    ASSERT_TRUE (sibling.waitUntilAppliedTo (addressA));
    ASSERT_TRUE (sibling.waitUntilSynchronised());

    const auto back = [this] { unitA->setHttpMode (sim::HttpMode::Normal); };

    // The unit confirms itself slowly, and its web server goes away again before the values the
    // answer lets go could reach it; then it is back for good.
    const auto backThenAwayWhileAsked = [this, back]
    {
        unitA->setHttpDelay (std::chrono::milliseconds (400));
        back();
        ASSERT_TRUE (TestSupport::pumpUntil ([this] { return unitA->requestCount ("/dinfo") > 0; }));
        unitA->setHttpMode (sim::HttpMode::Refuse);
        TestSupport::pumpFor (1500);
        unitA->setHttpDelay (std::chrono::milliseconds (0));
        back();
    };

    struct Case
    {
        const char* what;
        std::function<void (float)> meanwhile;
        std::function<void()> afterwards;
        bool siblingShowsIt = true; // a host's state is the instance's own
    };

    const Case cases[] = {
        { "a knob dragged",
          [&] (float to)
          {
              for (float v = to - 10.0f; v <= to; v += 1.0f)
              {
                  instance.setValue ("3", v);
                  TestSupport::pumpFor (20);
              }
          },
          back },
        { "a knob turned in the sibling's window", [&] (float to) { sibling.setValue ("3", to); }, back },
        { "the host's state restored",
          [&] (float to)
          {
              instance.restore (savedState (serialA, to - 3.0f));
          },
          back, false },
        { "a second dropout while the unit is asked", [&] (float to) { instance.setValue ("3", to); }, backThenAwayWhileAsked },
    };

    float to = 100.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        to += 20.0f;
        unitA->clearObservations();
        unitA->setHttpMode (sim::HttpMode::Refuse);
        c.meanwhile (to);
        TestSupport::pumpFor (300);
        c.afterwards();

        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return unitA->knobs()[3].value == (double) instance.value ("3"); }, 15000))
            << "the unit holds " << unitA->knobs()[3].value << ", the instance shows " << instance.value ("3");
        EXPECT_EQ (instance.value ("3"), to);
        TestSupport::pumpFor (1500);
        EXPECT_EQ (unitA->knobs()[3].value, (double) to);
        if (c.siblingShowsIt)
        {
            EXPECT_EQ (sibling.value ("3"), to);
        }
        EXPECT_TRUE (instance.connected());
    }
}
} // namespace
