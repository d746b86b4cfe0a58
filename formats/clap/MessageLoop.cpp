#include "MessageLoop.h"

namespace juce
{
// The framework's own Linux loop step (juce_events); its plug-in formats drive it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace ClapLayer
{
namespace
{
// 60 Hz keeps windows fluid; CLAP hosts accept anything from 30 Hz up.
constexpr uint32_t timerPeriodMs = 16;

// Work that posts more work must not hold the host's main thread for ever.
constexpr int maxRoundsPerDispatch = 64;

constexpr int threadStartTimeoutMs = 10000;
constexpr int threadStopTimeoutMs = 10000;
} // namespace

class MessageLoop::BackgroundThread final : private juce::Thread
{
public:
    BackgroundThread() : juce::Thread ("Orvalith message loop")
    {
        startThread();
        started.wait (threadStartTimeoutMs);
    }

    ~BackgroundThread() override
    {
        signalThreadShouldExit();
        stopThread (threadStopTimeoutMs);
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();

        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    juce::WaitableEvent started;
};

MessageLoop::MessageLoop (const clap_host_t& hostToUse) : host (hostToUse)
{
    const auto* timers = static_cast<const clap_host_timer_support_t*> (
        host.get_extension != nullptr ? host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT) : nullptr);

    if (timers != nullptr && timers->register_timer != nullptr && timers->unregister_timer != nullptr
        && timers->register_timer (&host, timerPeriodMs, &timerId))
    {
        hostTimer = timers;
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        return;
    }

    background = std::make_unique<juce::SharedResourcePointer<BackgroundThread>>();
}

MessageLoop::~MessageLoop()
{
    if (hostTimer != nullptr)
        hostTimer->unregister_timer (&host, timerId);
}

bool MessageLoop::onTimer (clap_id firedTimerId)
{
    if (hostTimer == nullptr || firedTimerId != timerId)
        return false;

    dispatchPending();
    return true;
}

void MessageLoop::dispatchPending()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    for (int round = 0; round < maxRoundsPerDispatch; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return;
}
} // namespace ClapLayer
