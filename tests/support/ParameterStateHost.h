#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace TestSupport
{
/** The smallest processor that owns a parameter state whose tree is a device tree ("OVL"), for
    objects that take the parameter state and nothing else of the processor. Message thread. */
class ParameterStateHost final : public juce::AudioProcessor
{
public:
    ParameterStateHost() : parameterState (*this, nullptr, "OVL", makeLayout()) {}

    juce::ValueTree& tree() noexcept { return parameterState.state; }

    juce::AudioProcessorValueTreeState parameterState;

    const juce::String getName() const override { return "ParameterStateHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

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
