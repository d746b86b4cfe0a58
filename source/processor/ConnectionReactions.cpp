#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/MessageThread.h"
#include "qaw_device_finder/DeviceFinder.h"
#include "qaw_tcp_ip/TcpIp.h"

// What the processor does when the device link reports something, and when the host bypass
// begins or ends. The message thread is never held by the network here: the reachability test
// and the "/info" question run on the pool and their outcome is applied on the message thread,
// and only while the unit address it was about is still the one in the tree.

namespace QAW
{
namespace ids = DeviceTreeIds;

// Message thread (the link writes these properties only there).
void PluginProcessor::reactToLinkProperty (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (property == ids::BROADCAST)
    {
        if (! (bool) changed[ids::BROADCAST])
            askUnitForDataPort();
    }
    else if (property == ids::DEVICE_IP)
    {
        if (connection.isApplyingUnit() || changed.getParent().hasType (ids::DEVICE_IP_LIST))
            return;

        if (const auto ip = changed[ids::DEVICE_IP].toString(); ip.trim().isNotEmpty())
        {
            tcpIp->setDeviceAddress (ip);
            kickReconnect();
        }
    }
    else if (property == ids::UDP_CONNECTED)
    {
        connection.stopExpectingStream();
        checkUnitStillReachable();
    }
}

// The data stream changed state, to running or to stopped: is the unit still there?
void PluginProcessor::checkUnitStillReachable()
{
    const auto ip = apvts.state[ids::DEVICE_IP].toString();

    jobPool.addJob ([this, ip]
    {
        if (tcpIp->testReachability (ip, TcpIp::reachabilityAttempts) == TcpIp::reachable)
            return;

        runOnMessageThread ([ip] (PluginProcessor& processor)
        {
            // Another unit may have been applied meanwhile; this result was about the old one.
            if (processor.apvts.state[ids::DEVICE_IP].toString() == ip)
                processor.markConnectionLost();
        });
    });
}

// The unit in use no longer takes connections. It is not let go: its address and data port
// stay, so every attempt looks for it there first, and the receiver hears it when it streams
// again. A unit known only by the address the user typed is found nowhere else.
void PluginProcessor::markConnectionLost()
{
    connectToDevice ({});

    auto& tree = apvts.state;
    tree.setProperty (ids::CONNECTION, false, nullptr);
    tree.setProperty (ids::DEVICE_FINDER_SEARCHING, true, nullptr);
    searchAgainNow();
}

// A broadcast probe ended: refresh the unit's data port. A failed question changes nothing, so
// one missed "/info" during a routine sweep never ends a working data stream.
void PluginProcessor::askUnitForDataPort()
{
    const auto ip = apvts.state[ids::DEVICE_IP].toString();

    if (ip.isEmpty())
        return;

    jobPool.addJob ([this, ip]
    {
        if (destroying.load())
            return;

        const auto port = deviceFinder->queryDevicePort (ip);

        if (port <= 0)
            return;

        runOnMessageThread ([ip, port] (PluginProcessor& processor)
        {
            if (processor.apvts.state[ids::DEVICE_IP].toString() == ip)
                processor.apvts.state.setProperty (ids::DEVICE_PORT, port, nullptr);
        });
    });
}

//==============================================================================
void PluginProcessor::applyBypassChange (bool bypassed)
{
    if (! MessageThread::isCurrent())
    {
        runOnMessageThread ([bypassed] (PluginProcessor& processor) { processor.applyBypassChange (bypassed); });
        return;
    }

    if (hostReleased.exchange (bypassed) == bypassed)
        return;

    setArbitrationReason (selfReference, {});

    if (bypassed)
    {
        // The instance takes only this unit back when the bypass ends.
        if (const auto serial = apvts.state[ids::SERIAL].toString(); serial.isNotEmpty())
            connection.holdIfNone (serial);

        releaseUnit (AfterRelease::wait);
        return;
    }

    kickReconnect();
}
} // namespace QAW
