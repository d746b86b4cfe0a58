#include <gtest/gtest.h>

#include "link/KnobBatchProcessor.h"
#include "platform/Ipv4Address.h"
#include "support/KnobRequests.h"
#include "support/MessagePump.h"
#include "support/SimulatedUnit.h"

#include <limits>
#include <thread>

using namespace std::chrono_literals;
using TestSupport::pumpFor;
using TestSupport::pumpUntil;
using TestSupport::waitForKnobRequests;

namespace
{
std::vector<std::string> queries (const sim::Unit& unit)
{
    std::vector<std::string> result;

    for (const auto& request : unit.knobRequests())
        result.push_back (request.rawQuery);

    return result;
}
} // namespace

TEST (KnobBatchProcessor, ValueTextAndPathForm)
{
    struct Case { float value; const char* text; };
    const Case cases[] = { { 127.0f, "127" }, { 64.5f, "64.5" }, { 0.0f, "0" }, { 1.0f, "1" },
                           { 255.0f, "255" }, { 0.5f, "0.5" }, { 12.25f, "12.25" } };

    for (const auto& c : cases)
        EXPECT_EQ (KnobBatchProcessor::valueText (c.value), c.text);

    EXPECT_EQ (KnobBatchProcessor::buildKnobPath ({ { 3, 64.5f }, { 1, 127.0f } }), "/knob?1/127/3/64.5");
}

TEST (KnobBatchProcessor, ValuesGatheredTogetherGoAsOneRequestWithTheLatestValuePerKnob)
{
    auto unit = TestSupport::startLoopbackUnit();
    KnobBatchProcessor sender;
    const auto port = unit->httpPort();

    // The unit answers each request late, so the lane stays busy while a case queues its values:
    // they gather whatever the sender thread's timing and follow as one request once the lane is
    // free. Queued straight after one another they would share a gather only by luck.
    unit->setHttpDelay (80ms);
    const char* const leadQuery = "0/99";

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> queued;
        const char* expectedQuery;
    };

    const Case cases[] = {
        { "two knobs", { { "1", 127.0f }, { "3", 64.5f } }, "1/127/3/64.5" },
        { "same knob twice", { { "2", 10.0f }, { "2", 20.0f } }, "2/20" },
        { "every knob, out of order", { { "7", 7 }, { "0", 1 }, { "5", 5 }, { "3", 3 }, { "1", 1 }, { "6", 6 }, { "2", 2 }, { "4", 4 } },
          "0/1/1/1/2/2/3/3/4/4/5/5/6/6/7/7" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        unit->clearObservations();

        sender.queueKnobValue ("0", 99.0f, "127.0.0.1", port);
        ASSERT_TRUE (waitForKnobRequests (*unit, 1));

        for (const auto& [id, value] : c.queued)
            sender.queueKnobValue (id, value, "127.0.0.1", port);

        ASSERT_TRUE (waitForKnobRequests (*unit, 2));
        pumpFor (200);
        EXPECT_EQ (queries (*unit), (std::vector<std::string> { leadQuery, c.expectedQuery }));
    }
}

TEST (KnobBatchProcessor, ValuesQueuedBackToBackLeaveTogetherOnTheTick)
{
    auto unit = TestSupport::startLoopbackUnit();
    KnobBatchProcessor sender;

    // Each round finds the sender idle or just done with the round before, never in a Batch.
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto base = round % 2 == 0 ? 100.0f : 0.0f;
        std::array<double, KnobBatchProcessor::numKnobs> values {};
        unit->clearObservations();

        for (int knob = 0; knob < KnobBatchProcessor::numKnobs; ++knob)
        {
            values[(size_t) knob] = base + (float) knob;
            sender.queueKnobValue (juce::String (knob), base + (float) knob, "127.0.0.1", unit->httpPort());
        }

        // Every value differs from the round before: once they are all there, every request of
        // this round has arrived.
        ASSERT_TRUE (pumpUntil ([&] { return TestSupport::requestsEndOn (*unit, values); }));

        EXPECT_EQ (queries (*unit).size(), 1u);
    }
}

TEST (KnobBatchProcessor, ABatchTravelsWholeToItsLatestAddressHoweverLongItTakes)
{
    auto first = TestSupport::startLoopbackUnit ("1111111111", "127.0.0.1");
    auto second = TestSupport::startLoopbackUnit ("2222222222", "127.0.0.2");
    KnobBatchProcessor sender;

    {
        KnobBatchProcessor::Batch batch (sender);
        batch.queueKnobValue ("1", 11.0f, "127.0.0.1", first->httpPort());

        // Several gather periods pass inside the batch: a lone value would have left on its
        // tick, so a batch that held nothing back sends this one to the first unit now.
        const auto queued = juce::Time::getMillisecondCounterHiRes();
        pumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() - queued >= 8.0 * KnobBatchProcessor::batchPeriodMs; });

        // Outside the batch but while it is open, as a host's automation might.
        sender.queueKnobValue ("2", 22.0f, "127.0.0.2", second->httpPort());
        batch.queueKnobValue ("0", 1.0f, "127.0.0.2", second->httpPort());
    }

    ASSERT_TRUE (waitForKnobRequests (*second, 1));

    // A marker after the batch shows that nothing of it is still on its way to either unit.
    sender.queueKnobValue ("7", 77.0f, "127.0.0.2", second->httpPort());
    ASSERT_TRUE (waitForKnobRequests (*second, 2));

    EXPECT_EQ (queries (*second), (std::vector<std::string> { "0/1/1/11/2/22", "7/77" }));
    EXPECT_TRUE (first->knobRequests().empty());
    EXPECT_EQ (second->knobs()[1].value, 11.0);
    EXPECT_EQ (second->knobs()[2].value, 22.0);
}

TEST (KnobBatchProcessor, NothingIsSentForNoAddressOrNoValue)
{
    auto unit = TestSupport::startLoopbackUnit();
    KnobBatchProcessor sender;
    const auto port = unit->httpPort();

    sender.queueKnobValue ("1", 5.0f, "", port);
    pumpFor (30);
    sender.queueKnobValue ("1", 5.0f, "0.0.0.0", port);
    pumpFor (30);
    sender.queueKnobValue ("1", std::numeric_limits<float>::quiet_NaN(), "127.0.0.1", port);
    sender.queueKnobValue ("ovl_style_green", 1.0f, "127.0.0.1", port);
    sender.queueKnobValue ("9", 1.0f, "127.0.0.1", port);
    pumpFor (60);

    EXPECT_EQ (unit->connectionCount(), 0);
}

TEST (KnobBatchProcessor, ASlowUnitStillEndsOnTheNewestValueInOrder)
{
    auto unit = TestSupport::startLoopbackUnit();
    unit->setHttpDelay (40ms);
    KnobBatchProcessor sender;
    constexpr int steps = 60;

    for (int step = 1; step <= steps; ++step)
    {
        sender.queueKnobValue ("3", (float) step, "127.0.0.1", unit->httpPort());
        pumpFor (3);
    }

    ASSERT_TRUE (pumpUntil ([&] { return unit->knobs()[3].value == (double) steps; }, 10000));
    pumpFor (100);

    const auto requests = unit->knobRequests();
    ASSERT_FALSE (requests.empty());
    EXPECT_LT ((int) requests.size(), steps) << "values queued while a request is out are coalesced";

    double previous = 0.0;

    for (const auto& request : requests)
    {
        ASSERT_EQ (request.pairs.size(), 1u);
        EXPECT_GT (request.pairs[0].value, previous) << request.rawQuery;
        previous = request.pairs[0].value;
    }

    EXPECT_EQ (previous, (double) steps);
}

TEST (KnobBatchProcessor, ValuesThatDidNotReachTheUnitLeaveAgainInOneRequestOnlyWhenAsked)
{
    auto unit = TestSupport::startLoopbackUnit();
    KnobBatchProcessor sender;
    const auto port = unit->httpPort();
    const auto address = *platform::Ipv4Address::parse ("127.0.0.1");
    const auto waiting = [&] { return sender.undeliveredSince (address, port); };

    // Refused: nothing reached the unit.
    unit->setHttpMode (sim::HttpMode::Refuse);
    {
        KnobBatchProcessor::Batch batch (sender);
        batch.queueKnobValue ("1", 10.0f, "127.0.0.1", port);
        batch.queueKnobValue ("3", 30.0f, "127.0.0.1", port);
        batch.queueKnobValue ("5", 50.0f, "127.0.0.1", port);
    }
    ASSERT_TRUE (pumpUntil ([&] { return waiting().has_value(); }));
    const auto firstFailure = *waiting();

    // A newer value of a knob, refused as well, is the one that waits; a value that another
    // source replaced is never sent again.
    sender.queueKnobValue ("3", 33.0f, "127.0.0.1", port);
    ASSERT_TRUE (pumpUntil ([&] { return waiting() > firstFailure; }));
    sender.forgetUndelivered (5);

    unit->setHttpMode (sim::HttpMode::Normal);
    pumpFor (100);
    EXPECT_TRUE (unit->knobRequests().empty()) << "nothing goes again unasked";

    sender.sendUndeliveredAgain (address, port);
    ASSERT_TRUE (waitForKnobRequests (*unit, 1));

    // That request reached the unit: asking again sends nothing. Nor does one that reached a
    // unit too slow to answer within the sender's wait.
    sender.sendUndeliveredAgain (address, port);
    unit->setHttpDelay (300ms);
    sender.queueKnobValue ("6", 60.0f, "127.0.0.1", port);
    ASSERT_TRUE (waitForKnobRequests (*unit, 2));
    pumpFor (400);
    sender.sendUndeliveredAgain (address, port);
    pumpFor (200);
    EXPECT_EQ (queries (*unit), (std::vector<std::string> { "1/10/3/33", "6/60" }));
    EXPECT_FALSE (waiting().has_value());

    // Forgotten all at once: nothing goes again.
    unit->setHttpDelay (0ms);
    unit->setHttpMode (sim::HttpMode::Refuse);
    sender.queueKnobValue ("2", 20.0f, "127.0.0.1", port);
    ASSERT_TRUE (pumpUntil ([&] { return waiting().has_value(); }));
    sender.forgetUndelivered();
    EXPECT_FALSE (waiting().has_value());
    unit->setHttpMode (sim::HttpMode::Normal);
    sender.sendUndeliveredAgain (address, port);
    pumpFor (200);
    EXPECT_EQ (unit->knobRequests().size(), 2u);
}

TEST (KnobBatchProcessor, GoingAwayDropsWhatIsQueuedAndStartsNothingLater)
{
    auto unit = TestSupport::startLoopbackUnit();
    unit->setHttpMode (sim::HttpMode::Silent);

    {
        KnobBatchProcessor sender;
        sender.queueKnobValue ("1", 1.0f, "127.0.0.1", unit->httpPort());
        ASSERT_TRUE (pumpUntil ([&] { return unit->connectionCount() == 1; }));

        // Queued behind the silent request: must never be sent.
        sender.queueKnobValue ("1", 2.0f, "127.0.0.1", unit->httpPort());
    }

    unit->releaseHeldConnections();
    unit->setHttpMode (sim::HttpMode::Normal);
    pumpFor (200);
    EXPECT_EQ (unit->connectionCount(), 1);
}

TEST (KnobBatchProcessor, AValueQueuedAsTheTickThreadFallsAsleepIsStillSent)
{
    auto unit = TestSupport::startLoopbackUnit();

    // The thread goes to sleep whenever nothing is queued, so queueing keeps meeting it on its
    // way to sleep, where a lost wake would leave the value unsent.
    KnobBatchProcessor sender;

    for (int step = 1; step <= 150; ++step)
    {
        sender.queueKnobValue ("4", (float) step, "127.0.0.1", unit->httpPort());
        ASSERT_TRUE (pumpUntil ([&] { return unit->knobs()[4].value == (double) step; }, 5000)) << "step " << step;

        // Vary where in the thread's gather/sleep cycle the next value lands.
        std::this_thread::sleep_for (std::chrono::microseconds ((step * 397) % 7000));
    }
}
