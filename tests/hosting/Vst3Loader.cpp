#include "hosting/Vst3Loader.h"

#include <stdexcept>

namespace HostedTests
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3Instance()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, ORVALITH_VST3_BUNDLE);

    if (found.size() != 1)
        throw std::runtime_error ("expected one plug-in in " ORVALITH_VST3_BUNDLE ", found "
                                  + std::to_string (found.size()));

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found.getFirst(), defaultSampleRate,
                                                          defaultBlockSize, error);

    if (instance == nullptr)
        throw std::runtime_error ("could not instantiate: " + error.toStdString());

    return instance;
}
} // namespace HostedTests
