/*
 * Checks the parts of QAW::PluginProcessor that a host can only ask the processor itself: its
 * single program and bus names, the initial device tree, pass-through audio, how the host's bypass
 * reaches the message thread, state save and restore with its filtering of values, and editor
 * creation. Each test builds its own processor. The helpers make test buffers, compare channels
 * exactly, wrap XML in a binary state block and read a parameter's raw value.
 */
#include <gtest/gtest.h>

#include "link/DeviceTreeIdentifiers.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

namespace ids = QAW::DeviceTreeIds;
using TestSupport::pumpFor;
using TestSupport::pumpUntil;

namespace
{
// Each channel gets its own slope, rising (c+1)*0.01 per sample from -0.3. For example, channel 1
// at sample 10 holds 2*0.01*10-0.3 = -0.1, so a swapped or cleared channel shows up.
juce::AudioBuffer<float> makeRamp (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < samples; ++s)
            buffer.setSample (c, s, (float) (c + 1) * 0.01f * (float) s - 0.3f);

    return buffer;
}

// Exact float equality on purpose: pass-through must leave every sample bit-identical. Only a's
// length is walked, so b needs at least as many samples.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    for (int s = 0; s < a.getNumSamples(); ++s)
        if (a.getSample (channel, s) != b.getSample (channel, s))
            return false;

    return true;
}

juce::MemoryBlock stateFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // Produces the same framework binary format that getStateInformation writes. The parse result
    // is dereferenced unchecked, so the text must be well-formed XML.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

float knobValue (QAW::PluginProcessor& processor, const char* id)
{
    // The raw value is in the parameter's own range, e.g. 12.5, not its 0..1 form.
    return processor.apvts.getRawParameterValue (id)->load();
}
} // namespace

// Name, program count, tail and MIDI are checked through every format by the hosted tests; what
// a host can only ask the processor itself stays here.
TEST (ProcessorCore, KeepsItsOneProgramAndNamesItsBuses)
{
    QAW::PluginProcessor processor;

    // There is only program 0, so asking for program 3 leaves the current program at 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Out-of-range indices (-1, 99) get the same name as the valid ones.
    for (int index : { -1, 0, 1, 99 })
        EXPECT_EQ (processor.getProgramName (index), "OrvalithV2");

    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorCore, StartsWithTheInitialDeviceTree)
{
    QAW::PluginProcessor processor;
    const auto& tree = processor.apvts.state;

    EXPECT_EQ (tree.getType().toString(), "OVL");
    EXPECT_TRUE (tree.getProperty (ids::BRIGHTNESS_SCREEN_LED).isDouble());
    EXPECT_EQ ((double) tree.getProperty (ids::BRIGHTNESS_SCREEN_LED), 0.5);
    EXPECT_EQ (tree.getProperty (ids::DEVICE_NAME).toString(), "OVL");
    EXPECT_TRUE ((bool) tree.getProperty (ids::DEVICE_FINDER_SEARCHING));
    // Before any unit is applied, the address is empty and the port is 0 while the finder reports
    // searching.
    EXPECT_TRUE (tree.getProperty (ids::DEVICE_IP).toString().isEmpty());
    EXPECT_EQ ((int) tree.getProperty (ids::DEVICE_PORT), 0);
    EXPECT_TRUE (tree.getProperty (ids::CONNECTION).isBool());
    EXPECT_FALSE ((bool) tree.getProperty (ids::CONNECTION));
}

TEST (ProcessorCore, AudioPassesThroughBypassedOrNot)
{
    QAW::PluginProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    for (bool bypassed : { false, true })
    {
        auto buffer = makeRamp (2, 64);
        // Copied before processing, so the comparison sees the block as it was sent.
        const auto original = buffer;

        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        EXPECT_TRUE (sameSamples (buffer, original, 0));
        EXPECT_TRUE (sameSamples (buffer, original, 1));
    }
}

TEST (ProcessorCore, OutputChannelsWithoutInputAreCleared)
{
    QAW::PluginProcessor processor;
    // Only one input channel, so output channel 1 has no source and must be zeroed rather than
    // keep the ramp.
    processor.setPlayConfigDetails (1, 2, 48000.0, 64);
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    ASSERT_EQ (processor.getTotalNumOutputChannels(), 2);

    juce::MidiBuffer midi;
    auto buffer = makeRamp (2, 64);
    const auto original = buffer;
    processor.processBlock (buffer, midi);

    EXPECT_TRUE (sameSamples (buffer, original, 0));
    EXPECT_EQ (buffer.getMagnitude (1, 0, 64), 0.0f);
}

TEST (ProcessorCore, HostBypassReachesTheMessageThreadAsItsLatestValue)
{
    QAW::PluginProcessor processor;
    juce::MidiBuffer midi;
    auto buffer = makeRamp (2, 16);

    processor.processBlockBypassed (buffer, midi);
    processor.processBlockBypassed (buffer, midi);
    // After two bypassed blocks, the message thread must eventually report the host as released.
    EXPECT_TRUE (pumpUntil ([&] { return processor.isHostReleased(); }));

    // On and off again before the message thread runs: it only ever sees the latest value.
    processor.processBlock (buffer, midi);
    processor.processBlockBypassed (buffer, midi);
    processor.processBlock (buffer, midi);
    pumpFor (50);
    // After off, on, off, only the last value (not bypassed) counts; 50 ms gives the message
    // thread time to act on a stale value if it would.
    EXPECT_FALSE (processor.isHostReleased());
}

TEST (ProcessorCore, StateRoundTripKeepsEveryParameter)
{
    juce::MemoryBlock saved;

    {
        QAW::PluginProcessor source;
        // Values are in each parameter's own range and converted to 0..1 before being set, so the
        // round trip also checks conversion back.
        const std::pair<const char*, float> values[] = { { "1", 12.5f }, { "2", 255.0f }, { "7", 3.25f },
                                                         { "0", 1.0f }, { "ovl_style_green", 0.0f } };

        for (auto [id, value] : values)
        {
            auto* p = source.apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        // The serial lives on the tree and must be saved and restored with the parameters.
        source.apvts.state.setProperty (ids::SERIAL, "0123456789", nullptr);
        source.getStateInformation (saved);
    }

    QAW::PluginProcessor restored;
    // A fresh processor is not link-ready; restoring a state makes it so.
    EXPECT_FALSE (restored.isLinkReady());
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_FLOAT_EQ (knobValue (restored, "1"), 12.5f);
    EXPECT_FLOAT_EQ (knobValue (restored, "2"), 255.0f);
    EXPECT_FLOAT_EQ (knobValue (restored, "7"), 3.25f);
    EXPECT_FLOAT_EQ (knobValue (restored, "0"), 1.0f);
    EXPECT_FLOAT_EQ (knobValue (restored, "ovl_style_green"), 0.0f);
    EXPECT_EQ (restored.getHeldSerial(), "0123456789");
    EXPECT_TRUE (restored.isLinkReady());
}

TEST (ProcessorCore, RestoreTakesOnlyValidParameterValuesAndIgnoresForeignBlocks)
{
    struct Case
    {
        const char* xml;
        float expectedPreDelay;
        const char* expectedSerial;
        bool accepted;
    };

    // Expected pre-delay ("2") per block. 300 is clamped to 255 and -7 to 0. "inf" ends at 255,
    // while "nan" and "junk" end at 0. The unknown id 9 and a PARAM without an id are skipped. The
    // root tag is accepted as "ovl" or "OVL". A root named OTHER is refused whole: the value stays
    // 100, the serial stays empty and the link is not made ready.
    const Case cases[] = {
        { R"(<ovl SERIAL="42"><PARAM id="2" value="300"/></ovl>)", 255.0f, "42", true },
        { R"(<OVL><PARAM id="2" value="-7"/><PARAM id="9" value="5"/><PARAM value="3"/></OVL>)", 0.0f, "", true },
        { R"(<OVL><PARAM id="2" value="nan"/></OVL>)", 0.0f, "", true },
        { R"(<OVL><PARAM id="2" value="inf"/></OVL>)", 255.0f, "", true },
        { R"(<OVL><PARAM id="2" value="junk"/></OVL>)", 0.0f, "", true },
        { R"(<OTHER SERIAL="1"><PARAM id="2" value="9"/></OTHER>)", 100.0f, "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        QAW::PluginProcessor processor;
        auto* preDelay = processor.apvts.getParameter ("2");
        // Set to 100 first, so a refused block visibly leaves the old value in place.
        preDelay->setValueNotifyingHost (preDelay->convertTo0to1 (100.0f));

        const auto block = stateFromXml (c.xml);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_FLOAT_EQ (knobValue (processor, "2"), c.expectedPreDelay);
        EXPECT_EQ (processor.getHeldSerial(), c.expectedSerial);
        EXPECT_EQ (processor.isLinkReady(), c.accepted);
    }

    QAW::PluginProcessor processor;
    const char garbage[] = "not a state block at all";
    processor.setStateInformation (garbage, (int) sizeof (garbage));
    // Neither random bytes nor a null pointer with size zero may make the link ready.
    processor.setStateInformation (nullptr, 0);
    EXPECT_FALSE (processor.isLinkReady());
}

TEST (ProcessorCore, EachEditorRequestGivesANewEditor)
{
    QAW::PluginProcessor processor;
    // Each call must return a distinct editor; the unique_ptrs own and delete them.
    std::unique_ptr<juce::AudioProcessorEditor> first (processor.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second (processor.createEditor());

    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first.get(), second.get());

    // The processor is told of each deletion before the unique_ptrs destroy the editors at scope
    // end.
    processor.editorBeingDeleted (first.get());
    processor.editorBeingDeleted (second.get());
}
