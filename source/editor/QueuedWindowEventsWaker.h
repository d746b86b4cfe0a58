#pragma once

#include <juce_events/juce_events.h>

/** Keeps the framework's windows answering events that its display connection has already read.

    The framework handles the display server's events when the connection's socket becomes
    readable. Any request that waits for an answer on that connection (the framework asks the
    server for the pointer, a window's place or the end of a flush from timers and paint calls,
    outside its event handler) makes the client library read whatever the server sent meanwhile
    into its own queue. Those events are then waiting with nothing left to read on the socket, so
    the framework does not look at them until the server happens to send something else. On a
    still screen nothing else comes: a window whose cover was closed stays painted with the cover,
    and a window manager's answer to a resize or a map goes unseen.

    While one of these lives, a timer looks at the client library's queue on the message thread;
    when events wait there, it sends one event of its own, which the framework ignores, to the
    framework's hidden message window, so that the socket becomes readable and the framework's
    own handler takes everything that waits. Message thread only; does nothing without a display. */
class QueuedWindowEventsWaker final : private juce::Timer
{
public:
    QueuedWindowEventsWaker();
    ~QueuedWindowEventsWaker() override;

    /** Looks once, as the timer does: true when events were waiting and the wake-up was sent. */
    bool wakeIfEventsWait();

    /** How often the queue is looked at: a waiting event is handled at most this much later. */
    static constexpr int lookIntervalMs = 50;

private:
    void timerCallback() override;

    QueuedWindowEventsWaker (const QueuedWindowEventsWaker&) = delete;
    QueuedWindowEventsWaker& operator= (const QueuedWindowEventsWaker&) = delete;
};
