#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace HostedTests
{
inline constexpr double defaultSampleRate = 48000.0;
inline constexpr int defaultBlockSize = 256;

/** Loads the built VST3 bundle through the framework's own VST3 host, as a host application
    would; throws std::runtime_error when the bundle cannot be scanned or instantiated. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3Instance();

/** The bytes the VST3 plug-in itself writes as its component state (what a VST3 host stores in
    a session) after the given parameters, by index, were set to normalised values. */
std::vector<char> vst3ComponentState (const std::vector<std::pair<int, float>>& changes);

/** A VST3 instance that was handed these bytes as its component state, as when a VST3 host
    restores a session. */
std::unique_ptr<juce::AudioPluginInstance> vst3WithComponentState (const std::vector<char>& state);
} // namespace HostedTests
