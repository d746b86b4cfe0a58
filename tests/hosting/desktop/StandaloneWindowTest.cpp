#include "demo/WindowReader.h"
#include "hosting/desktop/KnobGestures.h"
#include "hosting/desktop/PresetFolder.h"
#include "hosting/desktop/StandaloneOnScreen.h"
#include "hosting/desktop/UnitOnLan.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace HostedTests
{
namespace
{
constexpr int followDeadlineMs = 10000;
const HostIdle idle = StandaloneOnScreen::idle;

/** The standalone program on the test's display, its window settled on the unit on the LAN. */
class StandaloneWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (auto shown = program.waitForEditor())
            editor.emplace (*shown);

        ASSERT_TRUE (editor.has_value()) << "no window: " << program.describeEnd()
                                         << "; the screen: " << keepScreenForDiagnosis (desktop, "no-window");

        // The unit has been asked for its details and the window has settled on what it shows of
        // it. The unit's Mix starts where the program's does, so the knob's picture is the same
        // whether or not the program has taken the unit's values over yet.
        ASSERT_TRUE (waitUntil ([&] { return lan.unit.requestCount ("/info") > 0; }, idle, UnitOnLan::connectDeadlineMs))
            << "the program never asked the unit";
        mixAtRest = waitUntilSteady (*editor, EditorLayout::mixKnob, idle, UnitOnLan::connectDeadlineMs);
        ASSERT_FALSE (mixAtRest.empty()) << "the window never settled";
    }

    /** Turns Mix on the unit's front panel (its lamp lights); the window's knob once it has
        moved away from before and stands still, or empty when it did not follow. */
    Picture mixFollowsTheUnit (double value, const Picture& before)
    {
        lan.unit.overrideKnob (UnitOnLan::mixKnob, value);
        return waitUntil ([&] { return ! editor->shows (EditorLayout::mixKnob, before); }, idle, followDeadlineMs)
                   ? waitUntilSteady (*editor, EditorLayout::mixKnob, idle, followDeadlineMs)
                   : Picture {};
    }

    /** Two presets on disk, a before b in the strip's order, that differ in every knob but
        Bypass; the strip's next arrow steps from one to the other. */
    using Values = std::map<int, double>;
    const Values presetA { { 0, 0 }, { 1, 40 }, { 2, 50 }, { 3, 60 }, { 4, 70 }, { 5, 80 }, { 6, 90 }, { 7, 100 } };
    const Values presetB { { 0, 0 }, { 1, 140 }, { 2, 150 }, { 3, 160 }, { 4, 170 }, { 5, 180 }, { 6, 190 }, { 7, 200 } };

    void writeBothPresets()
    {
        ASSERT_TRUE (writePreset ("a", presetA) && writePreset ("b", presetB));
    }

    void clickNextPreset()
    {
        program.raise();
        desktop.click (editor->at (EditorLayout::nextPresetButton));
    }

    /** Every knob of the window stands on the preset's value. */
    bool windowShows (const Values& preset) const
    {
        const auto shown = DemoCamera::EditorPixels::of (*editor);

        for (const auto& [id, value] : preset)
            if (const auto* knob = reader.knobFor (juce::String (id)))
                if (reader.frameShownBy (shown, *knob) != reader.frameFor ((float) value))
                    return false;

        return true;
    }

    bool unitHolds (const Values& preset) const
    {
        for (const auto& [id, value] : preset)
            if (lan.knob (id) != value)
                return false;

        return true;
    }

    /** The one request that carries a preset's knobs, Bypass aside as both presets share it. */
    static std::vector<sim::KnobPair> requestFor (const Values& preset)
    {
        std::vector<sim::KnobPair> pairs;

        for (const auto& [id, value] : preset)
            if (id != 0)
                pairs.push_back ({ id, value });

        return pairs;
    }

    std::vector<std::vector<sim::KnobPair>> requestsTheUnitGot() const
    {
        std::vector<std::vector<sim::KnobPair>> requests;

        for (const auto& request : lan.unit.knobRequests())
            requests.push_back (request.pairs);

        return requests;
    }

    /** Loads a with the strip's arrow while the unit is there: it reaches the unit as one request. */
    void loadAWhileTheUnitIsThere()
    {
        lan.unit.clearObservations();
        clickNextPreset();
        ASSERT_TRUE (waitUntil ([&] { return ! requestsTheUnitGot().empty() && unitHolds (presetA); }, idle, followDeadlineMs))
            << "a never reached the unit";
        ASSERT_EQ (requestsTheUnitGot(), std::vector<std::vector<sim::KnobPair>> { requestFor (presetA) });
        ASSERT_TRUE (waitUntil ([&] { return windowShowsOnceUncovered (presetA); }, idle, followDeadlineMs));
    }

    /** Loads b with the strip's arrow while the unit cannot hear it; the window shows b. */
    void loadBWhileTheUnitIsAway()
    {
        clickNextPreset();
        ASSERT_TRUE (waitUntil ([&] { return windowShows (presetB); }, idle, followDeadlineMs)) << "the window did not load b";
    }

    /** Closes a message the window shows, with its OK button as a user does: it stays on top of
        the window's middle until then. False when it would not close. */
    bool closeMessage (Desktop::WindowId box)
    {
        const auto shown = [&] { return desktop.areaOf (box).has_value(); };

        for (int click = 0; click < 5 && shown(); ++click)
        {
            if (const auto area = desktop.areaOf (box))
                desktop.click ({ area->x + area->width / 2, area->y + area->height - 32 });

            waitUntil ([&] { return ! shown(); }, idle, 2000);
        }

        return ! shown();
    }

    /** The message that the unit's stream stopped, which the window shows at once. */
    void dismissConnectionLost()
    {
        std::optional<Desktop::WindowId> box;
        ASSERT_TRUE (waitUntil ([&] { return (box = desktop.findShownWindow (connectionLost)).has_value(); }, idle, followDeadlineMs))
            << "no message that the stream stopped";
        ASSERT_TRUE (closeMessage (*box)) << "the message would not close";
    }

    /** Whatever the window says while it searches: that the stream stopped, or that the unit it
        holds is not on the network. */
    void dismissMessagesOfTheSearch()
    {
        for (const auto* title : { connectionLost, deviceUnavailable })
            if (const auto box = desktop.findShownWindow (title))
                closeMessage (*box);
    }

    /** The same, once whatever the window says while it searches is closed. A machine busy
        enough to hold the unit's stream up for the heartbeat's time makes the window say so again,
        over the knobs, after the message the test is about was closed. */
    bool windowShowsOnceUncovered (const Values& preset)
    {
        dismissMessagesOfTheSearch();
        return windowShows (preset);
    }

    static constexpr const char* connectionLost = "Connection lost";
    static constexpr const char* deviceUnavailable = "Device unavailable";

    static void idleFor (std::chrono::steady_clock::time_point until)
    {
        waitUntil ([&] { return std::chrono::steady_clock::now() >= until; }, idle, 60000);
    }

    UnitOnLan lan;
    const Desktop desktop;
    StandaloneOnScreen program { desktop };
    std::optional<EditorOnScreen> editor;
    Picture mixAtRest;
    const DemoCamera::WindowReader reader;
};

TEST_F (StandaloneWindow, FindsTheUnitAndFollowsItsKnobsBothWays)
{
    // Turned on the unit's front panel: the window's knob turns, each time the unit turns it.
    // Let go at the bottom: the very same picture as before.
    const auto turnedUp = mixFollowsTheUnit (200.0, mixAtRest);
    ASSERT_FALSE (turnedUp.empty()) << "the window did not follow the unit's knob";

    // The demo's camera reads the same off the window as the unit holds.
    const auto shown = DemoCamera::EditorPixels::of (*editor);
    EXPECT_EQ (reader.frameShownBy (shown, *reader.knobFor (juce::String (UnitOnLan::mixKnob))), reader.frameFor (200.0f));
    EXPECT_TRUE (reader.namesAddress (shown, UnitOnLan::address));
    EXPECT_FALSE (reader.namesAddress (shown, "192.0.2.3"));
    EXPECT_FALSE (reader.showsSearchNotice (shown));

    ASSERT_FALSE (mixFollowsTheUnit (0.0, turnedUp).empty()) << "the window did not follow the unit's knob back";

    lan.unit.releaseOverride (UnitOnLan::mixKnob);
    EXPECT_TRUE (waitUntil ([&] { return editor->shows (EditorLayout::mixKnob, mixAtRest); }, idle, followDeadlineMs))
        << "the window's knob is not as it was before the unit turned it";
    // Turned in the window: the unit is told, and its knob stands there.
    program.raise();
    EXPECT_TRUE (turnMixAllTheWayUp (*editor, lan, idle)) << "the unit never heard of the knob turned in the window";
    EXPECT_EQ (lan.knob (UnitOnLan::mixKnob), 255.0);

    EXPECT_TRUE (program.quitCleanly()) << program.describeEnd();
}

TEST_F (StandaloneWindow, SurvivesAHostileDatagramFromItsUnitAndFollowsItsKnobsAfterwards)
{
    const auto turnedUp = mixFollowsTheUnit (200.0, mixAtRest);
    ASSERT_FALSE (turnedUp.empty()) << "the window did not follow the unit's knob";

    // One datagram from the unit's own address (any machine on the LAN can send it) whose knobs
    // part opens arrays sixty-five thousand deep, as large as a datagram gets.
    const auto hostile = "{\"knobs\": " + std::string (65000, '[') + "]], \"comp\": 0}";
    ASSERT_TRUE (lan.unit.sendRawDatagram (hostile));

    EXPECT_FALSE (mixFollowsTheUnit (0.0, turnedUp).empty()) << "the window no longer follows the unit: " << program.describeEnd();
    EXPECT_TRUE (program.quitCleanly()) << program.describeEnd();
}

TEST_F (StandaloneWindow, APresetLoadedWhileTheUnitIsOffTheLanReachesItInOneRequestOnceItIsBack)
{
    writeBothPresets();

    // Each time longer than the heartbeat's time, so the window says the stream stopped; and each
    // time back before the program's check whether the unit still takes connections gives up, so
    // the program never counts it lost.
    for (const int seconds : { 4, 6 })
    {
        SCOPED_TRACE (std::to_string (seconds) + " s off the LAN");
        loadAWhileTheUnitIsThere();

        const auto away = std::chrono::steady_clock::now();
        lan.leaveTheLan();
        lan.unit.clearObservations();
        loadBWhileTheUnitIsAway();
        idleFor (away + std::chrono::seconds (seconds));
        EXPECT_TRUE (requestsTheUnitGot().empty()) << "nothing reaches a unit off the LAN";
        lan.comeBackOnTheLan();
        dismissConnectionLost();

        EXPECT_TRUE (waitUntil ([&] { return unitHolds (presetB); }, idle, UnitOnLan::connectDeadlineMs))
            << "the unit stayed on a while the window shows b";
        EXPECT_EQ (requestsTheUnitGot(), std::vector<std::vector<sim::KnobPair>> { requestFor (presetB) });
        EXPECT_TRUE (waitUntil ([&] { return windowShowsOnceUncovered (presetB); }, idle, followDeadlineMs))
            << "the screen: " << keepScreenForDiagnosis (desktop, "back-on-the-lan") << "; the windows: " << desktop.describeShownWindows();
    }

    EXPECT_TRUE (program.quitCleanly()) << program.describeEnd();
}

TEST_F (StandaloneWindow, AfterAPowerCycleTheWindowTakesTheUnitsValuesOverAndSendsNothing)
{
    writeBothPresets();
    loadAWhileTheUnitIsThere();

    // Switched off, the unit refuses every connection: the program counts it lost, searches, and
    // says so once its search has not found the unit it holds.
    lan.unit.powerOff();
    lan.unit.clearObservations();
    loadBWhileTheUnitIsAway();
    std::optional<Desktop::WindowId> unavailable;
    ASSERT_TRUE (waitUntil ([&]
                            {
                                if (const auto lost = desktop.findShownWindow (connectionLost))
                                    closeMessage (*lost);

                                return (unavailable = desktop.findShownWindow (deviceUnavailable)).has_value();
                            },
                            idle, UnitOnLan::connectDeadlineMs))
        << "the program never said the unit was gone; the screen: " << keepScreenForDiagnosis (desktop, "switched-off");
    ASSERT_TRUE (closeMessage (*unavailable));

    // Found again, the unit's own values are taken over, as after any new connection; b, which
    // never reached it, is not sent after all.
    lan.unit.powerOn();
    EXPECT_TRUE (waitUntil ([&] { return windowShowsOnceUncovered (presetA); }, idle, UnitOnLan::connectDeadlineMs))
        << "the window did not take the unit's values over";
    idleFor (std::chrono::steady_clock::now() + std::chrono::seconds (1));
    EXPECT_TRUE (waitUntil ([&] { return windowShowsOnceUncovered (presetA); }, idle, followDeadlineMs));
    EXPECT_TRUE (unitHolds (presetA));
    EXPECT_TRUE (requestsTheUnitGot().empty());

    EXPECT_TRUE (program.quitCleanly()) << program.describeEnd();
}
} // namespace
} // namespace HostedTests
