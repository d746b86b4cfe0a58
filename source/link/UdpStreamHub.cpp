#include "link/UdpStreamHub.h"

#include "untrusted/PortNumber.h"
#include "untrusted/UntrustedText.h"

#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace QAW
{
namespace
{
/** The module's one hub, while anyone holds it. A function-local static, so it exists before
    the first plug-in instance asks for it however the module's statics are ordered. */
struct HubHolder
{
    juce::SpinLock lock;
    std::weak_ptr<UdpStreamHub> hub;
};

HubHolder& hubHolder()
{
    static HubHolder holder;
    return holder;
}
} // namespace

//==============================================================================
/** One port: its socket and the thread that reads it and calls the port's listeners. */
class UdpStreamHub::PortWorker final : public juce::Thread
{
public:
    explicit PortWorker (int portToUse)
        : juce::Thread ("UDP Hub :" + juce::String (portToUse)),
          port (portToUse)
    {
        startThread();
    }

    ~PortWorker() override
    {
        signalThreadShouldExit();
        notify();

        // Ends the thread's wait at once, and every later one, so the exit request is seen
        // within one loop rather than one poll interval, wherever in its loop the thread is.
        // The socket itself is left alone: the thread may be reading it this very moment, and
        // it closes the socket on its way out. Without a wake signal, the poll interval bounds
        // the wait instead.
        if (wakeSignal >= 0)
            ::eventfd_write (wakeSignal, 1);

        // Waited for however long it takes, never killed: each of its waits is bounded by the
        // poll interval and watches the exit flag, whereas a thread killed on a loaded machine
        // would leave the listener lock held and the socket in use while they are destroyed.
        // Once it has ended, the socket is closed and the port free.
        stopThread (-1);

        if (wakeSignal >= 0)
            ::close (wakeSignal);

        const juce::ScopedLock sl (listenerLock);
        listeners.clear();
    }

    // juce::Thread has a Listener of its own.
    using Listener = UdpStreamHub::Listener;

    void add (Listener* listener)
    {
        const juce::ScopedLock sl (listenerLock);
        listeners.addIfNotAlreadyThere (listener);
    }

    /** Waits for a running listener call to end, since the receive thread holds the lock
        while it calls. Returns how many listeners are left. */
    int remove (Listener* listener)
    {
        const juce::ScopedLock sl (listenerLock);
        listeners.removeFirstMatchingValue (listener);
        return listeners.size();
    }

private:
    void run() override
    {
        juce::HeapBlock<char> buffer ((size_t) receiveBufferBytes, true);

        if (bindUntilBound())
            receiveUntilAskedToExit (buffer.get());

        closeSocket();
    }

    void receiveUntilAskedToExit (char* buffer)
    {
        while (! threadShouldExit())
        {
            auto* current = socket.get();
            const auto ready = current != nullptr ? waitForDatagram (*current) : -1;

            if (ready < 0)
            {
                if (threadShouldExit())
                    return;

                closeSocket();
                wait (errorPauseMs);

                // Retrying until the port is ours again, rather than once: a thread left on an
                // unbound socket would stay deaf until its port is unsubscribed.
                if (! bindUntilBound())
                    return;

                continue;
            }

            if (ready > 0)
                readOneDatagram (*current, buffer);

            const juce::ScopedLock sl (listenerLock);

            for (auto* listener : listeners)
                listener->onPoll();
        }
    }

    /** 1 when a datagram waits, 0 when the poll interval passed or the wake signal came, -1 on
        an error of the socket. */
    int waitForDatagram (juce::DatagramSocket& current)
    {
        const auto handle = current.getRawSocketHandle();

        if (handle < 0)
            return -1;

        pollfd waits[2] { { handle, POLLIN, 0 }, { wakeSignal, POLLIN, 0 } };
        int result = 0;

        do
            result = ::poll (waits, wakeSignal >= 0 ? 2 : 1, pollIntervalMs);
        while (result < 0 && errno == EINTR);

        if (result < 0 || (waits[0].revents & (POLLERR | POLLNVAL)) != 0)
            return -1;

        return (waits[0].revents & POLLIN) != 0 ? 1 : 0;
    }

    void readOneDatagram (juce::DatagramSocket& current, char* buffer)
    {
        juce::String senderIp;
        int senderPort = 0;
        const auto count = current.read (buffer, receiveBufferBytes - 1, false, senderIp, senderPort);

        if (count <= 0 || threadShouldExit())
            return;

        buffer[count] = 0;
        const auto text = textOfUntrustedBytes (buffer, (size_t) count);

        const juce::ScopedLock sl (listenerLock);

        for (auto* listener : listeners)
            listener->onDatagram (senderIp, text);
    }

    /** False only when the thread was asked to exit first. */
    bool bindUntilBound()
    {
        while (! threadShouldExit())
        {
            if (rebind())
                return true;

            wait (bindRetryMs);
        }

        return false;
    }

    bool rebind()
    {
        closeSocket();
        socket = std::make_unique<juce::DatagramSocket> (false);

        if (socket->getRawSocketHandle() >= 0)
            socket->setEnablePortReuse (true); // SO_REUSEADDR on this platform

        return socket->bindToPort (port);
    }

    void closeSocket()
    {
        socket.reset();
    }

    const int port;
    // Written once by the destructor and never read, so it stays readable: no wait of the
    // thread outlasts the exit request. -1 when the system gave none; a poll then ends after
    // its interval at the latest, and the thread sees the exit request before it waits again.
    const int wakeSignal = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Receive thread only: it alone reads, replaces and closes the socket, so no other thread
    // can touch a socket that is being read or reuse its descriptor number meanwhile.
    std::unique_ptr<juce::DatagramSocket> socket;
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortWorker)
};

//==============================================================================
std::shared_ptr<UdpStreamHub> UdpStreamHub::get()
{
    auto& holder = hubHolder();
    const juce::SpinLock::ScopedLockType sl (holder.lock);

    if (auto live = holder.hub.lock())
        return live;

    auto created = std::make_shared<UdpStreamHub> (CreationKey {});
    holder.hub = created;
    return created;
}

UdpStreamHub::UdpStreamHub (CreationKey) {}

UdpStreamHub::~UdpStreamHub()
{
    const juce::ScopedLock sl (lock);
    workers.clear();
}

void UdpStreamHub::subscribe (int port, Listener* listener)
{
    if (! QAW::isPortNumber (port) || listener == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    auto& worker = workers[port];

    if (worker == nullptr)
        worker = std::make_unique<PortWorker> (port);

    worker->add (listener);
}

void UdpStreamHub::unsubscribe (int port, Listener* listener)
{
    const juce::ScopedLock sl (lock);
    const auto found = workers.find (port);

    if (found == workers.end())
        return;

    // The last listener takes the worker with it; its thread is stopped while the lock is held,
    // so a new subscription to this port can only start after the socket is gone.
    if (found->second->remove (listener) == 0)
        workers.erase (found);
}
} // namespace QAW
