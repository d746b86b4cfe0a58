#pragma once

#include "link/UdpStreamHub.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace QAW
{
/** One plug-in instance's ear on its unit's data stream.

    Follows the device tree's DEVICE_IP and DEVICE_PORT, listens on that port through the
    module's UDP stream hub, and takes only datagrams whose sender is the unit. Each datagram's
    text is split into its "knobs" and "comp" parts, which reach the device tree (as
    UDP_JSON_DATA_KNOBS and UDP_JSON_DATA_COMP) on the message thread; datagrams that come
    faster than the message thread takes them are coalesced to the newest. When the unit stays
    silent for more than three seconds after its stream was heard (counted from its last datagram,
    or from the moment the receiver began to listen for a new address), the stream counts as
    lost, once per loss; a unit never heard has no stream to lose. Every change of that state
    reaches the tree as UDP_CONNECTION_REASON followed by UDP_CONNECTED, so whoever watches the
    state reads the reason of that very change. Nothing is ever sent to the unit.

    Owned by the processor, created and deleted on the message thread.
*/
class UDPReceiver final : public juce::ValueTree::Listener,
                          public UdpStreamHub::Listener
{
public:
    static constexpr juce::uint32 heartbeatTimeoutMs = 3000;

    /** Message thread. Listens to parameterState.state, the device tree; subscribes only once
        DEVICE_IP or DEVICE_PORT next changes. */
    explicit UDPReceiver (juce::AudioProcessorValueTreeState& parameterState);

    /** Message thread. Posts no status: the owner is going away with its tree. */
    ~UDPReceiver() override;

    /** Message thread. Moves, makes or ends the subscription when DEVICE_IP or DEVICE_PORT changes. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Message thread. Binds the Values to the tree the device tree now refers to. */
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** The hub's receive thread. */
    void onDatagram (const juce::String& senderIp, const juce::String& text) override;

    /** The hub's receive thread: the heartbeat check. */
    void onPoll() override;

    /** Any thread: when (monotonic milliseconds) a datagram from the unit was last taken; 0
        before the first. */
    [[nodiscard]] std::int64_t lastHeardMs() const noexcept { return lastHeard.load (std::memory_order_relaxed); }

    /** Any thread. Reports a change of the stream's state once, through the message thread. */
    void setConnectionStatus (bool isConnected, const juce::String& reason);

    /** One datagram's text cut into its "knobs" and "comp" objects. */
    struct StreamParts
    {
        juce::String knobs;
        juce::String comp;
    };

    /** Any thread: the two parts, or nothing when the text is not the unit's stream layout. */
    static std::optional<StreamParts> splitStreamText (const juce::String& text);

    /** The hub's receive thread. Splits one datagram and posts its two parts to the tree. */
    void processIncomingData (const juce::String& text, const juce::String& senderIp);

private:
    void bindValues();
    bool refreshUnitAddress();
    void startSilenceClock();
    void deliverNewestData();
    [[nodiscard]] bool isFromUnit (const juce::String& senderIp) const;

    juce::AudioProcessorValueTreeState& parameterState;
    std::shared_ptr<UdpStreamHub> hub;
    int subscribedPort = 0; // message thread only; 0 = none
    juce::Value devicePortValue;
    juce::Value deviceIpValue;
    std::atomic<bool> stopped { false };
    std::atomic<bool> connected { false };
    std::atomic<juce::uint32> lastPacketMs { 0 }; // the heartbeat's clock, also restarted for a new address
    std::atomic<std::int64_t> lastHeard { 0 };
    juce::Value knobsValue;
    juce::Value compValue;

    // The receive thread's copy of DEVICE_IP: the tree and its Values belong to the message
    // thread, which refreshes this whenever the address may have changed.
    juce::CriticalSection unitAddressLock;
    juce::String unitAddress;

    // The newest datagram's two parts, waiting for the message thread. Values are absolute, so
    // only the newest counts: however fast datagrams come, at most one hand-over is queued.
    juce::CriticalSection newestDataLock;
    juce::String newestKnobs, newestComp, newestSender;
    bool handOverQueued = false;

    // Made on the message thread in the constructor, so the receive thread only ever copies an
    // existing reference and never races to create the shared one.
    juce::WeakReference<UDPReceiver> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UDPReceiver)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UDPReceiver)
};
} // namespace QAW
