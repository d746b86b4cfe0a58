/*
 * Pins down the parameter layout a host sees from a PluginProcessor and how incoming values are
 * sanitised. It checks order, names, types and ranges against the shared expectation table,
 * clamping and 0.01 snapping of knob values, parsing of host text, and rejection of non-finite
 * normalised values. It also checks the placement tables for the knobs and the bypass button.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/PluginExpectations.h"

#include <cmath>
#include <limits>

namespace
{
using PluginExpectations::Control;
using PluginExpectations::expectedParameters;

// Looks a parameter up by id and names the id in the failure message when the lookup fails.
juce::RangedAudioParameter& parameter (QAW::PluginProcessor& processor, const char* id)
{
    auto* p = processor.apvts.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}
} // namespace

TEST (ParameterSet, HostSeesNineParametersInFixedOrder)
{
    QAW::PluginProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), (int) expectedParameters.size());

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = expectedParameters[(size_t) i];
        // Toggles must be bool parameters; every other entry must be a float from 0 to knobMaximum
        // in 0.01 steps.
        const bool isSwitch = expected.control == Control::toggle;
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        SCOPED_TRACE (expected.id);

        EXPECT_EQ (ranged->paramID, expected.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), expected.name);
        EXPECT_EQ (ranged->isAutomatable(), expected.automatable);
        EXPECT_FLOAT_EQ (ranged->getDefaultValue(), expected.defaultValue);
        EXPECT_EQ (ranged->isBoolean(), isSwitch);

        if (! isSwitch)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
            EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, 0.0f);
            EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, PluginExpectations::knobMaximum);
            EXPECT_FLOAT_EQ (ranged->getNormalisableRange().interval, 0.01f);
        }
        else
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
        }
    }
}

TEST (ParameterSet, KnobValuesAreClampedAndSnappedWhateverArrives)
{
    QAW::PluginProcessor processor;
    auto& knob = parameter (processor, "2");
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { float denormalised; float expected; };
    // Worked values: 300 clamps to 255 and -5 to 0, 64.506 snaps to the nearest 0.01 (64.51), the
    // infinities clamp to the nearest end, and NaN becomes 0.
    const Case cases[] = {
        { 300.0f, 255.0f }, { -5.0f, 0.0f }, { 127.004f, 127.0f }, { 64.506f, 64.51f },
        { inf, 255.0f }, { -inf, 0.0f }, { nan, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.denormalised);
        knob.setValueNotifyingHost (knob.convertTo0to1 (c.denormalised));
        EXPECT_NEAR (knob.convertFrom0to1 (knob.getValue()), c.expected, 1.0e-3f);
        EXPECT_TRUE (std::isfinite (knob.getValue()));
    }
}

TEST (ParameterSet, KnobTextFromTheHostIsReadLikeEveryOtherNumber)
{
    QAW::PluginProcessor processor;
    const auto& knob = parameter (processor, "3");

    struct Case { const char* text; float expected; };
    // Leading spaces and trailing text are ignored and exponents are read. Out-of-range numbers
    // clamp (1e400 to 255, -3 to 0), and text with no number gives 0.
    const Case cases[] = {
        { "127.5", 127.5f }, { " 64 dB", 64.0f }, { "1e2", 100.0f }, { "1e400", 255.0f }, { "-3", 0.0f }, { "loud", 0.0f },
        { "1e99999999999", 0.0f }, // an exponent the framework's reader would overflow on
    };

    for (const auto& c : cases)
        EXPECT_EQ (knob.convertFrom0to1 (knob.getValueForText (c.text)), c.expected) << c.text;
}

TEST (ParameterSet, NonFiniteNormalisedValuesFromTheHostNeverComeBack)
{
    QAW::PluginProcessor processor;
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    for (const auto* id : { "1", "7", "0", "ovl_style_green" })
    {
        auto& p = parameter (processor, id);

        // 7.5 lies outside the normalised 0 to 1 range. Like NaN and the infinities, it must end
        // up as a finite value in that range, both in the parameter and in the raw value the state
        // holds.
        for (auto bad : { nan, inf, -inf, 7.5f })
        {
            SCOPED_TRACE (juce::String (id) + " " + juce::String (bad));
            p.setValueNotifyingHost (bad);
            const auto reported = p.getValue();
            EXPECT_TRUE (std::isfinite (reported));
            EXPECT_GE (reported, 0.0f);
            EXPECT_LE (reported, 1.0f);
            EXPECT_TRUE (std::isfinite (processor.apvts.getRawParameterValue (id)->load()));
        }
    }
}

TEST (ParameterSet, KnobAndButtonTablesPlaceTheUnitsControls)
{
    QAW::PluginProcessor processor;

    struct Row { const char* id; int x, y; };
    // Descriptors come in this order: the top row 2, 4, 6 at y 48, then the bottom row 1, 3, 5 at
    // y 138, each 100 by 100.
    const Row knobs[] = { { "2", 225, 48 }, { "4", 380, 48 }, { "6", 535, 48 },
                          { "1", 145, 138 }, { "3", 302, 138 }, { "5", 459, 138 } };

    ASSERT_EQ (processor.knobDescriptors.size(), (int) std::size (knobs));

    for (int i = 0; i < processor.knobDescriptors.size(); ++i)
    {
        const auto& row = *processor.knobDescriptors[i];
        EXPECT_EQ (row.parameterId, knobs[i].id);
        // A descriptor's name must match its parameter's name, so renaming one without the other
        // fails here.
        EXPECT_EQ (row.name, processor.apvts.getParameter (row.parameterId)->getName (100));
        EXPECT_EQ (row.x, knobs[i].x);
        EXPECT_EQ (row.y, knobs[i].y);
        EXPECT_EQ (row.width, 100);
        EXPECT_EQ (row.height, 100);
    }

    ASSERT_EQ (processor.buttonDescriptors.size(), 1);
    const auto& button = *processor.buttonDescriptors[0];
    EXPECT_EQ (button.parameterId, "0");
    EXPECT_EQ (button.name, "Bypass");
    EXPECT_EQ (juce::Rectangle<int> (button.x, button.y, button.width, button.height),
               juce::Rectangle<int> (90, 68, 60, 60));
}
