/*
 * Discovers units by UDP broadcast and reports them to the device tree. A worker calls
 * broadcastToAllInterfaces, which queues one BroadcastJob per IPv4 interface on the single-thread
 * pool and polls until every job has reported or a stop flag is raised. Each job runs
 * probeInterface, which sends the probe text and passes every datagram that arrives to
 * handleDatagram. handleDatagram keeps accepted units in ipList and serialList under listLock, and
 * the last job to finish posts a snapshot that rebuildPublishedList writes into DEVICE_IP_LIST on
 * the message thread.
 */
#include "qaw_broadcast/Broadcast.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/DeviceTreePublisher.h"
#include "link/LogWriter.h"
#include "platform/NetworkInterfaces.h"
#include "platform/UdpSocket.h"
#include "untrusted/UntrustedText.h"

#include <sys/socket.h>

#include <memory>
#include <vector>

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
// The sweep's two log lines carry fixed line numbers, the ones the log format names for them,
// so that their text does not change whenever this file is edited.
constexpr int startLogLine = 64;
constexpr int endLogLine = 339;

// Empty when the interfaces cannot be listed or there are none; the sweep then returns -1.
std::vector<juce::uint32> interfaceTargets()
{
    std::vector<juce::uint32> targets;

    if (const auto rows = platform::listIpv4Interfaces())
        for (const auto& row : *rows)
            targets.push_back (row.broadcastTarget);

    return targets;
}
} // namespace

//==============================================================================
Broadcast::BroadcastJob::BroadcastJob (Broadcast* ownerToUse, juce::uint32 targetToProbe, Completion completion)
    : juce::ThreadPoolJob ("Broadcast Task"), owner (ownerToUse), target (targetToProbe), onDone (std::move (completion))
{
}

// lastFoundSerial is cleared first so that, after an answered probe, the serial read back comes
// from this probe's replies, or stays empty when none named the unit. The ip is lastFoundIp, which
// handleDatagram sets only while the tree holds no serial, so it may be older or empty.
juce::ThreadPoolJob::JobStatus Broadcast::BroadcastJob::runJob()
{
    {
        const juce::ScopedLock sl (owner->listLock);
        owner->lastFoundSerial = {};
    }

    const auto ok = owner->probeInterface (target, [this] { return shouldExit(); }) == probeAnswered;
    juce::String ip, serial;

    if (ok)
    {
        const juce::ScopedLock sl (owner->listLock);
        ip = owner->lastFoundIp;
        serial = owner->lastFoundSerial;
    }

    if (onDone)
        onDone (ok, ip, serial);

    return jobHasFinished;
}

//==============================================================================
Broadcast::Broadcast (juce::String name, juce::ValueTree& tree)
    : deviceTree (tree), deviceName (std::move (name)), treeMirror (tree, { ids::SERIAL })
{
    // The lists grow past this through StringArray::set, which appends when the index equals the
    // size.
    ipList.ensureStorageAllocated (10);
    deviceTree.appendChild (juce::ValueTree (ids::DEVICE_IP_LIST), nullptr);
}

Broadcast::~Broadcast()
{
    // Raised before the jobs are removed, so a running probe returns at its next wait.
    stopRequested = true;

    // A running probe uses the lists, the lock and the strings, so it must have ended before
    // they go. Probes watch the stop flag and every wait in them is bounded, so this is short.
    pool.removeAllJobs (true, -1);
    // A snapshot posted by publishListSnapshotAsync that has not yet run then finds no owner and
    // does nothing.
    masterReference.clear();
}

//==============================================================================
int Broadcast::broadcastToAllInterfaces()
{
    // After shutdown a sweep probes nothing and still returns 1, the value for a sweep that ran.
    if (shutDown.load())
        return 1;

    writeLogLine ("Start Broadcast To All Interfaces", startLogLine);
    stopRequested = false;
    publishPropertyAsync (ids::BROADCAST, true);

    {
        const juce::ScopedLock sl (listLock);
        // The lists are not emptied: later slots are overwritten, and only the first deviceCount
        // count.
        deviceCount = 0;
    }

    publishPropertyAsync (ids::DEVICE_COUNT, 0);
    const auto targets = interfaceTargets();

    if (targets.empty())
    {
        // Posted even with no target, so DEVICE_IP_LIST is emptied to match the reset count.
        publishListSnapshotAsync();
        publishPropertyAsync (ids::BROADCAST, false);
        return -1;
    }

    // Shared with the jobs, which may still report after a stopped sweep has returned.
    auto pending = std::make_shared<std::atomic<int>> ((int) targets.size());
    // Example with three targets: pending starts at 3; the job that takes it to 0 posts the list
    // if any of the three was answered, and lowers BROADCAST.
    auto found = std::make_shared<std::atomic<int>> (0);

    const BroadcastJob::Completion onJobDone = [this, pending, found] (bool ok, const juce::String&, const juce::String&)
    {
        if (ok)
            ++*found;

        if (--*pending == 0)
        {
            if (found->load() > 0)
                publishListSnapshotAsync();

            publishPropertyAsync (ids::BROADCAST, false);
        }
    };

    // The pool has one thread, so probes run in turn: three silent interfaces cost about three
    // seconds of first-reply waits.
    for (const auto target : targets)
        pool.addJob (new BroadcastJob (this, target, onJobDone), true);

    // On a stop the sweep returns at once; a running job may still report later through the shared
    // counters.
    while (pending->load() > 0 && ! shouldStop())
        juce::Thread::sleep (5);

    writeLogLine ("Ended Broadcast To All Interfaces", endLogLine);
    return 1;
}

int Broadcast::probeInterface (juce::uint32 target, const platform::CancelCheck& cancelled)
{
    // Joins the service's flags with the pool's request for this job to exit; every wait below
    // takes it.
    const auto stop = [this, &cancelled] { return shouldStop() || (cancelled && cancelled()); };

    // Whatever the outcome, BROADCAST falls when a probe ends; the socket closes with its scope.
    const auto finish = [this] (int result)
    {
        publishPropertyAsync (ids::BROADCAST, false);
        return result;
    };

    if (stop())
        return finish (probeNoAnswer);

    platform::UdpSocket socket;

    if (! socket.open() || ! socket.setOption (SOL_SOCKET, SO_BROADCAST, 1))
        return finish (probeSocketFailed);

    // Its result is not checked; only opening, broadcast and binding decide the outcome.
    socket.setOption (SOL_SOCKET, SO_REUSEADDR, 1);

    if (! socket.bind (0, probeSourcePort))
        return finish (probeSocketFailed);

    // A failed send shows up as silence.
    socket.sendTo (probeText, probeLength, platform::Ipv4Address { target }, unitDiscoveryPort);

    // A probe that gets a first datagram within firstReplyWaitMs counts as answered, even if no
    // datagram names the unit.
    if (socket.waitReadable (firstReplyWaitMs, stop) != platform::UdpSocket::WaitResult::ready)
        return finish (probeNoAnswer);

    // Caps the whole reply phase at maxReplyPhaseMs from the first readable moment.
    const platform::Deadline replyPhaseEnd ((std::uint64_t) maxReplyPhaseMs);

    while (! replyPhaseEnd.hasPassed() && ! stop())
    {
        // At most replyGapMs and at most what is left, never below 1 ms: with 200 ms left it waits
        // 200; a remainder rounding to 0 still waits 1.
        const auto wait = juce::jmin (replyGapMs, juce::jmax (1, replyPhaseEnd.remainingMs()));

        // A gap of replyGapMs with no datagram ends the reply phase before its cap.
        if (socket.waitReadable (wait, stop) != platform::UdpSocket::WaitResult::ready)
            break;

        // Cleared and one byte short, so the text always ends in a zero.
        char buffer[receiveBufferBytes] {};
        const auto datagram = socket.receiveFrom (buffer, receiveBufferBytes - 1);

        // Readable but nothing to read yet; the loop waits again.
        if (datagram.size == platform::UdpSocket::nothingYet)
            continue;

        if (datagram.size < 0)
            return finish (probeReceiveFailed);

        handleDatagram (buffer, datagram.size, datagram.sender.toString());
    }

    return finish (probeAnswered);
}

std::optional<juce::String> Broadcast::readReply (const char* bytes, int size, const juce::String& unitName)
{
    const auto text = textOfUntrustedBytes (bytes, (size_t) size);

    // The unit kind must appear as a whole word; any other datagram is ignored.
    if (text.indexOfWholeWord (unitName) < 0)
        return std::nullopt;

    // The serial is taken by position from the first colon. Example: in Box: "0123456789" the
    // colon is at index 3, so characters 6 to 15 are returned.
    const auto colon = text.indexOfChar (':');
    return text.substring (colon + 3, colon + 13);
}

void Broadcast::handleDatagram (const char* bytes, int size, const juce::String& senderIp)
{
    const auto reply = readReply (bytes, size, deviceName);

    if (! reply)
        return;

    const auto& serial = *reply;
    // Set for every reply that names the unit, repeats included, so runJob can report the probe's
    // serial.
    const juce::ScopedLock sl (listLock);
    lastFoundSerial = serial;

    // A repeat is the same address with the same serial; one address with a new serial counts as a
    // new unit.
    for (int k = 0; k < deviceCount; ++k)
        if (ipList[k] == senderIp && serialList[k] == serial)
            return;

    if (deviceCount >= maxUnitsPerSweep)
        return;

    // While the tree holds no serial, each new unit's serial is posted to SERIAL and lastFoundIp
    // follows it.
    if (! hasStoredSerial())
    {
        publishPropertyAsync (ids::SERIAL, serial);
        lastFoundIp = senderIp;
    }

    // Overwrites what an earlier sweep left in this slot, or appends when the list is that short.
    ipList.set (deviceCount, senderIp);
    serialList.set (deviceCount, serial);
    ++deviceCount;
    publishPropertyAsync (ids::DEVICE_COUNT, deviceCount);
}

bool Broadcast::hasStoredSerial() const
{
    // Read through treeMirror, which this pool-thread code uses in place of the device tree
    // itself.
    return treeMirror.get (ids::SERIAL).toString().isNotEmpty();
}

//==============================================================================
void Broadcast::publishPropertyAsync (const juce::Identifier& id, const juce::var& value)
{
    if (unitChoiceLeftToOwner.load() && id == ids::SERIAL)
        return;

    DeviceTreePublisher::publishProperty (treeMirror.tree(), id, value);
}

void Broadcast::publishListSnapshotAsync()
{
    // Copied now under listLock, so the message thread works on this snapshot and never takes the
    // lock.
    auto list = getFoundDevices();

    juce::MessageManager::callAsync ([weak = selfReference, list = std::move (list)]
    {
        if (auto* owner = weak.get())
            owner->rebuildPublishedList (list);
    });
}

void Broadcast::rebuildPublishedList (const DeviceList& list)
{
    // The tree may have been released by the time the posted update runs.
    if (! deviceTree.isValid())
        return;

    // Looked up each time: another writer may have put a new list in place of the old one.
    auto listTree = deviceTree.getChildWithName (ids::DEVICE_IP_LIST);

    if (! listTree.isValid())
    {
        listTree = juce::ValueTree (ids::DEVICE_IP_LIST);
        deviceTree.appendChild (listTree, nullptr);
    }

    // Children are replaced, not merged: the list shows exactly the snapshot, and an empty one
    // empties it.
    listTree.removeAllChildren (nullptr);

    for (const auto& entry : list)
    {
        juce::ValueTree child (ids::DEVICE_IP);
        child.setProperty (ids::DEVICE_IP, entry.ip, nullptr);
        child.setProperty (ids::SERIAL, entry.serial, nullptr);
        listTree.appendChild (child, nullptr);
    }
}

DeviceList Broadcast::getFoundDevices() const
{
    const juce::ScopedLock sl (listLock);
    DeviceList list;
    list.reserve ((size_t) deviceCount);

    for (int i = 0; i < deviceCount; ++i)
        list.push_back ({ ipList[i], serialList[i] });

    return list;
}

juce::String Broadcast::getLastFoundIp() const
{
    const juce::ScopedLock sl (listLock);
    return lastFoundIp;
}

void Broadcast::writeLogLine (const juce::String& message, int line) const
{
    // Logged with code 1, this file's name and the fixed line, tagged with the unit kind.
    writeLog (1, message, __FILE__, line, deviceName.toStdString());
}
} // namespace QAW
