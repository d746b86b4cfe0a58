#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "link/KnobBatchProcessor.h"
#include "link/DeviceList.h"
#include "presets/PresetManager.h"
#include "processor/ConnectionState.h"
#include "processor/ControlTables.h"
#include "processor/HostStateMirror.h"
#include "processor/InstanceRegistry.h"
#include "processor/MessageThreadHold.h"
#include "processor/ReconnectRequest.h"
#include "processor/UnitLinkMirror.h"
#include "platform/WorkerPool.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>

class DecodedPictures;
class SystemFontList;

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

    /** True while a reconnect attempt is on its way, from its kick to the end of its apply
        step. */
    bool isAttemptInFlight() const noexcept { return connection.isAttemptInFlight(); }

    /** True once the first timer tick or a state restore has happened. */
    bool isLinkReady() const noexcept { return linkReady.load(); }

    /** Any thread: serial of the unit whose settings this instance holds. */
    juce::String getHeldSerial() const { return connection.heldSerial(); }

    /** Any thread: changes of knob index (0 to 7) in the next 50 ms are echoes of a value the
        unit or a sibling instance set, and are not sent back. */
    void markKnobEcho (int index) noexcept;

    static constexpr int numKnobs = KnobBatchProcessor::numKnobs;
    static constexpr std::int64_t echoWindowMs = 50;

    //==============================================================================
    // Finding and keeping the unit (ConnectionManager.cpp, UnitProbe.cpp, ManualConnection.cpp,
    // RescanAndIdentify.cpp, ConnectionReactions.cpp); its state is in ConnectionState.

    /** Message thread: points the instance at ip after a TCP test of it (up to 5 s, blocking).
        Afterwards currentDeviceIp is ip when it was accepted and empty when it was refused;
        a refusal changes nothing else: the instance stays on the unit in use. */
    void connectToDevice (const juce::String& ip);

    /** Message thread: the user's switch to another unit (serial empty when only its address
        is known), by connectToDevice's test and rules. True when the unit was taken; false
        when nothing answered there and the instance stays on the unit in use. */
    bool switchToUnit (const juce::String& ip, const juce::String& serial);

    /** Message thread: drops the connection and searches again, coming back to the same unit. */
    void rescanDevices();

    /** Message thread: makes the unit in use blink its Bypass button for about 6 s. */
    void startIdentify();

    /** Address last accepted by connectToDevice; message thread only. */
    juce::String currentDeviceIp;

    static constexpr int probePort = 50002;
    static constexpr int attemptProbeWindowMs = 1500;
    static constexpr int sweepProbeWindowMs = 1200;
    static constexpr int identifyPeriodMs = 300;
    static constexpr int identifyBlinks = 20;

    /** A sender flood must not become unbounded HTTP questions: a probe asks at most this many. */
    static constexpr int maxProbeCandidates = 16;

private:
    /** Built before the parameter state, so the message thread waits until the constructor has
        finished; let go at its end. */
    MessageThreadHold messageThreadHold;

    /** The window's pictures: decoding starts with the first processor, so that a window finds
        them ready, and they stay decoded while any processor lives. Read-only after construction. */
    const std::shared_ptr<DecodedPictures> windowPictures;

    /** The framework's list of the system's fonts is built from the first processor on, so that
        the first window does not build it on the message thread; the last processor to go waits
        for a build still running. Null when it had ended already. Read-only after construction.

        Nothing uses a font while it is built: the framework touches the list only when a
        typeface is made (text measured or drawn, a face made from memory) or the list is asked
        for. In this module that is the window (both its classes wait for the build before they
        are made), the label typeface (waits as well) and what the window opens afterwards
        (menus, info, About and settings windows). The plug-in layers' own parts made before the
        editor (the framework's VST2/VST3 wrapper components, the standalone program's window
        with its title bar and Options button) only construct; they draw on a later turn of the
        message loop, after the editor's constructor has waited. */
    const std::shared_ptr<SystemFontList> systemFonts;

public:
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

    // Device-link start-up and teardown (DeviceLinkStartup.cpp).
    void initialiseDeviceLink();
    void tearDownDeviceLink();

    // Outgoing knob changes (OutgoingKnobChanges.cpp).
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void onSiblingKnobChange (const juce::String& deviceIp, int knobIndex, float value);
    [[nodiscard]] bool isEcho (int index) const noexcept;
    void sendUndeliveredValuesOnceHeardAgain();
    void forgetUndeliveredValuesOnChangeOf (const juce::ValueTree& changed, const juce::Identifier& property);

    // Incoming unit data (IncomingUnitData.cpp).
    void applyDeviceData (const juce::String& json, const juce::String& ip);
    void setKnobFromDevice (int index, float value);
    void setParameterFromDevice (int index, float value);
    void recordOverrideFlag (int index, bool flag);

    // Device-tree reactions (DeviceTreeReactions.cpp).
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    // Connection manager (ConnectionManager.cpp): timer, sweeps, kicks, attempts, apply step.
    void runDiscoverySweep();
    void kickReconnect();
    void attemptReconnect (const ReconnectRequest& request);
    [[nodiscard]] juce::String chooseAlone (const ReconnectRequest& request, juce::String& chosenSerial);
    void applyReconnect (const ChosenUnit& unit);
    void giveUpUnservedChoice (std::uint64_t choiceNumber);
    void pushParameterValues (const juce::String& ip);

    /** What follows when the unit in use is let go: waiting (the host bypass), or a search. */
    enum class AfterRelease
    {
        wait,
        searchNow
    };

    void releaseUnit (AfterRelease afterwards);
    void searchAgainNow();

    // Unit probing (UnitProbe.cpp).
    [[nodiscard]] DeviceList probeForUnits (int windowMs);
    static void publishDeviceList (juce::WeakReference<PluginProcessor> self, const DeviceList& list);
    static void setArbitrationReason (juce::WeakReference<PluginProcessor> self, const juce::String& text);

    // Manual connection (ManualConnection.cpp).
    void acceptDeviceAddress (const juce::String& ip, const juce::String& knownSerial);
    [[nodiscard]] juce::String listedSerialOf (const juce::String& ip) const;

    // Rescan and identify (RescanAndIdentify.cpp).
    class IdentifyBlinker;
    void sendBypassToDevice (float value);

    // Reactions to the link's reports, and the host bypass (ConnectionReactions.cpp).
    void reactToLinkProperty (juce::ValueTree& changed, const juce::Identifier& property);
    void checkUnitStillReachable();
    void markConnectionLost();
    void askUnitForDataPort();

    // Host state (HostState.cpp).
    void applyRestoredUnit();
    void applyRestoredValuesWithoutUnit (const juce::String& ip, bool unitAnswersAsItself);
    [[nodiscard]] bool isConnectedTo (const juce::String& serial) const;

    [[nodiscard]] bool isConnectedInTree() const;
    [[nodiscard]] int httpPortInTree() const;

    /** Runs work on the message thread, now or posted; dropped once the processor is gone or
        going. */
    void runOnMessageThread (std::function<void (PluginProcessor&)> work);

    std::atomic<bool> hostReleased { false };
    platform::WorkerPool jobPool { 3 };
    std::shared_ptr<InstanceRegistry> instanceRegistry { InstanceRegistry::get() };
    std::unique_ptr<DeviceFinder> deviceFinder;
    std::unique_ptr<TcpIp> tcpIp;
    std::unique_ptr<Broadcast> broadcast;
    std::unique_ptr<UDPReceiver> udpReceiver;
    juce::Value pluginInitValue;
    std::atomic<bool> destroying { false };
    std::atomic<bool> editorOpenedOnce { false };
    std::atomic<bool> hostBypassed { false };
    std::atomic<bool> linkReady { false };

    // Held by a reconnect attempt and by a probe sweep for their whole run, on pool threads
    // only, so that one instance never runs two of them at once.
    std::mutex discoveryMutex;

    // The connection manager's flags, timing, held serial and pending push.
    ConnectionState connection;

    // Set while a host state restore sets the parameters: none of them goes to the unit then.
    std::atomic<bool> restoringState { false };

    // Monotonic milliseconds before which a change of each knob counts as an echo.
    std::array<std::atomic<std::int64_t>, numKnobs> echoDeadlines {};

    // What the parameter listener may know of the unit on any thread; follows the device tree.
    UnitLinkMirror unitLink { apvts.state };

    KnobBatchProcessor knobSender;

    // Message thread only: the unit is being asked whether values that did not reach it may go
    // to it again; when it may be asked next, and the pause that follows the next question.
    bool undeliveredCheckRunning = false;
    std::int64_t nextUndeliveredCheckMs = 0;
    std::int64_t undeliveredCheckPauseMs = 0;

    // What a host save sees when it asks off the message thread.
    HostStateMirror savedStateMirror { apvts };

    std::unique_ptr<IdentifyBlinker> identifyBlinker;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)

    // Made once here: the framework creates the shared holder lazily, which is not safe from
    // two threads at once, and pool jobs take weak references.
    const juce::WeakReference<PluginProcessor> selfReference { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace QAW
