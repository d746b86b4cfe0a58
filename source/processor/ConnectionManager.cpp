#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/DeviceTreePublisher.h"
#include "platform/Ipv4Address.h"
#include "platform/MonotonicClock.h"
#include "platform/TcpStream.h"
#include "processor/DeviceLinkSettings.h"
#include "qaw_broadcast/Broadcast.h"
#include "qaw_device_finder/DeviceFinder.h"
#include "qaw_tcp_ip/TcpIp.h"

// The connection manager: the 500 ms timer that kicks reconnects while no unit is connected and
// sweeps while one is; the attempt that chooses a unit on the pool; the apply step that writes
// the choice into the device tree on the message thread. Only the apply step marks the
// instance connected, and it applies only the unit whose serial the instance holds.

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
std::int64_t now() { return (std::int64_t) platform::monotonicMilliseconds(); }

constexpr int tcpTestTimeoutMs = 5000;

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

void PluginProcessor::postToMessageThread (std::function<void (PluginProcessor&)> work)
{
    if (DeviceTreePublisher::onMessageThread())
    {
        if (! destroying.load())
            work (*this);

        return;
    }

    juce::MessageManager::callAsync ([self = selfReference, work = std::move (work)]
    {
        if (auto* processor = self.get(); processor != nullptr && ! processor->destroying.load())
            work (*processor);
    });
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
        if (! reconnectInFlight.load() && ! sweepInFlight.load() && time - lastSweepMs >= sweepJitterMs + sweepIntervalMs)
        {
            lastSweepMs = time;
            sweepJitterMs = juce::Random::getSystemRandom().nextInt (sweepJitterRangeMs);
            runDiscoverySweep();
        }

        return;
    }

    const auto lastKick = lastKickMs.load();

    if (! hostReleased.load() && ! reconnectInFlight.load() && ! sweepInFlight.load()
        && (lastKick == 0 || time - lastKick >= reconnectIntervalMs))
    {
        lastKickMs.store (time);
        kickReconnect();
    }
}

void PluginProcessor::runDiscoverySweep()
{
    if (destroying.load() || sweepInFlight.exchange (true))
        return;

    if (instanceRegistry->size() <= 1)
    {
        jobPool.addJob ([this]
        {
            // The service ends a sweep at once once shut down, also one that starts after the
            // destructor began (it clears its own stop request when a sweep starts).
            if (! destroying.load() && broadcast != nullptr)
                broadcast->broadcastToAllInterfaces();

            sweepInFlight.store (false);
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

        sweepInFlight.store (false);
    });
}

void PluginProcessor::kickReconnect()
{
    if (destroying.load() || ! editorOpenedOnce.load() || hostReleased.load() || ! linkReady.load())
        return;

    if (reconnectInFlight.exchange (true))
        return;

    ReconnectRequest request;
    request.deviceIp = apvts.state[ids::DEVICE_IP].toString();
    request.serial = apvts.state[ids::SERIAL].toString();
    request.slaveConnectedIp = apvts.state[ids::SLAVE_CONNECTED_IP].toString();
    request.heldSerial = getHeldSerial();
    request.instanceCount = instanceRegistry->size();
    request.owner = selfReference;

    jobPool.addJob ([this, request] { attemptReconnect (request); });
}

//==============================================================================
// Pool thread. Every blocking step is bounded and gives up once the destructor has begun
// (the HTTP client and the broadcast service are cancelled by it).
void PluginProcessor::attemptReconnect (const ReconnectRequest& request)
{
    if (destroying.load() || hostReleased.load())
    {
        reconnectInFlight.store (false);
        return;
    }

    const std::lock_guard<std::mutex> lock (discoveryMutex);
    const auto& held = request.heldSerial;
    ChosenUnit chosen;

    const auto expected = held.isNotEmpty() ? held : request.serial;

    if (request.deviceIp.isNotEmpty() && expected.isNotEmpty() && ! destroying.load())
        if (const auto serial = deviceFinder->GetSerialFromDevice (request.deviceIp); serial == expected)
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
        reconnectInFlight.store (false);
        return;
    }

    setArbitrationReason (request.owner, {});
    chosen.port = deviceFinder->queryDevicePort (chosen.ip);
    chosen.acceptsTcp = unitAcceptsTcp (chosen.ip);

    postToMessageThread ([chosen] (PluginProcessor& processor) { processor.applyReconnect (chosen); });

    // A processor going away meanwhile drops the post; the flag must not stay set then.
    if (destroying.load())
        reconnectInFlight.store (false);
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

// Pool thread: one TCP connection attempt to the unit's HTTP port, up to 5 s in short slices.
bool PluginProcessor::unitAcceptsTcp (const juce::String& ip) const
{
    const auto address = platform::Ipv4Address::parse (ip);

    if (! address)
        return false;

    platform::TcpStream stream;
    return stream.connect (*address, tcpIp->getHttpPort(), tcpTestTimeoutMs, [this] { return destroying.load(); })
           == platform::TcpStream::ConnectResult::connected;
}

//==============================================================================
// Message thread: the attempt's choice goes into the device tree.
void PluginProcessor::applyReconnect (const ChosenUnit& unit)
{
    // A host bypass that began during the attempt wins: the unit stays released.
    if (hostReleased.load())
    {
        reconnectInFlight.store (false);
        return;
    }

    {
        // A held serial is never replaced by another unit here.
        const std::lock_guard<std::mutex> lock (serialMutex);

        if (heldSerial.isNotEmpty() && heldSerial != unit.serial)
        {
            reconnectInFlight.store (false);
            return;
        }
    }

    auto& tree = apvts.state;

    if (! unit.acceptsTcp)
    {
        // The unit answered the search but not the connection: nothing is marked connected,
        // the held values stay pending, and the timer kicks again.
        refuseDeviceAddress (true);
        tree.setProperty (ids::CONNECTION, false, nullptr);
        tree.setProperty (ids::DEVICE_FINDER_SEARCHING, true, nullptr);
        reconnectInFlight.store (false);
        return;
    }

    applyingReconnect.store (true);

    tree.setProperty (ids::DEVICE_IP, unit.ip, nullptr);

    if (unit.port > 0)
        tree.setProperty (ids::DEVICE_PORT, unit.port, nullptr);

    tree.setProperty (ids::SERIAL, unit.serial, nullptr);
    tree.setProperty (ids::CONNECTION, unit.port > 0, nullptr);
    tree.setProperty (ids::DEVICE_FINDER_SEARCHING, false, nullptr);

    tcpIp->setDeviceAddress (unit.ip);
    acceptDeviceAddress (unit.ip);

    if (pushParametersOnConnect.load() && unit.port > 0)
    {
        pushParameterValues (unit.ip);
        pushParametersOnConnect.store (false);
        pluginInitValue = false;
    }

    applyingReconnect.store (false);
    reconnectInFlight.store (false);
}

// Every control of the unit, as the parameters hold it now, in one batch of the knob sender.
void PluginProcessor::pushParameterValues (const juce::String& ip)
{
    const auto port = httpPortInTree();

    for (int knob = 0; knob < numKnobs; ++knob)
        if (auto* value = apvts.getRawParameterValue (juce::String (knob)))
            knobSender.queueKnobValue (juce::String (knob), value->load(), ip, port);
}
} // namespace QAW
