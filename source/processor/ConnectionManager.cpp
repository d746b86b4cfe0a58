#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/MessageThread.h"
#include "link/UDPReceiver.h"
#include "platform/MonotonicClock.h"
#include "processor/DeviceLinkSettings.h"
#include "processor/ParameterIds.h"
#include "qaw_broadcast/Broadcast.h"
#include "qaw_device_finder/DeviceFinder.h"
#include "qaw_tcp_ip/TcpIp.h"

// The connection manager: the 500 ms timer that kicks reconnects while no unit is connected and
// sweeps while one is; the attempt that chooses a unit on the pool; the apply step that writes
// the choice into the device tree on the message thread. Only the apply step marks the
// instance connected, and it applies only the unit whose serial the instance holds, and only
// while no later choice of the user has made the attempt's unit stale.

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
std::int64_t now() { return (std::int64_t) platform::monotonicMilliseconds(); }

juce::String arbitrationText (const juce::String& serial)
{
    return "Saved device " + serial + " isn't on the network. Keeping your settings until it returns. "
           "Change Device switches to another unit (held settings are replaced unless you save a preset first).";
}

// The first entry with the held serial; without one held, the first entry.
const DeviceListEntry* pick (const DeviceList& list, const juce::String& held)
{
    for (const auto& entry : list)
        if (held.isEmpty() || entry.serial == held)
            return &entry;

    return nullptr;
}
} // namespace

bool PluginProcessor::isConnectedInTree() const
{
    // The boolean true and any non-zero number both count as connected.
    const auto connection = apvts.state[ids::CONNECTION];
    return ! connection.isVoid() && (bool) connection;
}

int PluginProcessor::httpPortInTree() const
{
    const auto port = apvts.state[ids::HTTP_PORT];
    return port.isVoid() ? DeviceLinkSettings::defaultHttpPort : (int) port;
}

void PluginProcessor::runOnMessageThread (std::function<void (PluginProcessor&)> work)
{
    MessageThread::runNowOrPost ([self = selfReference]() -> PluginProcessor*
                                 {
                                     auto* processor = self.get();
                                     return processor != nullptr && ! processor->destroying.load() ? processor : nullptr;
                                 },
                                 std::move (work));
}

//==============================================================================
void PluginProcessor::timerCallback()
{
    if (destroying.load())
        return;

    linkReady.store (true);
    const auto time = now();

    if (isConnectedInTree())
    {
        // A unit applied before its stream was heard: its silence is no loss of a stream, so
        // nothing else would notice that it has gone.
        if (connection.takeSilentUnitCheckIfDue (time) && ! (bool) apvts.state[ids::UDP_CONNECTED])
            checkUnitStillReachable();

        if (! connection.isAttemptInFlight() && ! connection.isSweepInFlight() && connection.takeSweepIfDue (time))
            runDiscoverySweep();

        sendUndeliveredValuesOnceHeardAgain();
        return;
    }

    if (! hostReleased.load() && ! connection.isAttemptInFlight() && ! connection.isSweepInFlight()
        && connection.takeKickIfDue (time))
        kickReconnect();
}

void PluginProcessor::runDiscoverySweep()
{
    if (destroying.load() || ! connection.beginSweep())
        return;

    if (instanceRegistry->size() <= 1)
    {
        jobPool.addJob ([this]
        {
            // The service ends a sweep at once once shut down, also one that starts after the
            // destructor began (it clears its own stop request when a sweep starts).
            if (! destroying.load() && broadcast != nullptr)
                broadcast->broadcastToAllInterfaces();

            connection.endSweep();
        });
        return;
    }

    jobPool.addJob ([this]
    {
        if (! destroying.load())
        {
            const std::lock_guard<std::mutex> lock (discoveryMutex);
            publishDeviceList (selfReference, probeForUnits (sweepProbeWindowMs));
        }

        connection.endSweep();
    });
}

void PluginProcessor::kickReconnect()
{
    if (destroying.load() || ! editorOpenedOnce.load() || hostReleased.load() || ! linkReady.load())
        return;

    const auto attempt = connection.beginAttempt();

    if (attempt == 0)
        return;

    ReconnectRequest request;
    request.deviceIp = apvts.state[ids::DEVICE_IP].toString();
    request.serial = apvts.state[ids::SERIAL].toString();
    request.slaveConnectedIp = apvts.state[ids::SLAVE_CONNECTED_IP].toString();
    request.heldSerial = connection.heldSerial();
    request.instanceCount = instanceRegistry->size();
    request.owner = selfReference;
    request.attempt = attempt;
    request.choice = connection.currentChoice();
    request.chosenAddress = connection.chosenAddress();

    jobPool.addJob ([this, request] { attemptReconnect (request); });
}

// Message thread: the unit in use is let go, its address and data port with it. Either the
// instance waits (the host bypass holds it released), saying last that it does not search; or
// it searches at once, saying so first, so the window never shows the unit gone without it.
// A lost stream does not let the unit go (markConnectionLost), nor does a refused address.
void PluginProcessor::releaseUnit (AfterRelease afterwards)
{
    auto& tree = apvts.state;
    const auto search = afterwards == AfterRelease::searchNow;

    if (search)
        tree.setProperty (ids::DEVICE_FINDER_SEARCHING, true, nullptr);

    tree.setProperty (ids::DEVICE_IP, juce::String(), nullptr);
    tree.setProperty (ids::DEVICE_PORT, 0, nullptr);
    tree.setProperty (ids::CONNECTION, false, nullptr);

    if (! search)
    {
        tree.setProperty (ids::DEVICE_FINDER_SEARCHING, false, nullptr);
        return;
    }

    searchAgainNow();
}

// Refused while an attempt is on its way; the timer then kicks as soon as it has ended.
void PluginProcessor::searchAgainNow()
{
    connection.kickAtNextTick();
    kickReconnect();
}

//==============================================================================
// Pool thread. Every blocking step is bounded and gives up once the destructor has begun
// (the HTTP client and the broadcast service are cancelled by it).
void PluginProcessor::attemptReconnect (const ReconnectRequest& request)
{
    if (destroying.load() || hostReleased.load())
    {
        connection.endAttempt (request.attempt);
        return;
    }

    const std::lock_guard<std::mutex> lock (discoveryMutex);
    const auto& held = request.heldSerial;
    ChosenUnit chosen;

    // The stored address first, for the unit expected there. With no serial to expect, an
    // address the user chose is the unit looked for: whichever unit answers there.
    const auto expected = held.isNotEmpty() ? held : request.serial;
    const auto anyUnitThere = expected.isEmpty() && request.deviceIp == request.chosenAddress;

    if (request.deviceIp.isNotEmpty() && (expected.isNotEmpty() || anyUnitThere) && ! destroying.load())
        if (const auto serial = deviceFinder->GetSerialFromDevice (request.deviceIp);
            serial.isNotEmpty() && serial != "Error" && (anyUnitThere || serial == expected))
            chosen = { request.deviceIp, serial };

    if (chosen.ip.isEmpty() && ! destroying.load())
    {
        if (request.instanceCount >= 2)
        {
            const auto list = probeForUnits (attemptProbeWindowMs);
            publishDeviceList (request.owner, list);

            if (const auto* entry = pick (list, held))
                chosen = { entry->ip, entry->serial };
        }
        else
        {
            chosen.ip = chooseAlone (request, chosen.serial);
        }
    }

    if (chosen.ip.isEmpty() || destroying.load())
    {
        // An instance that holds a unit keeps its settings and says why it has none, alone or
        // with siblings: it never takes another unit over.
        setArbitrationReason (request.owner, held.isNotEmpty() ? arbitrationText (held) : juce::String());
        connection.endAttempt (request.attempt);
        runOnMessageThread ([choice = request.choice] (PluginProcessor& processor) { processor.giveUpUnservedChoice (choice); });
        return;
    }

    setArbitrationReason (request.owner, {});
    chosen.dataPort = deviceFinder->queryDevicePort (chosen.ip);
    chosen.acceptsTcp = tcpIp->testReachability (chosen.ip) == TcpIp::reachable;
    chosen.attempt = request.attempt;
    chosen.choice = request.choice;

    runOnMessageThread ([chosen] (PluginProcessor& processor) { processor.applyReconnect (chosen); });

    // A processor going away meanwhile drops the post; the flag must not stay set then.
    if (destroying.load())
        connection.endAttempt (request.attempt);
}

// Pool thread, one instance: the device finder's search, then the units it found, then the
// listening probe. With a held serial only that unit is chosen.
juce::String PluginProcessor::chooseAlone (const ReconnectRequest& request, juce::String& chosenSerial)
{
    const auto& held = request.heldSerial;

    if (deviceFinder->findDevice() != -1 && ! destroying.load())
    {
        // A copy taken under the service's lock: a sweep of this instance may run meanwhile.
        DeviceList candidates;

        for (const auto& entry : broadcast->getFoundDevices())
            if (entry.ip.isNotEmpty() && entry.serial.isNotEmpty())
                candidates.push_back (entry);

        if (candidates.empty())
        {
            auto fallback = broadcast->getLastFoundIp();

            if (fallback.isEmpty())
                fallback = request.slaveConnectedIp;

            if (fallback.isNotEmpty())
                candidates.push_back ({ fallback, deviceFinder->GetSerialFromDevice (fallback) });
        }

        if (const auto* entry = pick (candidates, held); entry != nullptr && ! destroying.load())
        {
            const auto serial = deviceFinder->GetSerialFromDevice (entry->ip);

            if (serial.isNotEmpty() && serial != "Error" && (held.isEmpty() || serial == held))
            {
                chosenSerial = serial;
                return entry->ip;
            }
        }
    }

    if (destroying.load())
        return {};

    const auto heard = probeForUnits (attemptProbeWindowMs);

    if (const auto* entry = pick (heard, held))
    {
        chosenSerial = entry->serial;
        return entry->ip;
    }

    return {};
}

//==============================================================================
// Message thread: the attempt's choice goes into the device tree.
void PluginProcessor::applyReconnect (const ChosenUnit& unit)
{
    // A host bypass that began during the attempt wins: the unit stays released. A held serial
    // is never replaced by another unit here; a restore may have changed it meanwhile. Nor does
    // a search the user has since overtaken (an address typed or picked, a rescan) put its unit
    // in the place of the one the user chose.
    if (hostReleased.load() || connection.holdsAnotherThan (unit.serial) || connection.isStale (unit.choice, unit.ip, unit.serial))
    {
        connection.endAttempt (unit.attempt);
        return;
    }

    if (! unit.acceptsTcp)
    {
        // The unit answered the search but not the connection: nothing is marked connected,
        // the held values stay pending, and the search goes on.
        connection.endAttempt (unit.attempt);
        releaseUnit (AfterRelease::searchNow);
        return;
    }

    connection.setApplyingUnit (true);

    auto& tree = apvts.state;
    tree.setProperty (ids::DEVICE_IP, unit.ip, nullptr);

    if (unit.dataPort > 0)
        tree.setProperty (ids::DEVICE_PORT, unit.dataPort, nullptr);

    tree.setProperty (ids::SERIAL, unit.serial, nullptr);
    tree.setProperty (ids::CONNECTION, unit.dataPort > 0, nullptr);
    tree.setProperty (ids::DEVICE_FINDER_SEARCHING, false, nullptr);

    // A stream already running goes on to this unit, and its silence would be a loss; a unit
    // not heard yet is asked once, after the heartbeat time, whether it is still there.
    if (unit.dataPort > 0 && ! (bool) tree[ids::UDP_CONNECTED])
        connection.expectStreamBy (now() + (std::int64_t) UDPReceiver::heartbeatTimeoutMs);
    else
        connection.stopExpectingStream();

    tcpIp->setDeviceAddress (unit.ip);
    // Values waiting for this unit kept the initial synchronisation off (acceptDeviceAddress);
    // they go once the unit has named its data port, and until then they keep waiting.
    acceptDeviceAddress (unit.ip, unit.serial);

    if (unit.dataPort > 0 && connection.takePendingPush (unit.serial))
        pushParameterValues (unit.ip);

    connection.noteChoiceServed();
    connection.setApplyingUnit (false);
    connection.endAttempt (unit.attempt);
}

// Message thread: an attempt for the user's latest choice found no unit, and no apply step has
// served that choice since it was made. The connection the tree still shows is then that of the
// unit the choice left, which the instance no longer drives: it counts as lost, so the window
// says so and the timer goes on searching, at the chosen address first.
void PluginProcessor::giveUpUnservedChoice (std::uint64_t choiceNumber)
{
    if (hostReleased.load() || choiceNumber != connection.currentChoice() || connection.isChoiceServed() || ! isConnectedInTree())
        return;

    markConnectionLost();
}

// Every control of the unit, as the parameters hold it now, in one request: queued as one batch
// of the knob sender, which no descheduled moment of this thread can split, in the parameters'
// own order, Bypass last.
void PluginProcessor::pushParameterValues (const juce::String& ip)
{
    const auto port = httpPortInTree();
    KnobBatchProcessor::Batch batch (knobSender);

    for (auto* parameter : getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto* value = apvts.getRawParameterValue (withId->paramID); value != nullptr && withId->paramID != ParameterIds::deviceStyleGreen)
                batch.queueKnobValue (withId->paramID, value->load(), ip, port);
}
} // namespace QAW
