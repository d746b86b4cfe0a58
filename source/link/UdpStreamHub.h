#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

namespace QAW
{
/** The one place in a loaded module that receives UDP datagrams from the units.

    Every plug-in instance that watches a unit needs that unit's data stream, but a port can be
    read by one socket only; so the module keeps one socket and one receive thread per port
    (a PortWorker), and each thread hands every datagram it reads to all listeners of its port.
    The hub is created on first use, shared through std::shared_ptr by its receivers, and goes
    away with the last of them.

    A listener also gets a tick after every wait of its port's thread (at most 100 ms apart while
    the port is bound), which is what its heartbeat check runs on.
*/
class UdpStreamHub final
{
    // Only get() makes hubs, yet std::make_shared needs a public constructor.
    struct CreationKey
    {
        explicit CreationKey() = default;
    };

public:
    /** Someone who wants the datagrams of a port. Both calls arrive on that port's receive
        thread while the port's listener lock is held, so a listener must not subscribe or
        unsubscribe from inside them, and should return quickly. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** One datagram: the sender's dotted IPv4 address and the bytes as text, ending at the
            first 0 byte. Receive thread only. */
        virtual void onDatagram (const juce::String& senderIp, const juce::String& text) = 0;

        /** After every completed wait, whether a datagram came or not. Receive thread only. */
        virtual void onPoll() = 0;
    };

    static constexpr int pollIntervalMs = 100;
    static constexpr int bindRetryMs = 500;
    static constexpr int errorPauseMs = 200;
    static constexpr int receiveBufferBytes = 65536;

    /** Any thread, but only through get(). */
    explicit UdpStreamHub (CreationKey);

    /** Whichever thread drops the last shared pointer (the message thread, in practice). Stops
        every remaining worker. */
    ~UdpStreamHub();

    /** Any thread. The live hub of this module, or a new one when none is alive. */
    [[nodiscard]] static std::shared_ptr<UdpStreamHub> get();

    /** Any thread except a receive thread. Adds the listener to port (once, however often it
        is called); the first listener of a port starts its worker. Ports outside 1..65535 are
        refused. */
    void subscribe (int port, Listener* listener);

    /** Any thread except a receive thread. After it returns the listener is not called again
        for port; the last listener's departure stops the port's thread and frees the port. */
    void unsubscribe (int port, Listener* listener);

private:
    class PortWorker;

    juce::CriticalSection lock;
    std::map<int, std::unique_ptr<PortWorker>> workers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UdpStreamHub)
};
} // namespace QAW
