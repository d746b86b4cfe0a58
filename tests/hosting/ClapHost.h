#pragma once

#include <clap/entry.h>
#include <clap/plugin-factory.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace HostedTests
{
/** The id hosts see for our plug-in's host bypass switch ("byps"); saved sessions hold it. */
constexpr clap_id hostBypassId = 0x62797073;

/** A CLAP module opened the way a host opens one: dlopen, then its clap_entry. Closing unloads. */
class ClapModule
{
public:
    explicit ClapModule (const std::string& path);

    const clap_plugin_entry_t& entry() const noexcept { return *entryPoint; }
    const std::string& path() const noexcept { return modulePath; }

    /** True while the module at this path is mapped into the process. */
    static bool isLoaded (const std::string& path);

private:
    struct Closer
    {
        void operator() (void* handle) const noexcept;
    };

    std::string modulePath;
    std::unique_ptr<void, Closer> library;
    const clap_plugin_entry_t* entryPoint = nullptr;
};

/** What a host received from the plug-in through one process or flush call. */
struct ReceivedEvent
{
    uint16_t type;
    clap_id paramId;
    double value; // value events only
};

/** A small CLAP host around one plug-in instance: entry initialised, factory asked, plug-in
    created and (unless asked to stop before) initialised. Destruction stops, deactivates and
    destroys the plug-in, then deinitialises the entry, in that order. Construction throws
    std::runtime_error when any step fails.

    The thread that creates it is the host's main thread; it also plays the audio thread. Its
    main loop runs only when the test turns it (turnMainLoop, runMainLoopUntil); several hosts
    made on one thread share that thread as their main thread, as the hosts in one program do.
*/
class ClapHost
{
public:
    struct Offers
    {
        bool timerSupport = true;
        bool anyExtension = true; ///< false: get_extension answers nothing, as some hosts' probes do
        bool servesCallbacks = true; ///< false: request_callback does nothing, as some hosts' probes do

        static Offers nothing() { return { false, false, false }; }
    };

    /** How far construction takes the plug-in. */
    enum class Start
    {
        created,    ///< create_plugin only; init() is the test's to call
        initialised
    };

    ClapHost (const clap_plugin_entry_t& entry, const std::string& modulePath, Offers offers, Start start = Start::initialised);
    ClapHost (const clap_plugin_entry_t& entry, const std::string& modulePath) : ClapHost (entry, modulePath, Offers {}) {}
    ~ClapHost();

    ClapHost (const ClapHost&) = delete;
    ClapHost& operator= (const ClapHost&) = delete;

    const clap_plugin_t& plugin() const noexcept { return *instance; }
    const clap_plugin_factory_t& factory() const noexcept { return *pluginFactory; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (instance->get_extension (instance, id));
    }

    template <typename Extension>
    const Extension& require (const char* id) const
    {
        if (auto* found = extension<Extension> (id))
            return *found;

        throw std::runtime_error (std::string ("the plug-in offers no ") + id);
    }

    /** The plug-in's init, for a host built with Start::created. */
    bool init();

    /** The host ends the plug-in's timers itself, without being asked. */
    void dropTimers() { timers.clear(); }

    /** A lock of the host's own that its request_callback takes, as some hosts' do; the test
        may hold it while it calls the plug-in, as those hosts do. A request that waited for the
        lock longer than any call of the host's takes counts as held up: with a plain lock, the
        host would hang there. */
    void takeInRequests (std::mutex& hostLock) noexcept { requestLock = &hostLock; }
    int requestsHeldUp() const noexcept { return heldUpRequests.load(); }

    bool activate (double sampleRate, uint32_t maxFrames);

    /** One process call; the input buffer may be null. Events the plug-in sends are returned. */
    std::vector<ReceivedEvent> process (const clap_audio_buffer_t* input, clap_audio_buffer_t& output,
                                        uint32_t frames, const std::vector<clap_event_param_value_t>& events = {});

    /** One flush call with the given value events; returns what the plug-in sends back. */
    std::vector<ReceivedEvent> flush (const std::vector<clap_event_param_value_t>& events = {});

    static clap_event_param_value_t valueEvent (clap_id id, double value);

    /** The host's X11 window, as set_parent takes it. */
    static clap_window_t parentWindow (unsigned long x11Window);

    /** Saves through a stream that takes a few bytes per call, as some hosts' streams do. */
    std::vector<char> saveState();
    bool loadState (const std::vector<char>& state);

    /** One turn of the host's main loop: fires every timer the plug-in registered and, when the
        host serves callbacks and the plug-in asked for one, calls its on_main_thread. */
    void turnMainLoop();

    /** Turns the main loop until the condition holds or the deadline passes; returns the
        condition's last value. */
    bool runMainLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    std::size_t registeredTimers() const noexcept { return timers.size(); }
    int callbackRequests() const noexcept { return callbackRequestCount.load(); }
    bool isCallbackPending() const noexcept { return callbackRequested.load(); }
    int flushRequests() const noexcept { return flushRequestCount.load(); }
    const std::vector<uint32_t>& rescans() const noexcept { return rescanFlags; }
    const std::vector<std::pair<uint32_t, uint32_t>>& resizeRequests() const noexcept { return requestedSizes; }

private:
    static ClapHost& of (const clap_host_t* host);
    static const void* hostExtension (const clap_host_t* host, const char* id);

    static const clap_host_thread_check_t threadCheck;
    static const clap_host_timer_support_t timerSupport;
    static const clap_host_params_t params;
    static const clap_host_gui_t gui;
    static const clap_host_state_t state;
    static const clap_host_latency_t latency;

    const clap_plugin_entry_t& entry;
    const Offers offers;
    const std::thread::id mainThread = std::this_thread::get_id();
    clap_host_t host {};
    bool entryInitialised = false;
    const clap_plugin_factory_t* pluginFactory = nullptr;
    const clap_plugin_t* instance = nullptr;
    bool active = false, processing = false;
    bool inAudioCall = false;

    std::map<clap_id, uint32_t> timers;
    clap_id nextTimerId = 1;
    std::atomic<int> flushRequestCount { 0 };
    std::atomic<int> callbackRequestCount { 0 };
    std::atomic<bool> callbackRequested { false };
    std::atomic<std::mutex*> requestLock { nullptr };
    std::atomic<int> heldUpRequests { 0 };
    std::vector<uint32_t> rescanFlags;
    std::vector<std::pair<uint32_t, uint32_t>> requestedSizes;
    int64_t steadyTime = 0;
};
} // namespace HostedTests
