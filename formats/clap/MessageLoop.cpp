/*
 * Joins one instance to the module's shared loop and lets that instance's host drive the loop. It
 * uses a host timer when one can be registered, and the host's main-thread callbacks otherwise.
 */
#include "MessageLoop.h"

namespace ClapLayer
{
// Members are initialised in declaration order: timerId exists before hostTimer is made, so
// registerTimer can write into it, and member then reads hostTimer.
MessageLoop::MessageLoop (const clap_host_t& hostToUse)
    : host (hostToUse),
      onMessageThread (moduleLoop->isMessageThread()),
      hostTimer (onMessageThread ? registerTimer() : nullptr),
      member { host, hostTimer != nullptr }
{
    if (onMessageThread)
        moduleLoop->join (member);
}

MessageLoop::~MessageLoop()
{
    if (onMessageThread)
        moduleLoop->leave (member);

    if (hostTimer != nullptr)
        hostTimer->unregister_timer (&host, timerId);
}

const clap_host_timer_support_t* MessageLoop::registerTimer()
{
    const auto* timers = static_cast<const clap_host_timer_support_t*> (
        host.get_extension != nullptr ? host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT) : nullptr);

    if (timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr
        && timers->register_timer (&host, ModuleMessageLoop::periodMs, &timerId))
        return timers;

    return nullptr;
}

bool MessageLoop::onTimer (clap_id firedTimerId)
{
    if (hostTimer == nullptr || firedTimerId != timerId)
        return false;

    moduleLoop->timerFired();
    moduleLoop->dispatchPending();
    return true;
}

void MessageLoop::onMainThread()
{
    if (! onMessageThread)
        return;

    moduleLoop->answered (member);
    moduleLoop->dispatchPending();
}
} // namespace ClapLayer
