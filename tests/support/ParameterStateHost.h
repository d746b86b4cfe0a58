#pragma once

#include "support/MinimalProcessor.h"

namespace TestSupport
{
/** The smallest processor that owns a parameter state whose tree is a device tree ("OVL"), for
    objects that take the parameter state and nothing else of the processor. Message thread. */
class ParameterStateHost final : public MinimalProcessor
{
public:
    ParameterStateHost() : parameterState (*this, nullptr, "OVL", makeLayout()) {}

    juce::ValueTree& tree() noexcept { return parameterState.state; }

    juce::AudioProcessorValueTreeState parameterState;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "1", 1 }, "Input",
                                                                 juce::NormalisableRange<float> (0.0f, 255.0f, 0.01f), 0.0f));
        return layout;
    }
};
} // namespace TestSupport
