/*
 * A small CLAP host for tests. ClapModule loads a plug-in library and finds its clap_entry.
 * ClapHost initialises that entry and creates the factory's first plug-in with a clap_host_t whose
 * host_data points back at the ClapHost. It answers the plug-in's requests through static
 * extension tables that record what was asked. Tests drive the plug-in through activate, process,
 * flush and state save and load, with EventList adapting a vector of parameter events to CLAP's
 * event lists. The main thread's work is stood in for by turnMainLoop and runMainLoopUntil, which
 * fire timers and deliver a requested on_main_thread call.
 */
#include "hosting/ClapHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace HostedTests
{
namespace
{
// Small on purpose: the plug-in has to cope with streams that move a few bytes per call.
constexpr std::size_t streamChunk = 7;

// Far longer than the host holds its lock for any call into the plug-in.
constexpr auto requestLockPatience = std::chrono::seconds (2);

// Holds pointers into the caller's event vector, not copies, so that vector must outlive the list.
// Whatever the plug-in pushes is gathered in out.
struct EventList
{
    std::vector<const clap_event_header_t*> in;
    std::vector<ReceivedEvent> out;

    // ctx is this, so the EventList must stay in place while the plug-in reads it. An index past
    // the end gives nullptr rather than reading out of range.
    clap_input_events_t inputs()
    {
        return { this,
                 [] (const clap_input_events_t* list) { return (uint32_t) static_cast<EventList*> (list->ctx)->in.size(); },
                 [] (const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t*
                 {
                     const auto& events = static_cast<EventList*> (list->ctx)->in;
                     return index < events.size() ? events[index] : nullptr;
                 } };
    }

    clap_output_events_t outputs()
    {
        // Every pushed event is recorded. A value event keeps its id and value, a gesture keeps
        // its id with value 0, and anything else keeps only its type with CLAP_INVALID_ID. Always
        // returning true means the plug-in never sees a full queue.
        return { this, [] (const clap_output_events_t* list, const clap_event_header_t* header)
                 {
                     auto& received = static_cast<EventList*> (list->ctx)->out;

                     if (header->type == CLAP_EVENT_PARAM_VALUE)
                     {
                         const auto& event = *reinterpret_cast<const clap_event_param_value_t*> (header);
                         received.push_back ({ header->type, event.param_id, event.value });
                     }
                     else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
                     {
                         const auto& event = *reinterpret_cast<const clap_event_param_gesture_t*> (header);
                         received.push_back ({ header->type, event.param_id, 0.0 });
                     }
                     else
                     {
                         received.push_back ({ header->type, CLAP_INVALID_ID, 0.0 });
                     }

                     return true;
                 } };
    }

    explicit EventList (const std::vector<clap_event_param_value_t>& events)
    {
        for (const auto& event : events)
            in.push_back (&event.header);
    }
};
} // namespace

//==============================================================================
void ClapModule::Closer::operator() (void* handle) const noexcept
{
    dlclose (handle);
}

// RTLD_NOW resolves every symbol at load time, so an unresolved one fails here with dlerror's
// text. RTLD_LOCAL keeps the library's symbols out of the global namespace.
ClapModule::ClapModule (const std::string& path)
    : modulePath (path), library (dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (library == nullptr)
        throw std::runtime_error (std::string ("dlopen failed: ") + dlerror());

    entryPoint = static_cast<const clap_plugin_entry_t*> (dlsym (library.get(), "clap_entry"));

    if (entryPoint == nullptr)
        throw std::runtime_error ("no clap_entry in " + path);
}

// RTLD_NOLOAD gives a handle only when the library is already in the process, without loading it.
// The added reference is dropped again by the Closer at scope end.
bool ClapModule::isLoaded (const std::string& path)
{
    const std::unique_ptr<void, Closer> handle { dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD) };
    return handle != nullptr;
}

//==============================================================================
const clap_host_thread_check_t ClapHost::threadCheck {
    [] (const clap_host_t* h) { return std::this_thread::get_id() == of (h).mainThread; },
    [] (const clap_host_t* h) { return of (h).inAudioCall; },
};

// Registration is refused off the main thread or with a null id. Ids come from an increasing
// counter, so they are not reused within a host. The period is stored, but turnMainLoop fires
// every timer on each turn. Unregistering returns true only for a registered id.
const clap_host_timer_support_t ClapHost::timerSupport {
    [] (const clap_host_t* h, uint32_t period, clap_id* id)
    {
        auto& host = of (h);

        if (id == nullptr || std::this_thread::get_id() != host.mainThread)
            return false;

        *id = host.nextTimerId++;
        host.timers[*id] = period;
        return true;
    },
    [] (const clap_host_t* h, clap_id id) { return of (h).timers.erase (id) == 1; },
};

// Rescan flags are recorded in order, clear requests are ignored, and flush requests are counted.
const clap_host_params_t ClapHost::params {
    [] (const clap_host_t* h, clap_param_rescan_flags flags) { of (h).rescanFlags.push_back (flags); },
    [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
    [] (const clap_host_t* h) { ++of (h).flushRequestCount; },
};

// Resize-hint changes and closes are ignored. A resize request is recorded and granted, while
// requests to show or hide are refused.
const clap_host_gui_t ClapHost::gui {
    [] (const clap_host_t*) {},
    [] (const clap_host_t* h, uint32_t width, uint32_t height)
    {
        of (h).requestedSizes.emplace_back (width, height);
        return true;
    },
    [] (const clap_host_t*) { return false; },
    [] (const clap_host_t*) { return false; },
    [] (const clap_host_t*, bool) {},
};

const clap_host_state_t ClapHost::state { [] (const clap_host_t*) {} };
const clap_host_latency_t ClapHost::latency { [] (const clap_host_t*) {} };

// Recovers the ClapHost from host_data set in the constructor, so it holds only for the
// clap_host_t a ClapHost owns.
ClapHost& ClapHost::of (const clap_host_t* host)
{
    return *static_cast<ClapHost*> (host->host_data);
}

const void* ClapHost::hostExtension (const clap_host_t* h, const char* id)
{
    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    // With anyExtension off, the plug-in is offered no extension at all. Timer support is offered
    // only when offers.timerSupport is set, and unknown ids get nullptr.
    if (! of (h).offers.anyExtension)
        return nullptr;

    if (is (CLAP_EXT_THREAD_CHECK)) return &threadCheck;
    if (is (CLAP_EXT_TIMER_SUPPORT)) return of (h).offers.timerSupport ? &timerSupport : nullptr;
    if (is (CLAP_EXT_PARAMS)) return &params;
    if (is (CLAP_EXT_GUI)) return &gui;
    if (is (CLAP_EXT_STATE)) return &state;
    if (is (CLAP_EXT_LATENCY)) return &latency;
    return nullptr;
}

ClapHost::ClapHost (const clap_plugin_entry_t& entryToUse, const std::string& modulePath, Offers offersToMake, Start start)
    : entry (entryToUse), offers (offersToMake)
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Orvalith test host";
    host.vendor = "Quillmar";
    host.url = "";
    host.version = "1.0";
    host.get_extension = hostExtension;
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    // Every request is counted. If a request lock is set, the request waits, retrying each
    // millisecond, until it can take that lock briefly, that is until the host is done holding it.
    // After two seconds it is counted as held up and dropped. Only with servesCallbacks does a
    // request make the next main-loop turn call on_main_thread.
    host.request_callback = [] (const clap_host_t* h)
    {
        // Any thread may ask; the answer comes on the main thread, at the main loop's next turn.
        auto& self = of (h);
        ++self.callbackRequestCount;

        if (auto* hostLock = self.requestLock.load())
        {
            const auto givenUpAt = std::chrono::steady_clock::now() + requestLockPatience;

            while (! hostLock->try_lock())
            {
                if (std::chrono::steady_clock::now() >= givenUpAt)
                {
                    ++self.heldUpRequests;
                    return;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            hostLock->unlock();
        }

        if (self.offers.servesCallbacks)
            self.callbackRequested = true;
    };

    // The entry's version is checked before init. entryInitialised is set only after init
    // succeeds, so the destructor deinitialises only an entry that initialised.
    if (! clap_version_is_compatible (entry.clap_version) || ! entry.init (modulePath.c_str()))
        throw std::runtime_error ("clap_entry.init failed");

    entryInitialised = true;
    pluginFactory = static_cast<const clap_plugin_factory_t*> (entry.get_factory (CLAP_PLUGIN_FACTORY_ID));

    // At least one plug-in is required, and only the one at index 0 is created. A null descriptor
    // also ends in the create_plugin error.
    if (pluginFactory == nullptr || pluginFactory->get_plugin_count (pluginFactory) < 1)
        throw std::runtime_error ("no plug-in factory");

    const auto* descriptor = pluginFactory->get_plugin_descriptor (pluginFactory, 0);
    instance = descriptor != nullptr ? pluginFactory->create_plugin (pluginFactory, &host, descriptor->id) : nullptr;

    if (instance == nullptr)
        throw std::runtime_error ("create_plugin failed");

    // With any other Start value, the plug-in's init is left to a later init() call.
    if (start == Start::initialised && ! init())
        throw std::runtime_error ("the plug-in's init failed");
}

bool ClapHost::init()
{
    return instance->init (instance);
}

// Teardown runs in reverse of start-up: stop processing, deactivate, destroy, then deinit the
// entry.
ClapHost::~ClapHost()
{
    if (instance != nullptr)
    {
        if (processing)
            instance->stop_processing (instance);

        if (active)
            instance->deactivate (instance);

        instance->destroy (instance);
    }

    if (entryInitialised)
        entry.deinit();
}

// Activation allows 1 to maxFrames frames per call. start_processing runs with inAudioCall raised,
// so the thread check reports the audio thread. It is skipped when activation failed. The result
// is true only when both succeed. active can be true while processing is false, and the destructor
// still deactivates then.
bool ClapHost::activate (double sampleRate, uint32_t maxFrames)
{
    active = instance->activate (instance, sampleRate, 1, maxFrames);

    {
        inAudioCall = true;
        processing = active && instance->start_processing (instance);
        inAudioCall = false;
    }

    return processing;
}

// Time 0 and flags 0. The note id, port, channel and key of -1 are CLAP's wildcard, so the value
// applies everywhere.
clap_event_param_value_t ClapHost::valueEvent (clap_id id, double value)
{
    clap_event_param_value_t event {};
    event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    event.note_id = -1;
    event.port_index = event.channel = event.key = -1;
    event.value = value;
    return event;
}

clap_window_t ClapHost::parentWindow (unsigned long x11Window)
{
    clap_window_t parent {};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = x11Window;
    return parent;
}

// There is one output buffer and zero or one input buffer. steadyTime advances by frames after
// each call, so two 512-frame calls see steady times 512 apart. Only CLAP_PROCESS_ERROR throws;
// the events the plug-in pushed are moved out.
std::vector<ReceivedEvent> ClapHost::process (const clap_audio_buffer_t* input, clap_audio_buffer_t& output,
                                              uint32_t frames, const std::vector<clap_event_param_value_t>& events)
{
    EventList list (events);
    const auto inputs = list.inputs();
    const auto outputs = list.outputs();

    clap_process_t call {};
    call.steady_time = steadyTime;
    call.frames_count = frames;
    call.audio_inputs = input;
    call.audio_inputs_count = input != nullptr ? 1 : 0;
    call.audio_outputs = &output;
    call.audio_outputs_count = 1;
    call.in_events = &inputs;
    call.out_events = &outputs;

    inAudioCall = true;
    const auto status = instance->process (instance, &call);
    inAudioCall = false;
    steadyTime += frames;

    if (status == CLAP_PROCESS_ERROR)
        throw std::runtime_error ("process failed");

    return std::move (list.out);
}

std::vector<ReceivedEvent> ClapHost::flush (const std::vector<clap_event_param_value_t>& events)
{
    EventList list (events);
    const auto inputs = list.inputs();
    const auto outputs = list.outputs();

    // flush runs on the audio thread while the plug-in is active and on the main thread otherwise,
    // so inAudioCall follows active.
    inAudioCall = active;
    require<clap_plugin_params_t> (CLAP_EXT_PARAMS).flush (instance, &inputs, &outputs);
    inAudioCall = false;
    return std::move (list.out);
}

std::vector<char> ClapHost::saveState()
{
    std::vector<char> saved;
    // Each write is accepted at most 7 bytes at a time: a 20-byte state arrives as 7, 7 and 6. The
    // count returned tells the plug-in how much was taken.
    const clap_ostream_t stream { &saved, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
    {
        const auto count = std::min<uint64_t> (size, streamChunk);
        const auto* bytes = static_cast<const char*> (data);
        static_cast<std::vector<char>*> (s->ctx)->insert (static_cast<std::vector<char>*> (s->ctx)->end(), bytes, bytes + count);
        return (int64_t) count;
    } };

    if (! require<clap_plugin_state_t> (CLAP_EXT_STATE).save (instance, &stream))
        throw std::runtime_error ("state save failed");

    return saved;
}

bool ClapHost::loadState (const std::vector<char>& saved)
{
    struct Reader
    {
        const std::vector<char>& data;
        std::size_t position = 0;
    } reader { saved };

    const clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& r = *static_cast<Reader*> (s->ctx);
        // A read yields at most 7 bytes and never more than remains: 10 bytes read as 7, then 3,
        // then 0, which CLAP takes as the end of the stream.
        const auto count = std::min<uint64_t> ({ size, streamChunk, r.data.size() - r.position });

        if (count > 0)
            std::memcpy (buffer, r.data.data() + r.position, count);

        r.position += count;
        return (int64_t) count;
    } };

    return require<clap_plugin_state_t> (CLAP_EXT_STATE).load (instance, &stream);
}

void ClapHost::turnMainLoop()
{
    // Timers fire only if the plug-in has the timer extension. Each registered timer fires once
    // per turn, whatever its period.
    if (const auto* timerCallback = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT))
    {
        const auto fired = timers; // a callback may register or unregister timers

        for (const auto& timer : fired)
            timerCallback->on_timer (instance, timer.first);
    }

    // exchange clears the flag before the call, so a request made during on_main_thread is kept
    // for the next turn, and at most one call happens per turn.
    if (callbackRequested.exchange (false))
        instance->on_main_thread (instance);
}

// A condition already met returns true without turning the loop. Each turn is followed by a 5 ms
// sleep. At the deadline the condition is asked once more, so a success in the last moment still
// counts.
bool ClapHost::runMainLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();

        turnMainLoop();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}
} // namespace HostedTests
