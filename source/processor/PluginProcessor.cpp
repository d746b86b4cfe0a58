#include "processor/PluginProcessor.h"

#include "editor/DecodedPictures.h"
#include "editor/SystemFontList.h"
#include "editor/WrappedOVLEditor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/UDPReceiver.h"
#include "platform/WindowManagerNames.h"
#include "presets/LegacyPresetReader.h"
#include "parameters/SafeParameters.h"
#include "processor/IdentifyBlinker.h"
#include "qaw_broadcast/Broadcast.h"
#include "qaw_device_finder/DeviceFinder.h"
#include "qaw_tcp_ip/TcpIp.h"

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
constexpr int connectionTimerPeriodMs = 500;
const juce::Identifier deviceTreeType { "OVL" };
} // namespace

juce::AudioProcessor::BusesProperties PluginProcessor::stereoInAndOut()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (stereoInAndOut()),
      windowPictures (DecodedPictures::get()),
      systemFonts (SystemFontList::startBuilding()),
      apvts (*this, nullptr, deviceTreeType, createParameterLayout())
{
    // The callback holds only this pointer: the entry goes first in the destructor, before
    // anything the callback uses.
    instanceRegistry->addInstance (this, [this] (const juce::String& deviceIp, int knobIndex, float value)
                                   { onSiblingKnobChange (deviceIp, knobIndex, value); });

    startTimer (connectionTimerPeriodMs);

    fillKnobTable (knobDescriptors);
    fillButtonTable (buttonDescriptors);

    initialiseDeviceLink();
    setInitialDeviceTreeProperties();
    apvts.state.addListener (this);

    presetManager = std::make_unique<Service::PresetManager> (apvts, "Quillmar Audio Varnoskel", "Orvalith");
    presetManager->loader = loadLegacyPreset;

    // A preset moves every control at once: one request to the unit, however this thread is
    // scheduled while the parameters follow the loaded state.
    presetManager->replaceTogether = [this] (const std::function<void()>& replaceState)
    {
        const KnobBatchProcessor::Batch batch (knobSender);
        replaceState();
    };

    savedStateMirror.startWatching();
    messageThreadHold.release();
}

PluginProcessor::~PluginProcessor()
{
    destroying.exchange (true);

    // No sibling calls into this instance while it is taken apart.
    instanceRegistry->removeInstance (this);
    stopTimer();
    cancelPendingUpdate();
    tearDownDeviceLink();
}

void PluginProcessor::setInitialDeviceTreeProperties()
{
    auto& tree = apvts.state;
    tree.setProperty (ids::BRIGHTNESS_SCREEN_LED, 0.5, nullptr);
    tree.setProperty (ids::DEVICE_NAME, deviceName, nullptr);
    tree.setProperty (ids::DEVICE_FINDER_SEARCHING, true, nullptr);
    tree.setProperty (ids::DEVICE_IP, juce::String(), nullptr);
    tree.setProperty (ids::DEVICE_PORT, 0, nullptr);
    tree.setProperty (ids::CONNECTION, false, nullptr);
}

//==============================================================================
const juce::String PluginProcessor::getName() const { return "OrvalithV2"; }
void PluginProcessor::prepareToPlay (double, int) {}
void PluginProcessor::releaseResources() {}
double PluginProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginProcessor::acceptsMidi() const { return false; }

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Stereo out, with a stereo or mono feed in. Accepting anything would let a format layer
    // announce the largest layout it can find (VST2 offered hosts 64 channels).
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (input == juce::AudioChannelSet::stereo() || input == juce::AudioChannelSet::mono());
}
bool PluginProcessor::producesMidi() const { return false; }
bool PluginProcessor::hasEditor() const { return true; }
int PluginProcessor::getNumPrograms() { return 1; }
int PluginProcessor::getCurrentProgram() { return 0; }
void PluginProcessor::setCurrentProgram (int) {}
const juce::String PluginProcessor::getProgramName (int) { return "OrvalithV2"; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
template <typename Sample>
forcedinline void PluginProcessor::passThrough (juce::AudioBuffer<Sample>& buffer, bool bypassedCall) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Only the channels that have no input behind them are cleared; everything else passes.
    if (! buffer.hasBeenCleared())
        for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
            if (channel < buffer.getNumChannels())
                buffer.clear (channel, 0, buffer.getNumSamples());

    // The audio thread only flips the flag; the message thread does the work. It is the flag's
    // only writer, so a plain read spares every unchanged block the locked exchange.
    if (hostBypassed.load (std::memory_order_relaxed) != bypassedCall && hostBypassed.exchange (bypassedCall) != bypassedCall)
        triggerAsyncUpdate();
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    passThrough (buffer, false);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    passThrough (buffer, true);
}

void PluginProcessor::handleAsyncUpdate()
{
    if (! destroying.load())
        applyBypassChange (hostBypassed.load());
}


//==============================================================================
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    if (! editorOpenedOnce.exchange (true))
        kickReconnect();

    return new WrappedOVLEditor (*this);
}

} // namespace QAW

namespace
{
// The framework opens the display for its windows as soon as a module is entered (the plug-in
// layers' message thread does, before the processor exists) or the standalone program starts;
// the window manager's names have to exist before that, and while windows may come. Made when
// the module is loaded, in the file of the one entry every deliverable uses, so it is always
// linked in; gone when the module is unloaded.
const platform::WindowManagerNames windowManagerNamesWhileLoaded;
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QAW::PluginProcessor();
}
