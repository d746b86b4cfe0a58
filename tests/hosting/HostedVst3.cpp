/*
 * Wraps a JUCE AudioPluginInstance from loadVst3Instance as a HostedPlugin. Parameters are reached
 * by their position in the instance's parameter list, and state goes through JUCE's get and set
 * state information. prepare installs one input bus and one output bus, then calls prepareToPlay;
 * the destructor calls releaseResources only if that succeeded. process copies the caller's
 * channels into a JUCE buffer, processes it in place, and copies the output channels back.
 */
#include "hosting/HostedPlugin.h"
#include "hosting/Vst3Loader.h"

#include <algorithm>
#include <stdexcept>

namespace HostedTests
{
namespace
{
class HostedVst3 final : public HostedPlugin
{
public:
    HostedVst3() : instance (loadVst3Instance()) {}

    ~HostedVst3() override
    {
        // The prepared flag makes sure releaseResources is called only after a successful
        // prepareToPlay.
        if (prepared)
            instance->releaseResources();
    }

    Identity identity() override
    {
        const auto description = instance->getPluginDescription();

        // The tail here is the instance's length in seconds, while the VST2 adapter reports a
        // sample count.
        return { description.name.toStdString(),
                 description.manufacturerName.toStdString(),
                 description.version.toStdString(),
                 instance->getNumPrograms(),
                 instance->getTailLengthSeconds(),
                 instance->acceptsMidi(),
                 instance->producesMidi() };
    }

    std::vector<Parameter> parameters() override
    {
        std::vector<Parameter> result;

        // Names are fetched with a 1024-character limit.
        for (auto* parameter : instance->getParameters())
            result.push_back ({ parameter->getName (1024).toStdString(), parameter->getValue(),
                                parameter->isAutomatable() });
        return result;
    }

    float value (int index) override { return parameter (index).getValue(); }
    void setValue (int index, float normalised) override { parameter (index).setValueNotifyingHost (normalised); }

    std::string textFor (int index, float normalised) override
    {
        // Unlike the VST2 adapter, this converts the given value without setting the parameter.
        return parameter (index).getText (normalised, 1024).toStdString();
    }

    float valueFor (int index, const std::string& text) override
    {
        return parameter (index).getValueForText (text);
    }

    std::vector<char> saveState() override
    {
        juce::MemoryBlock block;
        instance->getStateInformation (block);
        const auto* bytes = static_cast<const char*> (block.getData());
        return { bytes, bytes + block.getSize() };
    }

    void loadState (const std::vector<char>& state) override
    {
        instance->setStateInformation (state.data(), (int) state.size());
    }

    bool prepare (int numInputs, int numOutputs, double sampleRate, int blockSize) override
    {
        juce::AudioProcessor::BusesLayout layout;
        // Each count maps to JUCE's canonical set; for example, 2 gives stereo.
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numInputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numOutputs));

        if (! instance->setBusesLayout (layout))
            return false;

        instance->prepareToPlay (sampleRate, blockSize);
        prepared = true;
        return true;
    }

    // The framework processes in place: channels without an input start as the host left them.
    void process (const Channels& inputs, Channels& outputs) override
    {
        const auto numSamples = (int) outputs.front().size();
        // For example, with 1 input and 2 outputs the buffer has 2 channels, and channel 1 is
        // taken from outputs[1]. The index into outputs stays in range, because it is used only
        // for channels past the inputs.
        const auto numChannels = (int) std::max (inputs.size(), outputs.size());
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto& source = channel < (int) inputs.size() ? inputs[(std::size_t) channel]
                                                               : outputs[(std::size_t) channel];
            buffer.copyFrom (channel, 0, source.data(), numSamples);
        }

        // The block gets an empty MIDI buffer; any MIDI the plug-in writes into it is dropped.
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);

        // Only the caller's output channels are copied back, so buffer channels beyond them are
        // discarded.
        for (std::size_t channel = 0; channel < outputs.size(); ++channel)
            std::copy_n (buffer.getReadPointer ((int) channel), numSamples, outputs[channel].begin());
    }

private:
    juce::AudioProcessorParameter& parameter (int index)
    {
        const auto& all = instance->getParameters();

        // This rejects both negative indices and indices at or past the list's size.
        if (! juce::isPositiveAndBelow (index, all.size()))
            throw std::out_of_range ("no parameter " + std::to_string (index));

        return *all[index];
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    bool prepared = false;
};
} // namespace

std::unique_ptr<HostedPlugin> openVst3()
{
    return std::make_unique<HostedVst3>();
}
} // namespace HostedTests
