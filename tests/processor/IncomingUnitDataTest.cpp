/*
 * Checks how datagrams from a sim::Unit move a processor's parameters. Each datagram carries a
 * knobs array, where an entry's first number is the value and its fifth is the manual override
 * flag, and a separate integer comp. While PLUGIN_INIT is true, every knob takes the unit's value;
 * afterwards only flagged knobs follow. deliver sends a datagram and waits until the tree holds
 * both parts the processor split it into, then helpers read back values, flags and comp.
 * Malformed, deeply nested or name-heavy datagrams must change nothing and leave none of their
 * names pooled, and nothing the unit sets is ever sent back to it.
 */
#include <gtest/gtest.h>

#include "processor/UnitRig.h"
#include "support/HostileText.h"
#include "support/NamePool.h"
#include "untrusted/UntrustedText.h"

#include <array>
#include <optional>

namespace ids = QAW::DeviceTreeIds;
using namespace UnitRig;
using TestSupport::pumpFor;
using TestSupport::pumpUntil;

namespace
{
using KnobValues = std::array<float, 8>;
using Flags = std::array<std::optional<bool>, 8>; // nullopt: no record under that knob

/** Records every normalised value the host is told of. */
struct HostView final : juce::AudioProcessorListener
{
    // Kept so the test can check afterwards that every value the host was told of lies between 0
    // and 1.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float value) override { seen.push_back (value); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<float> seen;
};

/** The unit sends text; returns once the processor's tree holds both of its parts, which the
    processor has then applied. */
bool deliver (sim::Unit& unit, QAW::PluginProcessor& processor, const juce::String& text)
{
    // Splits the text the way the processor stores it. For {"knobs": [[1,0,0,0,0]], "comp": 3},
    // the knobs part runs up to and including "]]" with "}" added, giving {"knobs":
    // [[1,0,0,0,0]]}. The comp part starts past "]], ", giving {"comp": 3}.
    const auto end = text.indexOf ("]],");
    const auto knobs = text.substring (0, end + 2) + "}";
    const auto comp = "{" + text.substring (end + 4);
    auto& tree = processor.apvts.state;

    // The wait ends only once both stored parts match, and the processor has applied them by then.
    return unit.sendRawDatagram (text.toStdString())
        && pumpUntil ([&] { return tree[ids::UDP_JSON_DATA_KNOBS].toString() == knobs
                                   && tree[ids::UDP_JSON_DATA_COMP].toString() == comp; });
}

KnobValues knobValuesOf (QAW::PluginProcessor& processor)
{
    KnobValues values {};

    for (int knob = 0; knob < 8; ++knob)
        values[(size_t) knob] = valueOf (processor, knob);

    return values;
}

Flags flagsOf (QAW::PluginProcessor& processor)
{
    Flags flags;

    for (int knob = 0; knob < 8; ++knob)
    {
        // A flag lives in a MANUAL_OVERRIDE child under the tree child whose id is the knob's
        // number. A knob with no such child stays nullopt.
        const auto record = processor.apvts.state.getChildWithProperty ("id", juce::String (knob)).getChildWithName (ids::MANUAL_OVERRIDE);

        if (record.isValid())
            flags[(size_t) knob] = (bool) record[ids::MANUAL_OVERRIDE];
    }

    return flags;
}

std::optional<int> compOf (QAW::PluginProcessor& processor)
{
    const auto& comp = processor.apvts.state[ids::COMP];
    // Void means no comp has been stored, which nullopt stands for.
    return comp.isVoid() ? std::nullopt : std::optional<int> ((int) comp);
}

constexpr auto F = false;
constexpr auto T = true;
const std::optional<bool> none;
} // namespace

TEST (IncomingUnitData, TheUnitsValuesMoveTheParametersOnlyWhenTheyShould)
{
    Environment environment;
    auto unit = startUnit ("127.0.0.1", "1111111111");

    struct Case
    {
        const char* name;
        // Whether attach starts the processor in its initial synchronisation, with PLUGIN_INIT
        // set.
        bool initialSync;
        std::vector<juce::String> datagrams;
        KnobValues values;
        // Whether PLUGIN_INIT is still set after the datagrams. It stays set when a pass ended
        // early, since the initial synchronisation did not finish.
        bool initialSyncAfter;
        Flags flags;
        std::optional<int> comp;
    };

    // The comp travels as a text of its own, so a malformed knobs part never holds it back.
    const Case cases[] = {
        { "the initial synchronisation takes every knob over", T,
          { R"({"knobs": [[1,0,0,0,0],[11,0,0,0,0],[22,0,0,0,true],[33,0,0,0,0],[44,0,0,0,0],[55,0,0,0,0],[66,0,0,0,0],[77,0,0,0,0]], "comp": 3})" },
          { 1, 11, 22, 33, 44, 55, 66, 77 }, F, { F, F, T, F, F, F, F, F }, 3 },
        { "afterwards only a flagged knob follows", F,
          { R"({"knobs": [[1,0,0,0,0],[11,0,0,0,0],[22,0,0,0,0],[33,0,0,0,1],[44,0,0,0,false]], "comp": 4})" },
          { 0, 0, 0, 33, 0, 0, 0, 0 }, F, { F, F, F, T, F, none, none, none }, 4 },
        { "any non-zero flag counts", F,
          { R"({"knobs": [[0,0,0,0,0],[9,0,0,0,2.5]], "comp": 5})" },
          { 0, 9, 0, 0, 0, 0, 0, 0 }, F, { F, T, none, none, none, none, none, none }, 5 },
        { "a flag turned off is no longer followed", F,
          { R"({"knobs": [[0,0,0,0,0],[9,0,0,0,1]], "comp": 6})", R"({"knobs": [[0,0,0,0,0],[20,0,0,0,0]], "comp": 6})" },
          { 0, 9, 0, 0, 0, 0, 0, 0 }, F, { F, F, none, none, none, none, none, none }, 6 },
        { "an element that is not an array ends the pass", T,
          { R"({"knobs": [[1,0,0,0,0],[11,0,0,0,1],5,[33,0,0,0,0]], "comp": 7})" },
          { 1, 11, 0, 0, 0, 0, 0, 0 }, T, { F, T, none, none, none, none, none, none }, 7 },
        { "a knobs member that is not an array does nothing", T,
          { R"({"knobs": 5, "x": [[1,0,0,0,1]], "comp": 8})" },
          { 0, 0, 0, 0, 0, 0, 0, 0 }, T, {}, 8 },
        { "an element of fewer than five entries ends the pass", T,
          { R"({"knobs": [[1,0,0,0,0],[11,0,0,0],[22,0,0,0,0]], "comp": 9})" },
          { 1, 0, 0, 0, 0, 0, 0, 0 }, T, { F, none, none, none, none, none, none, none }, 9 },
        { "a value that is not a number ends the pass", T,
          { R"({"knobs": [[1,0,0,0,0],["11",0,0,0,0],[22,0,0,0,0]], "comp": 10})" },
          { 1, 0, 0, 0, 0, 0, 0, 0 }, T, { F, none, none, none, none, none, none, none }, 10 },
        { "a value that is not finite ends the pass", T,
          { R"({"knobs": [[1,0,0,0,0],[1e999,0,0,0,0],[22,0,0,0,0]], "comp": 11})" },
          { 1, 0, 0, 0, 0, 0, 0, 0 }, T, { F, none, none, none, none, none, none, none }, 11 },
        { "an empty knobs array applies nothing but the comp", T,
          { R"({"knobs": [], "x": [[0]], "comp": 12})" },
          { 0, 0, 0, 0, 0, 0, 0, 0 }, T, {}, 12 },
        { "out-of-range values are brought into range", T,
          { R"({"knobs": [[7,0,0,0,0],[300,0,0,0,0],[-5,0,0,0,0],[0.5,0,0,0,0]], "comp": 13})" },
          { 1, 255, 0, 0.5f, 0, 0, 0, 0 }, F, { F, F, F, F, none, none, none, none }, 13 },
        { "a bypass value below one half is off", T,
          { R"({"knobs": [[0.25,0,0,0,0]], "comp": 14})" },
          { 0, 0, 0, 0, 0, 0, 0, 0 }, F, { F, none, none, none, none, none, none, none }, 14 },
        { "a comp that is a fraction is ignored", F,
          { R"({"knobs": [[0,0,0,0,0]], "comp": 3.5})" },
          { 0, 0, 0, 0, 0, 0, 0, 0 }, F, { F, none, none, none, none, none, none, none }, std::nullopt },
        { "a comp that is text is ignored", F,
          { R"({"knobs": [[0,0,0,0,0]], "comp": "3"})" },
          { 0, 0, 0, 0, 0, 0, 0, 0 }, F, { F, none, none, none, none, none, none, none }, std::nullopt },
        { "elements beyond the parameters are neither applied nor recorded", T,
          { R"({"knobs": [[0,0,0,0,0],[1,0,0,0,0],[2,0,0,0,0],[3,0,0,0,0],[4,0,0,0,0],[5,0,0,0,0],[6,0,0,0,0],[7,0,0,0,0],[8,0,0,0,1],[9,0,0,0,1]], "comp": 15})" },
          { 0, 1, 2, 3, 4, 5, 6, 7 }, F, { F, F, F, F, F, F, F, F }, 15 },
        { "members the unit never sends are passed over, and a member named twice counts as its last", F,
          { R"({"knobs": [[5,0,0,0,{"on": 1}],[11,0,0,0,1]], "comp": 16, "later": {"comp": 2}, "comp": 17})" },
          { 0, 11, 0, 0, 0, 0, 0, 0 }, F, { F, T, none, none, none, none, none, none }, 17 },
        { "texts that read like numbers with long exponents are only texts", F,
          { R"({"knobs": [[0,0,0,0,0],[12,0,0,0,1],["take1e2023121415"]], "comp": 18, "1.5E+1234567890": "9e12345678901"})" },
          { 0, 12, 0, 0, 0, 0, 0, 0 }, F, { F, T, none, none, none, none, none, none }, 18 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QAW::PluginProcessor processor;
        HostView host;
        processor.addListener (&host);
        // Each case gets a new processor, so flags and comp left by one case never carry into the
        // next.
        ASSERT_TRUE (attach (processor, "127.0.0.1", c.initialSync));

        for (const auto& datagram : c.datagrams)
            ASSERT_TRUE (deliver (*unit, processor, datagram));

        // For the range case, the bypass knob 0 is clamped from 7 to 1, knob 1 from 300 to 255,
        // and knob 2 from -5 to 0, while 0.5 is kept for knob 3.
        EXPECT_EQ (knobValuesOf (processor), c.values);
        EXPECT_EQ ((bool) processor.apvts.state[ids::PLUGIN_INIT], c.initialSyncAfter);
        EXPECT_EQ (flagsOf (processor), c.flags);
        EXPECT_EQ (compOf (processor), c.comp);

        // The host only ever hears normalised values, so clamping must happen before it is told.
        for (auto normalised : host.seen)
            EXPECT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << normalised;

        processor.removeListener (&host);
    }

    // Nothing the unit set went back to it.
    pumpFor (100);
    EXPECT_TRUE (unit->knobRequests().empty());
}

TEST (IncomingUnitData, AHostileDatagramChangesNothingAndTheNextOneIsFollowed)
{
    using HostileText::membersNamed;
    using HostileText::ownNames;
    using HostileText::repeated;
    Environment environment;
    auto unit = startUnit ("127.0.0.1", "1111111111");

    // Member names the unit never sends, new to the process in every datagram: the framework's
    // name pool would hold each one, and every later name would cost in proportion to them all.
    const auto afterTheKnobs = ownNames ("uA", 4500);
    const auto beforeTheKnobs = ownNames ("uB", 2000);
    const auto insideAKnob = ownNames ("uC", 2000);
    auto aroundAKnob = beforeTheKnobs;
    // The case with names both before the knobs and inside one checks the two sets together.
    aroundAKnob.addArray (insideAKnob);

    // Each fits one datagram; the unit's address is all it takes to send them.
    const struct
    {
        const char* what;
        juce::String datagram;
        juce::StringArray namesNeverPooled;
    } cases[] = {
        { "arrays opened without end in the knobs", "{\"knobs\": " + repeated ("[", 65000) + "]], \"comp\": 1}", {} },
        { "objects opened without end before the knobs",
          "{\"x\": " + repeated ("{\"a\":", 13000) + " \"knobs\": [[1,0,0,0,0],[50,0,0,0,1]], \"comp\": 2}", {} },
        { "arrays opened without end in the comp", "{\"x\": [[0]], \"comp\": " + repeated ("[", 65000) + "}", {} },
        { "objects nested one level too deep beside sound knobs",
          "{\"x\": " + HostileText::nestedObjects (QAW::maximumJsonDepth) + ", \"knobs\": [[1,0,0,0,0],[50,0,0,0,1]], \"comp\": 4}", {} },
        { "thousands of new member names after the knobs", "{\"knobs\": [[128, 0]], " + membersNamed (afterTheKnobs) + "}",
          afterTheKnobs },
        { "thousands of new member names before the knobs and inside one",
          "{" + membersNamed (beforeTheKnobs) + ", \"knobs\": [[128, 0, {" + membersNamed (insideAKnob) + "}]], \"comp\": 6}",
          aroundAKnob },
    };

    QAW::PluginProcessor processor;
    ASSERT_TRUE (attach (processor, "127.0.0.1", true));

    // What a reader leaves in the name pool stays there for the checks below.
    NamePool::cleanUpNow();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // 65507 is the largest UDP payload over IPv4, so each case fits in a single datagram.
        ASSERT_LE (c.datagram.getNumBytesAsUTF8(), (size_t) 65507);
        ASSERT_TRUE (deliver (*unit, processor, c.datagram));

        EXPECT_EQ (knobValuesOf (processor), KnobValues {});
        // No datagram here completed the initial synchronisation, so the next sound one must still
        // be taken over in full.
        EXPECT_TRUE ((bool) processor.apvts.state[ids::PLUGIN_INIT]) << "the first synchronisation still waits";
        EXPECT_EQ (NamePool::countHeld (c.namesNeverPooled), 0) << "of " << c.namesNeverPooled.size() << " names";
    }

    // A sound datagram afterwards is taken over in full and ends the initial synchronisation.
    ASSERT_TRUE (deliver (*unit, processor, R"({"knobs": [[1,0,0,0,0],[50,0,0,0,1]], "comp": 5})"));
    EXPECT_EQ (knobValuesOf (processor), (KnobValues { 1, 50, 0, 0, 0, 0, 0, 0 }));
    EXPECT_FALSE ((bool) processor.apvts.state[ids::PLUGIN_INIT]);
}

// Three processors on two units, two of them sharing A. A datagram from a unit must reach every
// processor attached to that unit, and only those.
TEST (IncomingUnitData, EachInstanceFollowsItsOwnUnit)
{
    Environment environment;
    auto unitA = startUnit ("127.0.0.1", "1111111111");
    auto unitB = startUnit ("127.0.0.2", "2222222222");
    QAW::PluginProcessor onA, alsoOnA, onB;
    ASSERT_TRUE (attach (onA, "127.0.0.1", true));
    ASSERT_TRUE (attach (alsoOnA, "127.0.0.1", true));
    ASSERT_TRUE (attach (onB, "127.0.0.2", true));

    const juce::String fromA = R"({"knobs": [[0,0,0,0,0],[10,0,0,0,0],[20,0,0,0,0]], "comp": 1})";
    const juce::String fromB = R"({"knobs": [[1,0,0,0,0],[110,0,0,0,0],[120,0,0,0,0]], "comp": 2})";
    ASSERT_TRUE (deliver (*unitA, onA, fromA));
    ASSERT_TRUE (deliver (*unitB, onB, fromB));
    // deliver waits on the processor it is given; each instance is checked on its own, since both
    // follow A.
    ASSERT_TRUE (deliver (*unitA, alsoOnA, fromA));

    EXPECT_EQ (knobValuesOf (onA), (KnobValues { 0, 10, 20, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (knobValuesOf (alsoOnA), (KnobValues { 0, 10, 20, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (knobValuesOf (onB), (KnobValues { 1, 110, 120, 0, 0, 0, 0, 0 }));

    // Afterwards a knob turned at unit A moves both of its instances and nothing else.
    const juce::String turnedAtA = R"({"knobs": [[0,0,0,0,0],[10,0,0,0,0],[99,0,0,0,1]], "comp": 1})";
    // Once synchronised, only knob 2, which is flagged, moves. It must also reach alsoOnA, while
    // onB keeps its 120.
    ASSERT_TRUE (deliver (*unitA, onA, turnedAtA));
    ASSERT_TRUE (pumpUntil ([&] { return valueOf (alsoOnA, 2) == 99.0f; }));
    EXPECT_EQ (valueOf (onB, 2), 120.0f);

    pumpFor (100);
    EXPECT_TRUE (unitA->knobRequests().empty());
    EXPECT_TRUE (unitB->knobRequests().empty());
}
