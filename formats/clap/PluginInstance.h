#pragma once

#include "EmbeddedEditor.h"
#include "MessageLoop.h"
#include "ParameterBridge.h"

#include <clap/plugin.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace ClapLayer
{
/** One CLAP plug-in instance around one processor from the program's factory.

    Every call arrives through the clap_plugin_t function table and its extensions; this class
    checks the state the host is in, maps CLAP's terms onto the processor's and owns what the
    processor needs around it: the framework's lifetime, its message loop, the host-facing
    parameters and the embedded editor.
*/
class PluginInstance final
{
public:
    PluginInstance (const clap_host_t& host, const clap_plugin_descriptor_t& descriptor);
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    const clap_plugin_t* plugin() const noexcept { return &clapPlugin; }

    /** The processor behind a plug-in this layer created, for tests that drive it in-process. */
    static juce::AudioProcessor* processorOf (const clap_plugin_t* plugin) noexcept;

private:
    static PluginInstance& from (const clap_plugin_t* plugin) noexcept;

    // Core calls.
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    clap_process_status process (const clap_process_t& process) noexcept;
    const void* getExtension (const char* id) const noexcept;
    void onMainThread();

    // State.
    bool saveState (const clap_ostream_t& stream);
    bool loadState (const clap_istream_t& stream);

    // Editor.
    bool isGuiSupported (const char* api, bool floating) const;
    bool createGui (const char* api, bool floating);
    void destroyGui();
    void editorWantsSize (uint32_t width, uint32_t height);

    bool isMainThread() const;
    void parameterChangesPending();

    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_gui_t guiExtension;
    static const clap_plugin_timer_support_t timerExtension;

    friend struct Callbacks;

    // First in, last out: the framework must outlive everything below.
    juce::ScopedJuceInitialiser_GUI frameworkLifetime;

    const clap_host_t& host;
    clap_plugin_t clapPlugin {};

    const clap_host_thread_check_t* hostThreadCheck = nullptr;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_gui_t* hostGui = nullptr;

    std::unique_ptr<MessageLoop> messageLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ParameterBridge> parameters;
    std::unique_ptr<EmbeddedEditor> editor;

    juce::MidiBuffer unusedMidi;
    bool active = false;
    std::atomic<bool> processing { false };
};
} // namespace ClapLayer
