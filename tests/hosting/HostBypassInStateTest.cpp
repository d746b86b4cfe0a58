#include "HostBypassInState.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <limits>
#include <optional>
#include <string>

// A saved state is outside input: the host hands back whatever a session file holds.
namespace
{
const juce::MemoryBlock processorState { "processor's own state", 21 };

std::string processorPartOf (const ClapLayer::SavedState& saved)
{
    return std::string (static_cast<const char*> (saved.processorState), saved.processorStateSize);
}

/** The processor's state, then a section laid out as the framework's VST3 plug-in lays it out,
    with the parts given; by default the empty word and the section's true size. */
juce::MemoryBlock withSection (const juce::MemoryBlock& section, juce::int64 leadingWord = 0,
                               std::optional<juce::int64> statedSize = std::nullopt)
{
    juce::MemoryOutputStream out;
    out.write (processorState.getData(), processorState.getSize());
    out.writeInt64 (leadingWord);
    out.write (section.getData(), section.getSize());
    out.writeInt64 (statedSize.value_or ((juce::int64) section.getSize()));
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

/** A section whose tree claims more children than any memory holds: the count must not be
    taken on trust (the framework's own reader reserves room for that many). */
juce::MemoryBlock sectionWithForgedChildCount()
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");
    out.writeCompressedInt (1);
    out.writeString ("Bypass");
    out.writeCompressedInt (1);
    out.writeByte (2); // true
    out.writeCompressedInt (0x7fffffff);
    return out.getMemoryBlock();
}

/** A section holding the bypass, whose property count is spelt in the given bytes. */
juce::MemoryBlock sectionWithCountBytes (std::initializer_list<unsigned char> countBytes)
{
    juce::MemoryOutputStream out;
    out.writeString ("JUCEPrivateData");

    for (const auto byte : countBytes)
        out.writeByte ((char) byte);

    out.writeString ("Bypass");
    out.writeCompressedInt (1);
    out.writeByte (2); // true
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock sectionWith (const juce::var& bypass, int extraChildren = 0, int paddingCharacters = 0)
{
    juce::ValueTree tree { "JUCEPrivateData" };
    tree.setProperty ("Bypass", bypass, nullptr);

    if (paddingCharacters > 0)
        tree.setProperty ("Padding", juce::String::repeatedString ("p", paddingCharacters), nullptr);

    for (int i = 0; i < extraChildren; ++i)
        tree.appendChild (juce::ValueTree ("Child"), nullptr);

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** A section holding the bypass, switched on, and a property that pads it to the given size. */
juce::MemoryBlock sectionOfSize (std::size_t size)
{
    auto section = sectionWith (true);
    auto padding = (int) size - (int) section.getSize();

    // The padding's own length is written in more bytes as it grows.
    while (section.getSize() != size && padding > 0)
    {
        section = sectionWith (true, 0, padding);
        padding -= (int) section.getSize() - (int) size;
    }

    return section;
}
} // namespace

TEST (HostBypassInState, TravelsAfterTheProcessorsStateAndComesBack)
{
    for (const auto bypassed : { true, false })
    {
        const auto saved = ClapLayer::withHostBypass (processorState, bypassed);
        const auto split = ClapLayer::splitHostBypass (saved.getData(), saved.getSize());

        EXPECT_EQ (processorPartOf (split), processorState.toString().toStdString());
        EXPECT_EQ (split.hostBypassed, std::optional<bool> (bypassed));
    }
}

TEST (HostBypassInState, AStateThatDoesNotAddUpGoesWholeToTheProcessorAndSaysNothing)
{
    const auto good = sectionWith (true);
    const auto size = (juce::int64) good.getSize();

    struct Case { const char* what; juce::MemoryBlock state; bool splitOff; };
    const Case cases[] = {
        { "no section", processorState, false },
        { "only the name", juce::MemoryBlock ("JUCEPrivateData", 15), false },
        { "a stated size beyond the data", withSection (good, 0, size + 1000), false },
        { "a stated size near the largest", withSection (good, 0, std::numeric_limits<juce::int64>::max()), false },
        { "a negative stated size", withSection (good, 0, -1), false },
        { "no empty word before the section", withSection (good, 7, size), false },
        { "a section that is not the tree", withSection (juce::MemoryBlock ("garbage", 7)), true },
        { "a tree with children", withSection (sectionWith (true, 2)), true },
        { "a bypass that is not a switch", withSection (sectionWith ("on")), true },
        { "a forged child count", withSection (sectionWithForgedChildCount()), true },
        { "a count of the most negative number", withSection (sectionWithCountBytes ({ 0x84, 0, 0, 0, 0x80 })), true },
        { "a negative count", withSection (sectionWithCountBytes ({ 0x81, 1 })), true },
        { "a count of five bytes", withSection (sectionWithCountBytes ({ 0x05, 1, 0, 0, 0, 0 })), true },
        { "a count cut short", withSection (sectionWithCountBytes ({ 0x02, 1 })), true },
        { "a section past the largest read", withSection (sectionOfSize (ClapLayer::maximumSectionBytes + 1)), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto split = ClapLayer::splitHostBypass (c.state.getData(), c.state.getSize());

        EXPECT_FALSE (split.hostBypassed.has_value());
        EXPECT_EQ (split.processorStateSize, c.splitOff ? processorState.getSize() : c.state.getSize());
    }

    EXPECT_FALSE (ClapLayer::splitHostBypass (nullptr, 0).hostBypassed.has_value());

    // The largest section that is read.
    const auto largest = withSection (sectionOfSize (ClapLayer::maximumSectionBytes));
    EXPECT_EQ (ClapLayer::splitHostBypass (largest.getData(), largest.getSize()).hostBypassed, std::optional<bool> (true));
}
