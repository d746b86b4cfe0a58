#pragma once

#include <clap/host.h>
#include <clap/ext/timer-support.h>

#include <juce_events/juce_events.h>

#include <memory>

namespace ClapLayer
{
/** Keeps the framework's message loop running for one plug-in instance.

    When the host offers timer support, the host's main thread becomes the framework's message
    thread and the host's timer dispatches whatever is pending: windows, timers and posted
    messages then run on the thread that makes every other main-thread call, as CLAP expects.
    Without it, a thread of the module runs the loop on its own, as the framework's other plug-in
    formats do on Linux before a host drives them; a window is then refused when the host asks
    for one.

    Created, used and destroyed on the host's main thread.
*/
class MessageLoop
{
public:
    explicit MessageLoop (const clap_host_t& host);
    ~MessageLoop();

    MessageLoop (const MessageLoop&) = delete;
    MessageLoop& operator= (const MessageLoop&) = delete;

    bool isDrivenByHost() const noexcept { return hostTimer != nullptr; }

    /** The host's timer fired; false when the timer is not this loop's. */
    bool onTimer (clap_id timerId);

private:
    /** Dispatches what is pending now, a bounded number of rounds. */
    void dispatchPending();

    class BackgroundThread;

    const clap_host_t& host;
    const clap_host_timer_support_t* hostTimer = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::unique_ptr<juce::SharedResourcePointer<BackgroundThread>> background;
};
} // namespace ClapLayer
