#include "processor/MessageThreadHold.h"

#include <atomic>

namespace QAW
{
struct MessageThreadHold::Handshake
{
    juce::WaitableEvent stopped, released;
    std::atomic<bool> abandoned { false };
};

void MessageThreadHold::hold()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (held != nullptr || manager == nullptr || manager->isThisTheMessageThread())
        return;

    auto handshake = std::make_shared<Handshake>();

    juce::MessageManager::callAsync ([handshake]
    {
        if (handshake->abandoned.load())
            return;

        handshake->stopped.signal();
        handshake->released.wait (longestHoldMs);
    });

    if (handshake->stopped.wait (waitForHoldMs))
    {
        held = std::move (handshake);
        return;
    }

    // Too late to be of use: should the message still arrive, it finds its way out at once.
    handshake->abandoned.store (true);
    handshake->released.signal();
}

void MessageThreadHold::release()
{
    if (held != nullptr)
        std::exchange (held, nullptr)->released.signal();
}
} // namespace QAW
