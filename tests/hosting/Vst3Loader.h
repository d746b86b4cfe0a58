#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace HostedTests
{
inline constexpr double defaultSampleRate = 48000.0;
inline constexpr int defaultBlockSize = 256;

/** Loads the built VST3 bundle through the framework's own VST3 host, as a host application
    would; throws std::runtime_error when the bundle cannot be scanned or instantiated. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3Instance();
} // namespace HostedTests
