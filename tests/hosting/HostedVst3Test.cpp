#include "support/PluginExpectations.h"
#include "hosting/Vst3Loader.h"
#include "hosting/WindowSizes.h"

#include <gtest/gtest.h>

namespace HostedTests
{
using namespace PluginExpectations;

namespace
{
// VST3 hosts store automation and presets under these ids, so they must never change: the
// framework derives each from the parameter's id text.
juce::String vst3IdFor (const char* idText)
{
    return juce::String ((juce::uint32) (juce::String (idText).hashCode() & 0x7fffffff));
}

TEST (HostedVst3, DeclaresEachParameterUnderItsIdWithDefaultAndSteps)
{
    const auto instance = loadVst3Instance();
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), (int) expectedParameters.size());

    for (std::size_t index = 0; index < expectedParameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.id);

        const auto* parameter = dynamic_cast<const juce::HostedAudioProcessorParameter*> (parameters[(int) index]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), vst3IdFor (expected.id));
        EXPECT_EQ (parameter->getDefaultValue(), expected.defaultValue);

        // Knobs are declared continuous (their grid shows in their text); toggles as two steps.
        if (expected.control == Control::knob)
        {
            EXPECT_FALSE (parameter->isDiscrete());
            EXPECT_EQ (parameter->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
        }
        else
        {
            EXPECT_TRUE (parameter->isDiscrete());
            EXPECT_EQ (parameter->getNumSteps(), 2);
        }
    }
}

TEST (HostedVst3, AppendsOnlyTheHostBypassParameter)
{
    const auto instance = loadVst3Instance();
    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), (int) expectedParameters.size() + 1);

    // The unit's own "Bypass" knob must not be taken for the host's bypass switch.
    const auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (hostBypass, parameters.getLast());

    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (hostBypass);
    ASSERT_NE (hosted, nullptr);

    for (const auto& expected : expectedParameters)
        EXPECT_NE (hosted->getParameterID(), vst3IdFor (expected.id));
}

// The framework's VST3 layer asks the window which size it takes for each the host proposes.
TEST (HostedVst3, KeepsEverySizeTheHostProposesWithinTheWindowsLimits)
{
    const auto instance = loadVst3Instance();
    std::unique_ptr<juce::AudioProcessorEditor> window { instance->createEditorIfNeeded() };
    ASSERT_NE (window, nullptr);

    // The host's view passes sizes on only once it is on the screen.
    window->addToDesktop (0);
    window->setVisible (true);

    for (const auto& c : sizesHostsPropose)
    {
        window->setSize (c.width, c.height);
        EXPECT_TRUE (isAllowedWindowSize (window->getWidth(), window->getHeight())) << "asked for " << c.width << " x " << c.height;
    }
}
} // namespace
} // namespace HostedTests
