/*
 * Loads the built VST2 plug-in directly and checks its declared identity, channel counts and
 * flags. It then checks that a value written by parameter index appears in the saved chunk under
 * the expected parameter id, at the expected scale.
 */
#include "support/PluginExpectations.h"
#include "hosting/Vst2Host.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace HostedTests
{
using namespace PluginExpectations;

namespace
{
TEST (HostedVst2, PresentsItselfAsAStereoRoomEffectWithCodeOvlR)
{
    const Vst2Plugin plugin (ORVALITH_VST2_LIBRARY);
    const auto& effect = plugin.effect();

    // The unique ID must equal the four-character code that CCONST packs from these letters.
    EXPECT_EQ (effect.uniqueID, (VstInt32) CCONST ('O', 'v', 'l', 'R'));
    EXPECT_EQ (effect.numInputs, 2);
    EXPECT_EQ (effect.numOutputs, 2);
    // The plug-in must support replacing processing, save its state as a chunk and not declare
    // itself a synth.
    EXPECT_NE (effect.flags & effFlagsCanReplacing, 0);
    EXPECT_NE (effect.flags & effFlagsProgramChunks, 0);
    EXPECT_EQ (effect.flags & effFlagsIsSynth, 0);
    EXPECT_EQ (plugin.dispatch (effGetPlugCategory), kPlugCategRoomFx);
}

// VST2 hosts know parameters only by index, while the saved state keys them by id: each index
// has to reach the parameter the state stores under the expected id, at the expected scale.
TEST (HostedVst2, EachIndexReachesTheParameterWithItsId)
{
    const Vst2Plugin plugin (ORVALITH_VST2_LIBRARY);
    std::vector<float> written;

    for (std::size_t index = 0; index < expectedParameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        // Knobs get distinct plain values 10, 20, 30 and so on by index, so a mix-up between
        // indices shows. Toggles get the opposite of their default. For example, a knob at index 2
        // is written 30 and sent as 30 / knobMaximum.
        const auto value = expected.control == Control::knob ? (float) (10 * (index + 1))
                                                             : 1.0f - expected.defaultValue;
        written.push_back (value);
        plugin.setParameter ((int) index, expected.control == Control::knob ? value / knobMaximum : value);
    }

    const auto chunk = plugin.getChunk();
    // The chunk is decoded as JUCE's binary XML format; a chunk in any other form gives null and
    // stops the test.
    const auto state = juce::AudioProcessor::getXmlFromBinary (chunk.data(), (int) chunk.size());
    ASSERT_NE (state, nullptr);

    for (std::size_t index = 0; index < expectedParameters.size(); ++index)
    {
        SCOPED_TRACE (expectedParameters[index].id);
        const auto* stored = state->getChildByAttribute ("id", expectedParameters[index].id);
        ASSERT_NE (stored, nullptr);
        // A missing value attribute reads as -1, which fails, and a stored value must land within
        // 0.001 of what was written.
        EXPECT_NEAR (stored->getDoubleAttribute ("value", -1.0), written[index], 1.0e-3);
    }
}
} // namespace
} // namespace HostedTests
