#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "link/KnobBatchProcessor.h"
#include "processor/ControlTables.h"
#include "processor/InstanceRegistry.h"
#include "processor/UnitLinkSnapshot.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace QAW
{
class Broadcast;
class DeviceFinder;
class TcpIp;
class UDPReceiver;

/** The audio processor of every deliverable.

    It passes audio through untouched and mirrors the unit's front panel through its parameters.
    Its parameter state's tree is the device tree that the whole system shares.

    Threads: the constructor and destructor run where the format layer creates and deletes the
    processor; the audio callbacks on the host's audio thread (lock-free, allocation-free); the
    state callbacks on a host thread of its choosing; everything else on the message thread.
*/
class PluginProcessor final : public juce::AudioProcessor,
                              private juce::Timer,
                              private juce::AsyncUpdater,
                              private juce::AudioProcessorValueTreeState::Listener,
                              private juce::ValueTree::Listener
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

    /** Any thread: changes of knob index (0 to 7) in the next 50 ms are echoes of a value the
        unit or a sibling instance set, and are not sent back. */
    void markKnobEcho (int index) noexcept;

    static constexpr int numKnobs = KnobBatchProcessor::numKnobs;
    static constexpr std::int64_t echoWindowMs = 50;

    juce::AudioProcessorValueTreeState apvts;
    const juce::String deviceName { "OVL" };

    juce::OwnedArray<KnobDescriptor> knobDescriptors;
    juce::OwnedArray<ButtonDescriptor> buttonDescriptors;

private:
    static BusesProperties stereoInAndOut();

    template <typename Sample>
    void passThrough (juce::AudioBuffer<Sample>& buffer, bool bypassedCall) noexcept;

    void timerCallback() override;
    void handleAsyncUpdate() override;
    void applyBypassChange (bool bypassed);
    void setInitialDeviceTreeProperties();

    // Device-link start-up and teardown (DeviceLinkStartup.cpp).
    void initialiseDeviceLink();
    void tearDownDeviceLink();

    // Outgoing knob changes (OutgoingKnobChanges.cpp).
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void onSiblingKnobChange (const juce::String& deviceIp, int knobIndex, float value);
    [[nodiscard]] bool isEcho (int index) const noexcept;

    // Incoming unit data (IncomingUnitData.cpp).
    void applyDeviceData (const juce::String& json, const juce::String& ip);
    void setKnobFromDevice (int index, float value);
    void setParameterFromDevice (int index, float value);
    void recordOverrideFlag (int index, bool flag);

    // Device-tree reactions (DeviceTreeReactions.cpp).
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    std::atomic<bool> hostReleased { false };
    juce::ThreadPool jobPool { 3 };
    std::shared_ptr<InstanceRegistry> instanceRegistry { InstanceRegistry::get() };
    mutable std::mutex serialMutex;
    juce::String heldSerial;
    std::unique_ptr<DeviceFinder> deviceFinder;
    std::unique_ptr<TcpIp> tcpIp;
    std::unique_ptr<Broadcast> broadcast;
    std::unique_ptr<UDPReceiver> udpReceiver;
    juce::Value pluginInitValue;
    std::atomic<bool> destroying { false };
    std::atomic<bool> editorOpenedOnce { false };
    std::atomic<bool> hostBypassed { false };
    std::atomic<bool> linkReady { false };

    // Monotonic milliseconds before which a change of each knob counts as an echo.
    std::array<std::atomic<std::int64_t>, numKnobs> echoDeadlines {};

    // What the parameter listener may know of the unit on any thread; follows the device tree.
    UnitLinkSnapshot linkSnapshot { apvts.state };

    KnobBatchProcessor knobSender;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace QAW
