#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace QAW
{
/** Keeps the framework's message thread waiting while another thread builds or takes apart a
    processor. Some hosts build on a thread of their own while the message thread already runs
    the processor's timers and posted work (the framework's VST3 layer on Linux, our CLAP layer
    for a host that calls from another thread than the one running the module's loop); the
    parameter state's timer would then write the tree that the constructor is still wiring up.

    Both waits are bounded, so a message thread that is itself waiting for this one (or not
    running at all) costs a moment, never a frozen host: without the hold in time, the work
    goes ahead unprotected, as it would without this class. On the message thread itself, or
    with no message thread at all, it does nothing.
*/
class MessageThreadHold
{
public:
    /** Holds at once when called off the message thread. */
    MessageThreadHold() { hold(); }
    ~MessageThreadHold() { release(); }

    MessageThreadHold (const MessageThreadHold&) = delete;
    MessageThreadHold& operator= (const MessageThreadHold&) = delete;

    void hold();
    void release();

    bool isHolding() const noexcept { return held != nullptr; }

    /** How long the caller waits for the message thread to stop, and the longest the message
        thread is kept. */
    static constexpr int waitForHoldMs = 500;
    static constexpr int longestHoldMs = 15000;

private:
    struct Handshake;
    std::shared_ptr<Handshake> held;
};
} // namespace QAW
