#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/PresetManager.h"
#include "processor/ControlTables.h"

#include <atomic>
#include <mutex>

namespace QAW
{
/** The audio processor of every deliverable.

    It passes audio through untouched and mirrors the unit's front panel through its parameters.
    Its parameter state's tree is the device tree that the whole system shares.

    Threads: the constructor and destructor run where the format layer creates and deletes the
    processor; the audio callbacks on the host's audio thread (lock-free, allocation-free); the
    state callbacks on a host thread of its choosing; everything else on the message thread.
*/
class PluginProcessor final : public juce::AudioProcessor,
                              private juce::Timer,
                              private juce::AsyncUpdater
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** True once the host's bypass has released the unit; follows the kind of the host's last
        audio call, delivered on the message thread. */
    bool isHostReleased() const noexcept { return hostReleased.load(); }

    /** True once the first timer tick or a state restore has happened. */
    bool isLinkReady() const noexcept { return linkReady.load(); }

    /** Serial of the unit whose settings this instance holds (thread-safe copy). */
    juce::String getHeldSerial() const;

    juce::AudioProcessorValueTreeState apvts;
    const juce::String deviceName { "OVL" };

    juce::OwnedArray<KnobDescriptor> knobDescriptors;
    juce::OwnedArray<ButtonDescriptor> buttonDescriptors;

    /** The preset store; created last in the constructor, so it sees the initial device tree. */
    std::unique_ptr<Service::PresetManager> presetManager;
    Service::PresetManager& getPresetManager() const noexcept { return *presetManager; }

private:
    static BusesProperties stereoInAndOut();

    template <typename Sample>
    void passThrough (juce::AudioBuffer<Sample>& buffer, bool bypassedCall) noexcept;

    void timerCallback() override;
    void handleAsyncUpdate() override;
    void applyBypassChange (bool bypassed);
    void setInitialDeviceTreeProperties();

    std::atomic<bool> hostReleased { false };
    juce::ThreadPool jobPool { 3 };
    mutable std::mutex serialMutex;
    juce::String heldSerial;
    std::atomic<bool> destroying { false };
    std::atomic<bool> editorOpenedOnce { false };
    std::atomic<bool> hostBypassed { false };
    std::atomic<bool> linkReady { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace QAW
