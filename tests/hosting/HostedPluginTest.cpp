/*
 * Runs one set of hosted tests against every plug-in format by parameterising a gtest fixture over
 * a table of format cases. Each case gives a function that opens a fresh HostedPlugin, the number
 * of parameters and programs its format adds to what a host sees, and an optional check that the
 * format's library was unmapped after closing. Each test opens its own instance through that
 * function and works only through the HostedPlugin interface. It compares what it gets with the
 * shared expectations: identity, parameter list, knob text, bit-exact pass-through, silence on
 * unfed outputs, state round trips, clean unloading and the preset folder.
 */
#include "hosting/ClapHost.h"
#include "hosting/HostedPlugin.h"
#include "support/PluginExpectations.h"
#include "hosting/Vst2Host.h"
#include "support/ScopedEnvironment.h"
#include "support/ThreadsOfProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <utility>

namespace HostedTests
{
using namespace PluginExpectations;

namespace
{
struct FormatCase
{
    const char* name;
    // Returns a new instance on each call; the caller owns it.
    std::unique_ptr<HostedPlugin> (*open)();

    // The framework's VST3 layer and our CLAP layer append the host bypass parameter.
    std::size_t parametersAddedByFormat;

    // VST3 hosts learn of programs through a program-change parameter, which the framework's
    // VST3 layer adds only when there is more than one program to change to; CLAP has none.
    int programsSeenByHost;

    // Null where the host keeps the module loaded on purpose (the framework's VST3 host caches
    // modules until it shuts down).
    bool (*isUnloaded)();
};

// Names the case in test names and failure messages.
void PrintTo (const FormatCase& format, std::ostream* stream)
{
    *stream << format.name;
}

// VST2 adds no parameter and reports one program; VST3 and CLAP each add the host bypass, and VST3
// has no unload check.
const FormatCase formatCases[] = {
    { "VST3", openVst3, 1, 0, nullptr },
    { "VST2", openVst2, 0, 1, [] { return ! Vst2Plugin::isLibraryLoaded (ORVALITH_VST2_LIBRARY); } },
    { "CLAP", openClap, 1, 0, [] { return ! ClapModule::isLoaded (ORVALITH_CLAP_MODULE); } },
};

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// Outputs start out filled with this, a value no test signal holds, so any sample the plug-in
// leaves unwritten fails the comparison.
constexpr float leftInBuffer = 1234.5f;

// The same seed always gives the same block, so a failure repeats exactly.
std::vector<float> testSignal (unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> signal ((std::size_t) blockSize);

    for (auto& sample : signal)
        sample = distribution (generator);

    // Values that arithmetic on the way through (gain, denormal flushing, sign handling) changes.
    const float awkward[] = { std::numeric_limits<float>::denorm_min(), -0.0f, 1.0f, -1.0f, 3.0e30f,
                              -std::numeric_limits<float>::min() / 4.0f };
    // Overwrites the first six of the blockSize (256) samples, so every block carries the awkward
    // values at its start.
    std::copy (std::begin (awkward), std::end (awkward), signal.begin());
    return signal;
}

Channels hostLeftovers (int numChannels)
{
    return Channels ((std::size_t) numChannels, std::vector<float> ((std::size_t) blockSize, leftInBuffer));
}

::testing::AssertionResult bitIdentical (const std::vector<float>& actual, const std::vector<float>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes differ";

    // Compares bytes rather than using ==, which would accept -0.0 for 0.0 and could never match a
    // NaN; a flipped sign or a flushed denormal fails here.
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (std::memcmp (&actual[i], &expected[i], sizeof (float)) != 0)
            return ::testing::AssertionFailure() << "sample " << i << " is " << actual[i] << ", expected " << expected[i];

    return ::testing::AssertionSuccess();
}

class HostedPluginTest : public ::testing::TestWithParam<FormatCase>
{
protected:
    // Each call makes a separate instance, so tests that call it twice compare two independent
    // plug-ins.
    static std::unique_ptr<HostedPlugin> open() { return GetParam().open(); }
};

TEST_P (HostedPluginTest, InstantiatesWithTheProductIdentity)
{
    const auto identity = open()->identity();

    EXPECT_EQ (identity.name, productName);
    EXPECT_EQ (identity.manufacturer, manufacturerName);
    EXPECT_EQ (identity.version, versionText);
    // Taken from the case: 1 for VST2, 0 for VST3 and CLAP.
    EXPECT_EQ (identity.numPrograms, GetParam().programsSeenByHost);
    EXPECT_EQ (identity.tail, 0.0);
    EXPECT_FALSE (identity.acceptsMidi);
    EXPECT_FALSE (identity.producesMidi);
}

TEST_P (HostedPluginTest, ListsItsParametersInHostOrderWithDefaultsAndAutomation)
{
    const auto parameters = open()->parameters();
    // Format-added parameters sit after the processor's own, so only the first
    // expectedParameters.size() entries are checked by index.
    ASSERT_EQ (parameters.size(), expectedParameters.size() + GetParam().parametersAddedByFormat);

    for (std::size_t index = 0; index < expectedParameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (parameters[index].name, expected.name);
        EXPECT_EQ (parameters[index].value, expected.defaultValue);
        EXPECT_EQ (parameters[index].automatable, expected.automatable);
    }
}

TEST_P (HostedPluginTest, KnobsRunFromZeroTo255OnAHundredthGrid)
{
    const auto plugin = open();

    for (std::size_t index = 0; index < expectedParameters.size(); ++index)
    {
        if (expectedParameters[index].control != Control::knob)
            continue;

        SCOPED_TRACE (expectedParameters[index].id);
        const auto i = (int) index;

        EXPECT_EQ (plugin->textFor (i, 0.0f), "0.00");
        // Half of the 255 range: 0.5 × 255 = 127.5, shown with two decimals.
        EXPECT_EQ (plugin->textFor (i, 0.5f), "127.50");
        EXPECT_EQ (plugin->textFor (i, 1.0f), "255.00");

        // Typed values land on the grid, so a fraction of a step below or above snaps back.
        EXPECT_NEAR (plugin->valueFor (i, "100.004"), 100.0f / knobMaximum, 1.0e-6f);
        // On a 0.01 grid, 100.004 is nearer 100.00 and 100.006 nearer 100.01, so each snaps to its
        // nearer step.
        EXPECT_NEAR (plugin->valueFor (i, "100.006"), 100.01f / knobMaximum, 1.0e-6f);
    }
}

TEST_P (HostedPluginTest, PassesStereoThroughBitExact)
{
    const auto plugin = open();
    ASSERT_TRUE (plugin->prepare (2, 2, sampleRate, blockSize));

    // Seeds 0 and 1, then 2 and 3, then 4 and 5 give every channel of every block a signal of its
    // own.
    for (unsigned block = 0; block < 3; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        const Channels inputs { testSignal (2 * block), testSignal (2 * block + 1) };
        auto outputs = hostLeftovers (2);

        plugin->process (inputs, outputs);

        EXPECT_TRUE (bitIdentical (outputs[0], inputs[0]));
        EXPECT_TRUE (bitIdentical (outputs[1], inputs[1]));
    }
}

TEST_P (HostedPluginTest, SilencesOutputChannelsThatHaveNoInput)
{
    const auto plugin = open();
    // One input feeding two outputs; the second output must be written with zeros, not left
    // holding the leftover 1234.5.
    ASSERT_TRUE (plugin->prepare (1, 2, sampleRate, blockSize));

    const Channels inputs { testSignal (7) };
    auto outputs = hostLeftovers (2);

    plugin->process (inputs, outputs);

    EXPECT_TRUE (bitIdentical (outputs[0], inputs[0]));
    EXPECT_TRUE (bitIdentical (outputs[1], std::vector<float> ((std::size_t) blockSize, 0.0f)));
}

TEST_P (HostedPluginTest, RestoresItsStateIntoAFreshInstance)
{
    // Index into expectedParameters, and a normalised value away from that parameter's default.
    const std::pair<int, float> changes[] = { { 2, 200.0f / knobMaximum }, { 6, 12.34f / knobMaximum },
                                              { 7, 1.0f }, { 8, 0.0f } };
    std::vector<char> state;

    {
        const auto source = open();

        // The source is destroyed before the restore, so the restored values can come only from
        // the saved bytes.
        for (const auto& [index, value] : changes)
            source->setValue (index, value);

        state = source->saveState();
    }

    ASSERT_FALSE (state.empty());

    const auto restored = open();
    restored->loadState (state);

    for (std::size_t index = 0; index < expectedParameters.size(); ++index)
    {
        SCOPED_TRACE (expectedParameters[index].id);
        auto expected = expectedParameters[index].defaultValue;

        // Starts from the default and takes the changed value where the index matches; index 6,
        // for example, expects 12.34 / 255.
        for (const auto& [changedIndex, value] : changes)
            if (changedIndex == (int) index)
                expected = value;

        EXPECT_NEAR (restored->value ((int) index), expected, 1.0e-6f);
    }
}

TEST_P (HostedPluginTest, LoadsProcessesAndUnloadsTwiceInARow)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        {
            const auto plugin = open();
            ASSERT_TRUE (plugin->prepare (2, 2, sampleRate, blockSize));

            auto outputs = hostLeftovers (2);
            plugin->process ({ testSignal (1), testSignal (2) }, outputs);
            plugin->setValue (0, 0.5f);
        }

        // The window's pictures are decoded, and the system's font list is built, from the
        // moment the plug-in is made; the threads that do it go with it, however far they had come.
        EXPECT_EQ (TestSupport::countThreadsNamed ("Window pictures"), 0);
        // Counted after the instance is gone, so a helper thread that outlived its plug-in shows
        // up here.
        EXPECT_EQ (TestSupport::countThreadsNamed ("System fonts"), 0);

        // Skipped for VST3, whose host keeps modules cached on purpose.
        if (GetParam().isUnloaded != nullptr)
        {
            EXPECT_TRUE (GetParam().isUnloaded()) << "the library stays mapped after the plug-in was closed";
        }
    }
}

TEST_P (HostedPluginTest, KeepsItsPresetsInTheUsersDocumentsFolder)
{
    const TestSupport::ScopedUserFolders folders;
    const auto presets = folders.home().getChildFile ("documents").getChildFile (presetFolderBelowDocuments);

    const auto plugin = open();
    // Only the instance was made, so the folder must already exist from construction alone.
    EXPECT_TRUE (presets.isDirectory()) << presets.getFullPathName();
}

// Names each instantiation after the case's name, such as VST3 or CLAP.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPluginTest, ::testing::ValuesIn (formatCases),
                          [] (const auto& format) { return std::string (format.param.name); });
} // namespace
} // namespace HostedTests
