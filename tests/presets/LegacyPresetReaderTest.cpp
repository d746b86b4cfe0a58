/*
 * Tests the reader of the older preset layout. It finds a <Root>…</Root> fragment inside the file
 * bytes, maps Knob elements onto PARAM values of a copy of the given state, and returns an invalid
 * tree when it refuses. Each case writes one file, loads it against a fresh startingState, and
 * compares the values by id with migrated, which adds the changes every successful migration
 * makes. Further tests cover hostile fragments, files that cannot be read, and whether the
 * processor's preset manager installs this reader as its loader.
 */
#include <gtest/gtest.h>

#include "presets/LegacyPresetReader.h"
#include "presets/PresetFileReading.h"
#include "processor/PluginProcessor.h"
#include "support/HostileText.h"
#include "support/ScopedEnvironment.h"
#include "untrusted/XmlShape.h"

#include <map>
#include <optional>

namespace
{
using Values = std::map<juce::String, double>;

/** Every knob at 10, Bypass on: the copy the reader writes into, so kept values are visible. */
juce::ValueTree startingState()
{
    // The reader returns a tree of this same type, as checked when each result is compared.
    juce::ValueTree state ("OVL");

    // Id "0" starts at 1 and every other id at 10. Both values differ from what migration writes,
    // so a change the reader makes, or fails to make, shows up in the comparison.
    for (const auto* id : { "0", "1", "2", "3", "4", "5", "6", "7", "ovl_style_green" })
        state.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", juce::String (id) == "0" ? 1.0 : 10.0 } }), nullptr);

    return state;
}

Values valuesOf (const juce::ValueTree& state)
{
    Values values;

    for (const auto& child : state)
        values[child.getProperty ("id").toString()] = child.getProperty ("value");

    return values;
}

/** The starting values with the changes a successful migration makes. */
Values migrated (std::initializer_list<std::pair<const char*, double>> knobs)
{
    auto values = valuesOf (startingState());
    // A successful migration always sets "0" to 0 and "1" to 255, whatever the file holds. Only
    // the knob ids then vary from case to case.
    values["0"] = 0.0;
    values["1"] = 255.0;

    for (const auto& [id, value] : knobs)
        values[id] = value;

    return values;
}

/** The bytes of a literal, NUL bytes included, without the terminating one. */
template <size_t size>
juce::MemoryBlock bytes (const char (&text)[size])
{
    // The array size counts embedded NUL bytes, so dropping only the final terminator keeps the
    // NULs of the header case in the file.
    return { text, size - 1 };
}

TEST (LegacyPresetReader, MapsTheOlderKnobsAndRefusesEverythingElse)
{
    // Knobs map to ids as Knob0 to "2", Knob1 to "4", Knob2 to "6", Knob4 to "3" and Knob5 to "5".
    // Each value is scaled by 255 and clamped, so 0.5 becomes 127.5. The expected values are float
    // products widened to double, so they match a calculation done in float exactly.
    const struct
    {
        const char* what;
        juce::MemoryBlock content;
        std::optional<Values> expected; // nothing: the reader refuses the file
    } cases[] = {
        { "one knob", bytes ("<Root><Knob0>0.5</Knob0></Root>"), migrated ({ { "2", 127.5 } }) },
        { "whole table", bytes ("<Root><Knob0>0</Knob0><Knob1>0.2</Knob1><Knob2>1</Knob2><Knob4>0.5</Knob4><Knob5>0.1</Knob5></Root>"),
          migrated ({ { "2", 0.0 }, { "4", (double) (0.2f * 255.0f) }, { "6", 255.0 }, { "3", 127.5 }, { "5", (double) (0.1f * 255.0f) } }) },
        { "clamped and non-numbers", bytes ("<Root><Knob1>2</Knob1><Knob2>-1</Knob2><Knob4>loud</Knob4><Knob5>nan</Knob5></Root>"),
          migrated ({ { "4", 255.0 }, { "6", 0.0 }, { "3", 0.0 }, { "5", 0.0 } }) },
        { "element names in any case", bytes ("<Root><kNoB0> 0.5 </kNoB0></Root>"), migrated ({ { "2", 127.5 } }) },
        { "first element of a name", bytes ("<Root><Knob0>0.5</Knob0><Knob0>1</Knob0></Root>"), migrated ({ { "2", 127.5 } }) },
        { "text around the fragment", bytes ("FXB header <Root><Knob0>1</Knob0></Root> trailer </Root>"), migrated ({ { "2", 255.0 } }) },
        { "NUL bytes before the fragment", bytes ("CcnK\0\0\0\x10 <Root><Knob0>1</Knob0></Root>"), migrated ({ { "2", 255.0 } }) },
        { "only the first fragment", bytes ("<Root><Knob0>1</Knob0></Root><Root><Knob1>1</Knob1></Root>"), migrated ({ { "2", 255.0 } }) },
        { "names that look like long numbers", bytes ("<Root><Name>Take1e2023121415</Name><Knob0 by=\"1e2023121415\">0.5</Knob0></Root>"),
          migrated ({ { "2", 127.5 } }) },
        { "no knob of the table", bytes ("<Root><Knob3>0.5</Knob3><Other>1</Other></Root>"), std::nullopt },
        { "markers in other case", bytes ("<root><Knob0>0.5</Knob0></root>"), std::nullopt },
        { "no closing marker", bytes ("<Root><Knob0>0.5</Knob0>"), std::nullopt },
        { "closing marker only before", bytes ("</Root><Root><Knob0>0.5</Knob0>"), std::nullopt },
        { "not XML inside", bytes ("<Root><Knob0 0.5</Root>"), std::nullopt },
        // Bytes that are not UTF-8 are read one character each, as the framework's reader kept
        // the values around them.
        { "a name in a single-byte encoding", bytes ("<Root><Name>Caf\xe9 au lait</Name><Knob0>0.5</Knob0><Knob2>1</Knob2></Root>"),
          migrated ({ { "2", 127.5 }, { "6", 255.0 } }) },
        { "a broken sequence in a knob", bytes ("<Root><Knob0>\xc3\x28</Knob0><Knob1 by=\"\xff\">0.5</Knob1></Root>"),
          migrated ({ { "2", 0.0 }, { "4", 127.5 } }) },
        { "empty file", bytes (""), std::nullopt },
    };

    TestSupport::TemporaryFolder folder;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.get().getChildFile ("old.fxb");
        ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));

        // A fresh starting state for every case keeps values written by one case from leaking into
        // the next.
        const auto result = QAW::loadLegacyPreset (file, startingState());

        if (! c.expected.has_value())
        {
            // A refusal shows as an invalid tree and nothing else, so there are no values to
            // compare.
            EXPECT_FALSE (result.isValid());
            continue;
        }

        ASSERT_TRUE (result.isValid());
        EXPECT_EQ (result.getType().toString(), "OVL");
        EXPECT_EQ (valuesOf (result), *c.expected);
    }
}

TEST (LegacyPresetReader, RefusesAHostileFragmentAndReadsTheNextFile)
{
    using namespace HostileText;

    // Each fragment still holds a Knob0 that would load, so only the hostile part can cause the
    // refusal.
    const struct
    {
        const char* what;
        juce::String fragment;
    } cases[] = {
        { "elements nested without end", "<Root><Knob0>1</Knob0>" + nestedElements (200000) + "</Root>" },
        { "an undefined entity holding a knob", "<Root>" + undefinedEntityHolding ("<Knob0>1</Knob0>") + "</Root>" },
        { "more attributes on one element than any build writes",
          "<Root><Knob0" + manyAttributes (QAW::maximumXmlAttributesPerElement + 1) + ">1</Knob0></Root>" },
        { "more names than any build writes", "<Root><Knob0>1</Knob0>" + childrenOfOwnNames (QAW::maximumXmlNames) + "</Root>" },
        { "more elements than any build writes", "<Root><Knob0>1</Knob0>" + repeated ("<c/>", QAW::maximumPresetXmlElements) + "</Root>" },
    };

    TestSupport::TemporaryFolder folder;
    const auto file = folder.get().getChildFile ("old.fxb");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.fragment));
        // Every refusal reuses the same file, so a new write must fully replace the previous
        // hostile content.
        EXPECT_FALSE (QAW::loadLegacyPreset (file, startingState()).isValid()) << c.what;
    }

    // After all the refusals, a plain fragment in the same file loads normally, so a refused read
    // leaves nothing behind that blocks the next one.
    ASSERT_TRUE (file.replaceWithText ("<Root><Knob0>1</Knob0></Root>"));
    EXPECT_EQ (valuesOf (QAW::loadLegacyPreset (file, startingState())), migrated ({ { "2", 255.0 } }));
}

TEST (LegacyPresetReader, RefusesWhatIsNotAReadableFile)
{
    TestSupport::TemporaryFolder folder;
    const auto large = folder.get().getChildFile ("large.fxb");
    // The block is zero-filled and one byte larger than the maximum. The 29-byte fragment at its
    // start is otherwise valid, so only the size can cause the refusal.
    juce::MemoryBlock content ((size_t) Service::maximumPresetFileBytes + 1, true);
    content.copyFrom ("<Root><Knob0>1</Knob0></Root>", 0, 29);
    ASSERT_TRUE (large.replaceWithData (content.getData(), content.getSize()));

    // The four files are an empty path, a folder, a file that does not exist, and a file that is
    // too large.
    for (const auto& file : { juce::File(), folder.get(), folder.get().getChildFile ("missing.fxb"), large })
        EXPECT_FALSE (QAW::loadLegacyPreset (file, startingState()).isValid()) << file.getFullPathName();
}

TEST (LegacyPresetReader, IsTheLoaderTheProcessorInstalls)
{
    TestSupport::ScopedUserFolders folders;
    QAW::PluginProcessor processor;
    auto& manager = processor.getPresetManager();
    // The loader is an optional callable, so it can be tested as a bool before it is relied on.
    ASSERT_TRUE (manager.loader);

    manager.presetFolder.getChildFile ("Old.fxb").replaceWithText ("<Root><Knob4>1</Knob4></Root>");
    ASSERT_TRUE (manager.loadPreset ("Old"));
    // Knob4 maps to parameter "3", and its value of 1 scales to 255.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("3")->load(), 255.0f);
}
} // namespace
