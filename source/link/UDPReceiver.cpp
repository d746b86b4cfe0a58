#include "link/UDPReceiver.h"

#include "link/DeviceTreeIdentifiers.h"
#include "platform/MonotonicClock.h"
#include "untrusted/PortNumber.h"

#include <utility>

namespace QAW
{
namespace ids = DeviceTreeIds;

UDPReceiver::UDPReceiver (juce::AudioProcessorValueTreeState& state)
    : parameterState (state),
      hub (UdpStreamHub::get())
{
    self = this;

    auto& tree = parameterState.state;
    tree.setProperty (ids::MANUAL_OVERRIDE, false, nullptr);
    bindValues();
    refreshUnitAddress();
    tree.addListener (this);
}

UDPReceiver::~UDPReceiver()
{
    stopped = true;

    // Once this returns the receive thread no longer calls us.
    if (subscribedPort != 0)
        hub->unsubscribe (subscribedPort, this);

    subscribedPort = 0;
    parameterState.state.removeListener (this);

    // Closures still queued find nobody; the Values and then the hub go with the members.
    masterReference.clear();
}

//==============================================================================
void UDPReceiver::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property != ids::DEVICE_IP && property != ids::DEVICE_PORT)
        return;

    // A list entry's DEVICE_IP lands here too; the root's values decide either way.
    const auto addressChanged = refreshUnitAddress();

    const auto ip = deviceIpValue.toString();
    const auto port = (int) devicePortValue.getValue();

    if (ip.isNotEmpty() && QAW::isPortNumber (port))
    {
        // A new address on the same port needs no new subscription (the sender check follows the
        // address already), only a new heartbeat time of its own.
        if (port == subscribedPort)
        {
            if (addressChanged)
                startSilenceClock();

            return;
        }

        if (subscribedPort != 0)
        {
            hub->unsubscribe (subscribedPort, this);
            subscribedPort = 0;
        }

        startSilenceClock();
        hub->subscribe (port, this);
        subscribedPort = port;
        return;
    }

    if (subscribedPort == 0)
        return;

    hub->unsubscribe (subscribedPort, this);
    subscribedPort = 0;
    setConnectionStatus (false, "Receiver stopped");
}

// From now on a stream already running has the full heartbeat time to be heard from the new
// unit. A unit not heard yet has no stream to lose: its silence is never reported.
void UDPReceiver::startSilenceClock()
{
    lastPacketMs = juce::Time::getMillisecondCounter();
}

void UDPReceiver::valueTreeRedirected (juce::ValueTree&)
{
    bindValues();
    refreshUnitAddress();
}

//==============================================================================
void UDPReceiver::onDatagram (const juce::String& senderIp, const juce::String& text)
{
    if (stopped || ! isFromUnit (senderIp))
        return;

    lastPacketMs = juce::Time::getMillisecondCounter();
    lastHeard.store ((std::int64_t) platform::monotonicMilliseconds(), std::memory_order_relaxed);
    processIncomingData (text, senderIp);
    setConnectionStatus (true, "Receiving data");
}

void UDPReceiver::onPoll()
{
    if (stopped)
        return;

    // Unsigned arithmetic keeps the difference right across the counter's wrap.
    const auto silentForMs = juce::Time::getMillisecondCounter() - lastPacketMs.load();

    // Once per loss: the report ends the connected state, and only the next datagram starts it.
    if (silentForMs > heartbeatTimeoutMs && connected.load())
        setConnectionStatus (false, "Heartbeat timeout");
}

void UDPReceiver::setConnectionStatus (bool isConnected, const juce::String& reason)
{
    if (stopped)
        return;

    if (connected.exchange (isConnected) == isConnected)
        return;

    // Posted even from the message thread, so that the change lands behind any report the
    // receive thread has already queued, never in front of it.
    juce::MessageManager::callAsync ([weak = self, isConnected, reason]
    {
        auto* receiver = weak.get();

        if (receiver == nullptr)
            return;

        auto& tree = receiver->parameterState.state;
        tree.setProperty (ids::UDP_CONNECTION_REASON, reason, nullptr);
        tree.setProperty (ids::UDP_CONNECTED, isConnected, nullptr);
    });
}

std::optional<UDPReceiver::StreamParts> UDPReceiver::splitStreamText (const juce::String& text)
{
    // The unit writes {"knobs": [[...],...,[...]], "comp": N}: everything up to the array's
    // closing "]]" is the knobs object, and after the comma and its one space comes the rest.
    const auto end = text.indexOf ("]],");

    if (end < 0)
        return std::nullopt;

    return StreamParts { text.substring (0, end + 2) + "}", "{" + text.substring (end + 4) };
}

void UDPReceiver::processIncomingData (const juce::String& text, const juce::String& senderIp)
{
    auto parts = splitStreamText (text);

    if (! parts)
        return;

    {
        const juce::ScopedLock sl (newestDataLock);
        newestKnobs = std::move (parts->knobs);
        newestComp = std::move (parts->comp);
        newestSender = senderIp;

        if (std::exchange (handOverQueued, true))
            return;
    }

    juce::MessageManager::callAsync ([weak = self]
    {
        if (auto* receiver = weak.get())
            receiver->deliverNewestData();
    });
}

void UDPReceiver::deliverNewestData()
{
    juce::String knobs, comp, senderIp;

    {
        const juce::ScopedLock sl (newestDataLock);
        knobs = std::move (newestKnobs);
        comp = std::move (newestComp);
        senderIp = std::move (newestSender);
        handOverQueued = false;
    }

    // The unit may have changed while this was on its way.
    if (senderIp != deviceIpValue.toString())
        return;

    knobsValue = knobs;
    compValue = comp;
}

//==============================================================================
void UDPReceiver::bindValues()
{
    auto& tree = parameterState.state;
    devicePortValue.referTo (tree.getPropertyAsValue (ids::DEVICE_PORT, nullptr));
    deviceIpValue.referTo (tree.getPropertyAsValue (ids::DEVICE_IP, nullptr));
    knobsValue.referTo (tree.getPropertyAsValue (ids::UDP_JSON_DATA_KNOBS, nullptr));
    compValue.referTo (tree.getPropertyAsValue (ids::UDP_JSON_DATA_COMP, nullptr));
}

bool UDPReceiver::refreshUnitAddress()
{
    auto address = deviceIpValue.toString();
    const juce::ScopedLock sl (unitAddressLock);

    if (address == unitAddress)
        return false;

    unitAddress = std::move (address);
    return true;
}

bool UDPReceiver::isFromUnit (const juce::String& senderIp) const
{
    const juce::ScopedLock sl (unitAddressLock);
    return unitAddress.isNotEmpty() && senderIp == unitAddress;
}
} // namespace QAW
