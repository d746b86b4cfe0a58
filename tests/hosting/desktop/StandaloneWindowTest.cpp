#include "demo/WindowReader.h"
#include "hosting/desktop/KnobGestures.h"
#include "hosting/desktop/StandaloneOnScreen.h"
#include "hosting/desktop/UnitOnLan.h"

#include <gtest/gtest.h>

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

    UnitOnLan lan;
    const Desktop desktop;
    StandaloneOnScreen program { desktop };
    std::optional<EditorOnScreen> editor;
    Picture mixAtRest;
};

TEST_F (StandaloneWindow, FindsTheUnitAndFollowsItsKnobsBothWays)
{
    // Turned on the unit's front panel: the window's knob turns, each time the unit turns it.
    // Let go at the bottom: the very same picture as before.
    const auto turnedUp = mixFollowsTheUnit (200.0, mixAtRest);
    ASSERT_FALSE (turnedUp.empty()) << "the window did not follow the unit's knob";

    // The demo's camera reads the same off the window as the unit holds.
    const DemoCamera::WindowReader reader;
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
} // namespace
} // namespace HostedTests
