/*
 * Drives the built VST3 bundle through JUCE's VST3 hosting. loadVst3Instance scans
 * ORVALITH_VST3_BUNDLE, requires exactly one description and instantiates it at the default sample
 * rate and block size. The two state functions each start from a fresh instance and go through the
 * host-side state. That state is an XML document whose IComponent child holds the plug-in's
 * component stream in base64. One unwraps it after parameter changes; the other wraps given bytes
 * and restores them.
 */
#include "hosting/Vst3Loader.h"

#include <stdexcept>

namespace HostedTests
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3Instance()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // One description is added per plug-in found in the bundle; none or several throws below.
    format.findAllTypesForFile (found, ORVALITH_VST3_BUNDLE);

    if (found.size() != 1)
        throw std::runtime_error ("expected one plug-in in " ORVALITH_VST3_BUNDLE ", found "
                                  + std::to_string (found.size()));

    juce::String error;
    // On failure error receives the reason, which goes into the exception text.
    auto instance = format.createInstanceFromDescription (*found.getFirst(), defaultSampleRate,
                                                          defaultBlockSize, error);

    if (instance == nullptr)
        throw std::runtime_error ("could not instantiate: " + error.toStdString());

    return instance;
}

std::vector<char> vst3ComponentState (const std::vector<std::pair<int, float>>& changes)
{
    const auto instance = loadVst3Instance();

    // Each index must be valid for getParameters(), and each value is a normalised one applied in
    // list order.
    for (const auto& [index, value] : changes)
        instance->getParameters()[index]->setValueNotifyingHost (value);

    // The framework's VST3 host wraps the plug-in's own streams into an XML document of its own.
    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    // State that is not in the binary XML form yields a null document, which the check below turns
    // into an exception.
    const auto document = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    const auto* component = document != nullptr ? document->getChildByName ("IComponent") : nullptr;

    juce::MemoryBlock componentState;

    // A missing IComponent child or text that is not valid base64 both throw.
    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
        throw std::runtime_error ("no component state in the VST3 host's state");

    const auto* bytes = static_cast<const char*> (componentState.getData());
    return { bytes, bytes + componentState.getSize() };
}

std::unique_ptr<juce::AudioPluginInstance> vst3WithComponentState (const std::vector<char>& state)
{
    auto instance = loadVst3Instance();

    juce::XmlElement document ("VST3PluginState");
    // Builds the shape the unwrapping side reads: a root element with one IComponent child whose
    // text is the state in base64.
    document.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (state.data(), state.size()).toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (document, hostState);
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    return instance;
}
} // namespace HostedTests
