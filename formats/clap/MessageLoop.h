#pragma once

#include "ModuleMessageLoop.h"

#include <clap/host.h>
#include <clap/ext/timer-support.h>

#include <juce_events/juce_events.h>

namespace ClapLayer
{
/** One plug-in instance's share of the module's message loop (ModuleMessageLoop).

    The framework's message thread is the thread that made the module's first instance's
    main-thread calls, for every instance, so an instance's windows, timers and posted messages
    run on that one thread for its whole life: the host's main thread. When the host offers timer
    support there, its timer runs the loop, and the instance can serve a window. Without it, the
    loop asks the host for main-thread time (request_callback) while no host's timer runs the
    loop, and runs in on_main_thread. A window is then refused when the host asks for one: such a
    host gives main-thread time only when asked, at its own pace, and may give none at all.

    Created, used and destroyed on the host's main thread.
*/
class MessageLoop
{
public:
    explicit MessageLoop (const clap_host_t& host);
    ~MessageLoop();

    MessageLoop (const MessageLoop&) = delete;
    MessageLoop& operator= (const MessageLoop&) = delete;

    /** The host's timer runs the loop on the message thread: only then is a window served. */
    bool isDrivenByHost() const noexcept { return member.timerDriven; }

    /** The host's timer fired; false when the timer is not this loop's. */
    bool onTimer (clap_id timerId);

    /** The host gave the main-thread time it was asked for. */
    void onMainThread();

private:
    const clap_host_timer_support_t* registerTimer();

    const clap_host_t& host;
    const juce::SharedResourcePointer<ModuleMessageLoop> moduleLoop;

    // A host calling from another thread than the message thread (there is one per module) can
    // neither run the loop nor be asked to.
    const bool onMessageThread;

    clap_id timerId = CLAP_INVALID_ID;
    const clap_host_timer_support_t* const hostTimer;
    const ModuleMessageLoop::Member member;
};
} // namespace ClapLayer
