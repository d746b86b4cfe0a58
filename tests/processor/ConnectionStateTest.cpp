#include <gtest/gtest.h>

#include "processor/ConnectionState.h"

// The rules of the connection manager's own state that no scenario can time precisely: which
// attempt's end ends the flight, and which units come too late for the user's last choice.

TEST (ConnectionState, OnlyTheAttemptOnItsWayEndsTheFlight)
{
    QAW::ConnectionState state;
    const auto first = state.beginAttempt();
    ASSERT_NE (first, 0u);
    EXPECT_EQ (state.beginAttempt(), 0u) << "one attempt at a time";

    // The user chooses while the first still runs: the next one queues behind it.
    state.choose ("192.0.2.2", {});
    EXPECT_FALSE (state.isAttemptInFlight());
    const auto second = state.beginAttempt();
    ASSERT_NE (second, 0u);
    EXPECT_NE (second, first);

    state.endAttempt (first);
    EXPECT_TRUE (state.isAttemptInFlight()) << "the older attempt's end must not end the newer one";

    state.endAttempt (second);
    EXPECT_FALSE (state.isAttemptInFlight());
}

TEST (ConnectionState, AUnitFoundForAnEarlierChoiceIsStaleUnlessItIsTheUnitTheLastChoiceConfirms)
{
    struct Case
    {
        const char* what;
        juce::String choiceAddress, choiceSerial; // the user's last choice
        juce::String foundAddress, foundSerial;   // what an attempt kicked before it found
        bool stale;
    };

    const Case cases[] = {
        { "an address typed: the unit there", "192.0.2.2", "", "192.0.2.2", "1111111111", false },
        { "an address typed: a unit elsewhere", "192.0.2.2", "", "192.0.2.3", "2222222222", true },
        { "a unit picked: that unit, moved", "192.0.2.2", "1111111111", "192.0.2.4", "1111111111", false },
        { "a unit picked: another at its address", "192.0.2.2", "1111111111", "192.0.2.2", "2222222222", true },
        { "a rescan holding a unit: that unit", "", "1111111111", "192.0.2.2", "1111111111", false },
        { "a rescan holding a unit: another", "", "1111111111", "192.0.2.3", "2222222222", true },
        { "a rescan holding none: any unit", "", "", "192.0.2.2", "1111111111", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QAW::ConnectionState state;
        const auto before = state.currentChoice();
        state.choose (c.choiceAddress, c.choiceSerial);

        EXPECT_EQ (state.isStale (before, c.foundAddress, c.foundSerial), c.stale);
        EXPECT_FALSE (state.isStale (state.currentChoice(), c.foundAddress, c.foundSerial)) << "a unit found for this very choice";
    }
}
