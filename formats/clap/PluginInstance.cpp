/*
 * Adapts the framework's audio processor to a CLAP host. The C function tables in Callbacks find
 * the instance through plugin_data and forward to it. init creates the message loop, the processor
 * and the ParameterBridge, and activate prepares the processor for a rate and block size. Each
 * process call applies host parameter events, copies the input into the output buffers, runs the
 * processor in place on them, and returns the processor's own parameter changes. State is saved
 * and loaded with the host's bypass switch wrapped around the processor's data, and editor calls
 * are held to the main thread. The thread-local insideAudioCall flag decides whether a pending
 * parameter change may ask the host to flush.
 */
#include "PluginInstance.h"

#include "HostBypassInState.h"
#include "processor/MessageThreadHold.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

// The framework's plug-in factory; init calls it once per instance, and the instance owns the
// processor it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace ClapLayer
{
namespace
{
// Whether this thread is inside one of the host's audio-thread calls; there the host collects
// parameter changes itself, and asking it to flush is not allowed.
thread_local bool insideAudioCall = false;

// Sets insideAudioCall for the lifetime of the object and restores the earlier value on exit, so a
// call made inside another leaves the outer call's flag intact.
struct ScopedAudioCall
{
    // The OR never clears a flag that an outer audio call set; passing false keeps whatever the
    // thread already had.
    explicit ScopedAudioCall (bool isAudioCall = true) noexcept : previous (std::exchange (insideAudioCall, isAudioCall || insideAudioCall)) {}
    ~ScopedAudioCall() { insideAudioCall = previous; }

    const bool previous;
};

// The processor's buses are stereo; room for more keeps a future layout from overrunning.
constexpr int maxChannels = 8;

// Nothing larger is a state of this plug-in; a stream that never ends must not exhaust memory.
constexpr std::size_t maxStateBytes = maximumSavedStateBytes;

// Gives null when the host has no get_extension; callers still check each function pointer in the
// table they get back.
template <typename Extension>
const Extension* hostExtension (const clap_host_t& host, const char* id)
{
    return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
}

void clearChannel (float* channel, uint32_t frames) noexcept
{
    std::fill (channel, channel + frames, 0.0f);
}
} // namespace

//==============================================================================
// The C function tables forward to the instance behind plugin_data.
struct Callbacks
{
    // Does no null check; plugin_data must be the instance that the constructor stored there.
    static PluginInstance& of (const clap_plugin_t* plugin) noexcept { return PluginInstance::from (plugin); }

    // Core.
    static bool init (const clap_plugin_t* p) { return of (p).init(); }
    // The destructor deactivates first if the host skipped deactivate.
    static void destroy (const clap_plugin_t* p) { delete &of (p); }
    static bool activate (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    {
        return of (p).activate (rate, minFrames, maxFrames);
    }
    static void deactivate (const clap_plugin_t* p) { of (p).deactivate(); }
    static bool startProcessing (const clap_plugin_t* p)
    {
        auto& instance = of (p);
        // The exchange makes a second start without a stop return false; starting while inactive
        // is refused.
        return instance.active && ! instance.processing.exchange (true);
    }
    static void stopProcessing (const clap_plugin_t* p) { of (p).processing = false; }
    static void reset (const clap_plugin_t* p)
    {
        // Before a successful init there is no processor, so reset does nothing.
        if (auto& instance = of (p); instance.processor != nullptr)
            instance.processor->reset();
    }
    static clap_process_status process (const clap_plugin_t* p, const clap_process_t* process)
    {
        return process != nullptr ? of (p).process (*process) : CLAP_PROCESS_ERROR;
    }
    static const void* getExtension (const clap_plugin_t* p, const char* id) { return of (p).getExtension (id); }
    static void onMainThread (const clap_plugin_t* p) { of (p).onMainThread(); }

    // Audio ports: one main stereo bus each way, processed in place if the host likes.
    static uint32_t portCount (const clap_plugin_t* p, bool isInput)
    {
        // Reachable only through audioPortsExtension, which getExtension offers only once init has
        // built the bridge, so the processor exists here.
        const auto& processor = *of (p).processor;
        // Only bus 0 is reported: 1 port if it has any channels, else none.
        return processor.getBusCount (isInput) > 0 && processor.getChannelCountOfBus (isInput, 0) > 0 ? 1 : 0;
    }

    static bool portInfo (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        // Because portCount is at most 1, only index 0 passes.
        if (info == nullptr || index >= portCount (p, isInput))
            return false;

        const auto& processor = *of (p).processor;
        const auto channels = processor.getChannelCountOfBus (isInput, 0);

        *info = {};
        info->id = 0;
        processor.getBus (isInput, 0)->getName().copyToUTF8 (info->name, sizeof (info->name));
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = (uint32_t) channels;
        // Two channels are stereo and one is mono; any other count gets no named port type.
        info->port_type = channels == 2 ? CLAP_PORT_STEREO : (channels == 1 ? CLAP_PORT_MONO : nullptr);
        // Pairs with the port of id 0 on the other side, which is the only id either direction
        // uses.
        info->in_place_pair = 0;
        return true;
    }

    // Parameters.
    static uint32_t paramCount (const clap_plugin_t* p) { return of (p).parameters->count(); }
    static bool paramInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        return info != nullptr && of (p).parameters->getInfo (index, *info);
    }
    static bool paramValue (const clap_plugin_t* p, clap_id id, double* value)
    {
        return value != nullptr && of (p).parameters->getValue (id, *value);
    }
    static bool valueToText (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
    {
        return of (p).parameters->valueToText (id, value, display, size);
    }
    static bool textToValue (const clap_plugin_t* p, clap_id id, const char* display, double* value)
    {
        return value != nullptr && of (p).parameters->textToValue (id, display, *value);
    }
    static void flush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        auto& instance = of (p);
        // CLAP calls flush on the audio thread while active and on the main thread otherwise, so
        // the flag is raised only while active, which keeps request_flush from being sent from the
        // audio thread.
        const ScopedAudioCall audioCall (instance.active);
        instance.parameters->applyHostEvents (in);
        instance.parameters->collectPluginChanges (out);
    }

    // State.
    static bool saveState (const clap_plugin_t* p, const clap_ostream_t* stream)
    {
        return stream != nullptr && of (p).saveState (*stream);
    }
    static bool loadState (const clap_plugin_t* p, const clap_istream_t* stream)
    {
        return stream != nullptr && of (p).loadState (*stream);
    }

    static uint32_t latency (const clap_plugin_t* p)
    {
        // A negative latency from the processor is reported as 0.
        return (uint32_t) std::max (0, of (p).processor->getLatencySamples());
    }

    // Editor: every call belongs to the main thread, where the framework's windows live.
    template <typename Result, typename Action>
    static Result onMain (const clap_plugin_t* p, Result refused, Action&& action)
    {
        auto& instance = of (p);

        // Debug builds stop here; release builds give the host the refused value.
        if (! instance.isMainThread())
        {
            jassertfalse;
            return refused;
        }

        return action (instance);
    }

    static bool guiSupported (const clap_plugin_t* p, const char* api, bool floating)
    {
        return onMain (p, false, [&] (auto& i) { return i.isGuiSupported (api, floating); });
    }
    static bool guiPreferredApi (const clap_plugin_t* p, const char** api, bool* floating)
    {
        return onMain (p, false, [&] (auto& i)
        {
            // Only an embedded X11 window is offered, and only when this instance could actually
            // open one.
            if (api == nullptr || floating == nullptr || ! i.isGuiSupported (CLAP_WINDOW_API_X11, false))
                return false;

            *api = CLAP_WINDOW_API_X11;
            *floating = false;
            return true;
        });
    }
    static bool guiCreate (const clap_plugin_t* p, const char* api, bool floating)
    {
        return onMain (p, false, [&] (auto& i) { return i.createGui (api, floating); });
    }
    static void guiDestroy (const clap_plugin_t* p)
    {
        // The int result exists only because onMain must return a value.
        onMain (p, 0, [] (auto& i) { i.destroyGui(); return 0; });
    }
    static bool guiSetScale (const clap_plugin_t* p, double scale)
    {
        return onMain (p, false, [&] (auto& i) { return i.editor != nullptr && i.editor->setHostScale (scale); });
    }
    static bool guiGetSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        return onMain (p, false, [&] (auto& i)
        {
            if (i.editor == nullptr || width == nullptr || height == nullptr)
                return false;

            i.editor->getPhysicalSize (*width, *height);
            return true;
        });
    }
    static bool guiCanResize (const clap_plugin_t* p)
    {
        return onMain (p, false, [] (auto& i) { return i.editor != nullptr && i.editor->canResize(); });
    }
    static bool guiResizeHints (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        return onMain (p, false, [&] (auto& i) { return i.editor != nullptr && hints != nullptr && i.editor->getResizeHints (*hints); });
    }
    static bool guiAdjustSize (const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    {
        return onMain (p, false, [&] (auto& i)
        {
            return i.editor != nullptr && width != nullptr && height != nullptr && i.editor->adjustSize (*width, *height);
        });
    }
    static bool guiSetSize (const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        return onMain (p, false, [&] (auto& i) { return i.editor != nullptr && i.editor->setPhysicalSize (width, height); });
    }
    static bool guiSetParent (const clap_plugin_t* p, const clap_window_t* window)
    {
        return onMain (p, false, [&] (auto& i)
        {
            return i.editor != nullptr && window != nullptr && window->api != nullptr
                   && std::strcmp (window->api, CLAP_WINDOW_API_X11) == 0 && i.editor->attachTo (window->x11);
        });
    }
    static bool guiSetTransient (const clap_plugin_t*, const clap_window_t*) { return false; }
    static void guiSuggestTitle (const clap_plugin_t*, const char*) {}
    static bool guiShow (const clap_plugin_t* p)
    {
        // The comma expression shows the window and then yields true.
        return onMain (p, false, [] (auto& i) { return i.editor != nullptr && (i.editor->setVisible (true), true); });
    }
    static bool guiHide (const clap_plugin_t* p)
    {
        return onMain (p, false, [] (auto& i) { return i.editor != nullptr && (i.editor->setVisible (false), true); });
    }

    static void onTimer (const clap_plugin_t* p, clap_id timerId)
    {
        // Host timers drive the message loop when the host runs it; before init there is no loop
        // and the tick is dropped.
        if (auto& instance = of (p); instance.messageLoop != nullptr)
            instance.messageLoop->onTimer (timerId);
    }
};

// Static tables, shared by every instance; the host keeps these pointers, so they must live as
// long as the module.
const clap_plugin_audio_ports_t PluginInstance::audioPortsExtension { Callbacks::portCount, Callbacks::portInfo };

const clap_plugin_params_t PluginInstance::paramsExtension { Callbacks::paramCount, Callbacks::paramInfo,
                                                             Callbacks::paramValue, Callbacks::valueToText,
                                                             Callbacks::textToValue, Callbacks::flush };

const clap_plugin_state_t PluginInstance::stateExtension { Callbacks::saveState, Callbacks::loadState };

const clap_plugin_latency_t PluginInstance::latencyExtension { Callbacks::latency };

const clap_plugin_gui_t PluginInstance::guiExtension {
    Callbacks::guiSupported, Callbacks::guiPreferredApi, Callbacks::guiCreate,    Callbacks::guiDestroy,
    Callbacks::guiSetScale,  Callbacks::guiGetSize,      Callbacks::guiCanResize, Callbacks::guiResizeHints,
    Callbacks::guiAdjustSize, Callbacks::guiSetSize,     Callbacks::guiSetParent, Callbacks::guiSetTransient,
    Callbacks::guiSuggestTitle, Callbacks::guiShow,      Callbacks::guiHide,
};

const clap_plugin_timer_support_t PluginInstance::timerExtension { Callbacks::onTimer };

//==============================================================================
PluginInstance::PluginInstance (const clap_host_t& hostToUse, const clap_plugin_descriptor_t& descriptor)
    : host (hostToUse)
{
    // The descriptor is only referenced and must outlive the instance; plugin_data is how
    // Callbacks::of finds this object again.
    clapPlugin.desc = &descriptor;
    clapPlugin.plugin_data = this;
    clapPlugin.init = Callbacks::init;
    clapPlugin.destroy = Callbacks::destroy;
    clapPlugin.activate = Callbacks::activate;
    clapPlugin.deactivate = Callbacks::deactivate;
    clapPlugin.start_processing = Callbacks::startProcessing;
    clapPlugin.stop_processing = Callbacks::stopProcessing;
    clapPlugin.reset = Callbacks::reset;
    clapPlugin.process = Callbacks::process;
    clapPlugin.get_extension = Callbacks::getExtension;
    clapPlugin.on_main_thread = Callbacks::onMainThread;
}

// Tear-down order: deactivate, editor, bridge, processor, then the message loop.
PluginInstance::~PluginInstance()
{
    // A host that skips deactivate still gets the processor released in order.
    if (active)
        deactivate();

    // The editor goes first, since it shows the processor.
    editor.reset();

    {
        // A host that destroys the instance on another thread than the one running the module's
        // loop: that thread may be running the processor's timers and posted work meanwhile, and
        // waits until the processor is gone. On the loop's own thread this holds nothing.
        const QAW::MessageThreadHold takenApartWhileTheLoopWaits;
        // The bridge holds a reference to the processor and listens to it, so it must go before
        // the processor does.
        parameters.reset();
        processor.reset();
    }

    // The loop goes last, after everything that might post work to it or use its timers.
    messageLoop.reset();
}

PluginInstance& PluginInstance::from (const clap_plugin_t* plugin) noexcept
{
    return *static_cast<PluginInstance*> (plugin->plugin_data);
}

// The null-safe form of from: it gives null for a missing plugin, missing data, or an instance
// before init.
juce::AudioProcessor* PluginInstance::processorOf (const clap_plugin_t* plugin) noexcept
{
    return plugin != nullptr && plugin->plugin_data != nullptr ? from (plugin).processor.get() : nullptr;
}

bool PluginInstance::init()
{
    // A second init is refused rather than replacing the processor.
    if (processor != nullptr)
        return false;

    // Any of these may be null; every use checks the table and its function pointer.
    hostThreadCheck = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
    hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
    hostGui = hostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);

    // The loop exists even when the processor fails to appear, and the destructor resets it either
    // way.
    messageLoop = std::make_unique<MessageLoop> (host);
    processor.reset (createPluginFilter());

    if (processor == nullptr)
        return false;

    // Bridge notifications are routed to parameterChangesPending, which decides whether to ask the
    // host to flush.
    parameters = std::make_unique<ParameterBridge> (*processor, [this] { parameterChangesPending(); });

    // Two parameters under one id would have hosts automate the wrong one.
    return parameters->hasDistinctIds();
}

bool PluginInstance::activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    // Rejects double activation, no processor, a non-finite or non-positive rate, zero frames, min
    // above max, and any max the framework's int cannot hold; e.g. 3,000,000,000 frames is over
    // 2,147,483,647 and is refused.
    if (active || processor == nullptr || ! std::isfinite (sampleRate) || sampleRate <= 0.0 || maxFrames == 0
        || maxFrames > (uint32_t) std::numeric_limits<int>::max() || minFrames > maxFrames)
        return false;

    // The rate and block size are set before prepareToPlay so the processor sees them during
    // preparation.
    processor->setRateAndBufferSizeDetails (sampleRate, (int) maxFrames);
    processor->prepareToPlay (sampleRate, (int) maxFrames);
    // Set only after a successful prepare; process refuses to run until then.
    active = true;
    return true;
}

void PluginInstance::deactivate()
{
    // The exchange makes a repeated deactivate a no-op, which the destructor relies on.
    if (! std::exchange (active, false))
        return;

    // Processing is cleared as well, so the host must start processing again after the next
    // activate.
    processing = false;
    processor->releaseResources();
}

clap_process_status PluginInstance::process (const clap_process_t& call) noexcept
{
    // Raised before anything else, so parameter changes caused by the events or by the audio never
    // request a flush; the host collects them from out_events at the end of this call.
    const ScopedAudioCall audioCall;

    if (! active)
        return CLAP_PROCESS_ERROR;

    // Events are applied before the audio checks, so they take effect even for an empty block.
    parameters->applyHostEvents (call.in_events);

    const auto frames = call.frames_count;
    // One buffer serves both directions, sized for the larger of the two channel counts.
    const auto numChannels = std::max (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());

    // A zero-frame call still trades parameter events and continues; a count the framework's int
    // cannot hold is an error.
    if (frames == 0 || frames > (uint32_t) std::numeric_limits<int>::max())
    {
        parameters->collectPluginChanges (call.out_events);
        return frames == 0 ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
    }

    // Checked before any buffer is touched; more channels than the local pointer array holds is an
    // error.
    if (call.audio_outputs == nullptr || call.audio_outputs_count == 0 || numChannels > maxChannels)
        return CLAP_PROCESS_ERROR;

    auto& output = call.audio_outputs[0];

    // The output must carry every channel the processor uses; e.g. a stereo processor with a
    // one-channel output is refused.
    if (output.data32 == nullptr || (int) output.channel_count < numChannels)
        return CLAP_PROCESS_ERROR;

    // Every output pointer is checked, including any the processor will not use, because the loops
    // below write to each of them.
    for (uint32_t channel = 0; channel < output.channel_count; ++channel)
        if (output.data32[channel] == nullptr)
            return CLAP_PROCESS_ERROR;

    // Input channels the host did not pass count as silence, never as what its buffers held.
    const auto* input = call.audio_inputs != nullptr && call.audio_inputs_count > 0 && call.audio_inputs[0].data32 != nullptr
                            ? &call.audio_inputs[0] : nullptr;
    // With no usable input, every output channel is cleared below.
    const auto inputChannels = input != nullptr ? input->channel_count : 0u;

    std::array<float*, maxChannels> channels {};

    for (uint32_t channel = 0; channel < output.channel_count; ++channel)
    {
        auto* destination = output.data32[channel];
        // The processor works in place on the output buffers. With 2 output channels and 1 input,
        // channel 0 gets the input copied in and channel 1 is zeroed; when the host already
        // processes in place the pointers match and the copy is skipped.
        const auto* source = channel < inputChannels ? input->data32[channel] : nullptr;

        if (source == nullptr)
            clearChannel (destination, frames);
        else if (source != destination)
            std::memcpy (destination, source, frames * sizeof (float));

        // Output channels beyond numChannels are not handed to the processor; they keep the copied
        // input or zeros.
        if ((int) channel < numChannels)
            channels[channel] = destination;
    }

    // Every channel may have changed, so none is marked constant.
    output.constant_mask = 0;

    // A suspended processor produces silence on every output channel.
    if (processor->isSuspended())
    {
        for (uint32_t channel = 0; channel < output.channel_count; ++channel)
            clearChannel (output.data32[channel], frames);
    }
    else
    {
        // The buffer refers to the host's channel pointers rather than copying them, so processing
        // writes straight into the output.
        juce::AudioBuffer<float> buffer (channels.data(), numChannels, (int) frames);

        // The host's own bypass switch chooses the framework's bypassed path; the processor's
        // parameters know nothing of it.
        if (parameters->isHostBypassed())
            processor->processBlockBypassed (buffer, unusedMidi);
        else
            processor->processBlock (buffer, unusedMidi);

        // MIDI the processor produced is dropped each block so it cannot pile up.
        unusedMidi.clear();
    }

    // Changes made during processBlock go out in this same call.
    parameters->collectPluginChanges (call.out_events);
    return CLAP_PROCESS_CONTINUE;
}

const void* PluginInstance::getExtension (const char* id) const noexcept
{
    if (id == nullptr)
        return nullptr;

    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    // Offered to every host at every stage: some hosts decide whether a plug-in has a window of
    // its own from an instance they never drive, then open it on another. Whether this instance
    // can open one is create's to say.
    if (is (CLAP_EXT_GUI)) return &guiExtension;

    // The remaining extensions dereference the processor and the bridge, so they are offered only
    // after init has created both.
    if (parameters == nullptr)
        return nullptr;

    if (is (CLAP_EXT_AUDIO_PORTS)) return &audioPortsExtension;
    if (is (CLAP_EXT_PARAMS)) return &paramsExtension;
    if (is (CLAP_EXT_STATE)) return &stateExtension;
    if (is (CLAP_EXT_LATENCY)) return &latencyExtension;
    if (is (CLAP_EXT_TIMER_SUPPORT)) return &timerExtension;

    return nullptr;
}

void PluginInstance::onMainThread()
{
    if (messageLoop != nullptr)
        messageLoop->onMainThread();
}

bool PluginInstance::isMainThread() const
{
    // The host's own answer wins when it offers one.
    if (hostThreadCheck != nullptr && hostThreadCheck->is_main_thread != nullptr)
        return hostThreadCheck->is_main_thread (&host);

    // With no loop, or one the host does not drive, every thread counts as main; otherwise only
    // the framework's message thread does.
    return messageLoop == nullptr || ! messageLoop->isDrivenByHost()
           || juce::MessageManager::getInstance()->isThisTheMessageThread();
}

void PluginInstance::parameterChangesPending()
{
    // Skipped inside an audio call, where the host collects changes itself, and when the host
    // lacks the params extension or request_flush.
    if (! insideAudioCall && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

//==============================================================================
bool PluginInstance::saveState (const clap_ostream_t& stream)
{
    juce::MemoryBlock processorState;
    processor->getStateInformation (processorState);
    // The processor's data travels wrapped together with the host bypass switch, which the
    // processor does not store itself.
    const auto state = withHostBypass (processorState, parameters->isHostBypassed());

    const auto* bytes = static_cast<const char*> (state.getData());
    auto remaining = (int64_t) state.getSize();

    while (remaining > 0)
    {
        // Short writes are allowed; the loop continues from wherever the host stopped.
        const auto written = stream.write (&stream, bytes, (uint64_t) remaining);

        // Nothing written is no progress either; retrying for ever would hang the host.
        if (written <= 0 || written > remaining)
            return false;

        bytes += written;
        remaining -= written;
    }

    return true;
}

bool PluginInstance::loadState (const clap_istream_t& stream)
{
    juce::MemoryOutputStream state;
    std::array<char, 4096> chunk;

    for (;;)
    {
        // Reads up to 4096 bytes at a time until the host reports 0 for the end of the stream.
        const auto read = stream.read (&stream, chunk.data(), chunk.size());

        if (read == 0)
            break;

        // A negative count, a count larger than the chunk, or a total above maxStateBytes aborts
        // the load before the processor is touched.
        if (read < 0 || read > (int64_t) chunk.size() || state.getDataSize() + (std::size_t) read > maxStateBytes)
            return false;

        state.write (chunk.data(), (std::size_t) read);
    }

    // An empty stream is refused and the current state is kept.
    if (state.getDataSize() == 0)
        return false;

    // Separates the bypass switch, if the data holds one, from the processor's own bytes.
    const auto saved = splitHostBypass (state.getData(), state.getDataSize());

    {
        // The host learns the restored values by rescanning, not as edits to record.
        const ParameterBridge::ScopedHostChange restoring (*parameters);
        // Parameter notifications raised while the state is applied are marked as the host's own,
        // so the bridge does not report them back.
        processor->setStateInformation (saved.processorState, (int) saved.processorStateSize);
    }

    // A state that does not say leaves the switch as it is, as the framework's VST3 plug-in does.
    if (saved.hostBypassed.has_value())
        parameters->setHostBypassed (*saved.hostBypassed);

    // Asks the host to re-read every value after the restore, including the bypass switch.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==============================================================================
bool PluginInstance::isGuiSupported (const char* api, bool floating) const
{
    // Only an embedded X11 window, and only from a processor that has an editor.
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating
           && processor != nullptr && processor->hasEditor();
}

bool PluginInstance::createGui (const char* api, bool floating)
{
    // Only one editor per instance; a second create is refused until destroy.
    if (editor != nullptr || ! isGuiSupported (api, floating))
        return false;

    // The window's timers, repaints and input all run on the framework's message thread, the
    // host's main thread; only the host's timer keeps them running there at a steady pace.
    if (! messageLoop->isDrivenByHost())
    {
        // Logged because the host gets only a bare false and no reason for it.
        juce::Logger::writeToLog (juce::String (clapPlugin.desc->name)
                                  + ": no window: the host offers no timer support on the thread that runs the "
                                    "window's message loop");
        return false;
    }

    // There is never another editor: the processor hands out a new one and keeps it as active.
    std::unique_ptr<juce::AudioProcessorEditor> created { processor->createEditorIfNeeded() };

    // The processor may still decline to make an editor.
    if (created == nullptr)
        return false;

    // The wrapper owns the editor; its size requests reach the host through editorWantsSize.
    editor = std::make_unique<EmbeddedEditor> (std::move (created),
                                               [this] (uint32_t width, uint32_t height) { editorWantsSize (width, height); });
    return true;
}

void PluginInstance::destroyGui()
{
    // Dropping the wrapper closes the window; nothing else holds the editor.
    editor.reset();
}

void PluginInstance::editorWantsSize (uint32_t width, uint32_t height)
{
    // Only asks the host; hosts without the gui extension or request_resize get nothing, and the
    // editor keeps its size.
    if (hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (&host, width, height);
}
} // namespace ClapLayer
