#pragma once

#include "link/DeviceList.h"
#include "link/DeviceTreeMirror.h"
#include "platform/TcpStream.h"
#include "platform/WorkerPool.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <optional>

namespace QAW
{
/** Finds units on the local network: a sweep sends one UDP probe to the broadcast address of
    every IPv4 interface and collects the units that answer, each as an address and a serial.

    Results go to the device tree (DEVICE_IP_LIST, BROADCAST, DEVICE_COUNT, SERIAL) on the
    message thread, and to the found-unit members below, which callers read after their sweep
    has returned, under listLock.

    Probes run one after another on the service's own single pool thread; the sweep blocks its
    caller (a worker of the processor) until they are done or stopRequested is raised. Owned by
    the processor, which raises stopRequested before deleting it.
*/
class Broadcast final
{
public:
    /** One interface's probe, run on the service's pool thread. */
    class BroadcastJob final : public juce::ThreadPoolJob
    {
    public:
        using Completion = std::function<void (bool ok, const juce::String& ip, const juce::String& serial)>;

        /** Any thread; the job is handed to the owner's pool, which deletes it. */
        BroadcastJob (Broadcast* owner, juce::uint32 target, Completion onDone);

        /** Pool thread: probes, then reports exactly once. */
        JobStatus runJob() override;

    private:
        Broadcast* owner;
        juce::uint32 target;
        Completion onDone;
    };

    enum ProbeResult
    {
        probeAnswered = 1,        ///< at least one datagram came within the first second
        probeReceiveFailed = -5,
        probeNoAnswer = -6,       ///< nothing came (or the probe was stopped before any did)
        probeSocketFailed = 10    ///< the socket could not be opened, set to broadcast or bound
    };

    static constexpr int probeSourcePort = 4028;
    static constexpr int unitDiscoveryPort = 4029;
    static constexpr int firstReplyWaitMs = 1000;
    static constexpr int replyGapMs = 500;
    static constexpr int maxReplyPhaseMs = 3000;  ///< a unit that keeps talking cannot hold a probe
    static constexpr int receiveBufferBytes = 512;

    /** Units kept per sweep. Replies come from anyone on the network; without a limit a peer
        that answers with ever new serials would grow the lists, the duplicate test and the
        posted updates for as long as the reply phase lasts. */
    static constexpr int maxUnitsPerSweep = 64;

    /** A unit answers these 17 bytes, sent without a terminating zero. */
    static constexpr char probeText[] = "Ciao Mac ist hier";
    static constexpr size_t probeLength = sizeof (probeText) - 1;

    /** Thread that owns the device tree; appends an empty DEVICE_IP_LIST child to it. */
    Broadcast (juce::String deviceName, juce::ValueTree& deviceTree);

    /** Thread that owns the device tree; returns once no probe of this service runs any more. */
    ~Broadcast();

    /** A worker thread (never the pool's own): one blocking sweep. 1 when it ran, also when
        stopped or when nothing answered; -1 when no interface could be probed. */
    int broadcastToAllInterfaces();

    /** Pool thread: probes one broadcast target (host order). Results as in ProbeResult. */
    int probeInterface (juce::uint32 target, const platform::CancelCheck& cancelled = {});

    /** Any thread: the serial in one reply, or nothing when the reply does not name the unit
        kind unitName. A unit answers NAME: "SERIAL" (ten characters). */
    static std::optional<juce::String> readReply (const char* bytes, int size, const juce::String& unitName);

    /** Any thread: sets a device-tree property on the message thread. While the owner chooses
        the unit itself, SERIAL is left out. */
    void publishPropertyAsync (const juce::Identifier& id, const juce::var& value);

    /** Thread that owns the tree, before any sweep: a sweep still lists what it finds, but
        writing a found unit's serial into the tree is left to the owner. */
    void setUnitChoiceLeftToOwner (bool leftToOwner) noexcept { unitChoiceLeftToOwner.store (leftToOwner); }

    /** Any thread: replaces the entries of the tree's current DEVICE_IP_LIST with this sweep's
        units, on the message thread. */
    void publishListSnapshotAsync();

    /** Any thread: the units of the last sweep, copied under listLock. */
    [[nodiscard]] DeviceList getFoundDevices() const;

    /** Any thread: lastFoundIp, copied under listLock. */
    [[nodiscard]] juce::String getLastFoundIp() const;

    // Found-unit state, shared by every sweep. Read and written only under listLock; only the
    // first deviceCount entries of the lists belong to the current sweep.
    juce::CriticalSection listLock;
    int deviceCount = 0;
    juce::StringArray ipList;
    juce::StringArray serialList;
    juce::String lastFoundIp;  ///< last new unit accepted while the tree held no serial

    /** Raised by the owner (any thread) to end a running sweep and its probes early. */
    std::atomic<bool> stopRequested { false };

    /** Raised once by the owner (any thread) when it goes away. A sweep clears stopRequested
        when it starts, so a sweep that a worker begins just after the owner raised that flag
        would run to its end; this flag is never cleared, and such a sweep ends at once. */
    std::atomic<bool> shutDown { false };

    /** Any thread: whether running sweeps and probes should end now. */
    [[nodiscard]] bool shouldStop() const noexcept { return stopRequested.load() || shutDown.load(); }

private:
    void handleDatagram (const char* bytes, int size, const juce::String& senderIp);
    void rebuildPublishedList (const DeviceList& list);
    [[nodiscard]] bool hasStoredSerial() const;
    void writeLogLine (const juce::String& message, int line) const;

    std::atomic<bool> unitChoiceLeftToOwner { false };
    juce::ValueTree& deviceTree;
    const juce::String deviceName;
    DeviceTreeMirror treeMirror;
    juce::String lastFoundSerial;  ///< guarded by listLock

    JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcast)

    // Made once here: creating a weak reference lazily is not safe from two threads at once.
    const juce::WeakReference<Broadcast> selfReference { this };

    // Last, so that it goes first: no job may outlive what it uses.
    platform::WorkerPool pool { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Broadcast)
};
} // namespace QAW
