#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "qaw_tcp_ip/TcpIp.h"

// Pointing the instance at one address: the window calls this when the user types an address
// or picks a unit from the device menu, and reads currentDeviceIp right after to learn whether
// the address was taken. So its TCP test stays synchronous; the apply step of a reconnect makes
// the same test on the pool and uses the two halves below.

namespace QAW
{
namespace ids = DeviceTreeIds;

void PluginProcessor::connectToDevice (const juce::String& ip)
{
    if (ip.isNotEmpty())
        tcpIp->setDeviceAddress (ip);

    currentDeviceIp = ip;

    if (ip.isEmpty())
        return;

    if (tcpIp->probeConnection() < TcpIp::reachable)
    {
        // The user stays on the unit in use, with the values as they are: the held serial
        // brings the reconnect that the emptied address causes back to that unit, and the
        // instance's values go to it then rather than the unit's being taken over.
        const auto inUse = apvts.state[ids::SERIAL].toString();
        const bool stayOnUnitInUse = inUse.isNotEmpty() && isConnectedInTree();

        if (stayOnUnitInUse)
        {
            {
                const std::lock_guard<std::mutex> lock (serialMutex);

                if (heldSerial.isEmpty())
                    heldSerial = inUse;
            }

            pushParametersOnConnect.store (true);
        }

        refuseDeviceAddress (! stayOnUnitInUse);

        if (stayOnUnitInUse)
        {
            // Whether or not the data stream was running, the timer brings the unit back.
            apvts.state.setProperty (ids::CONNECTION, false, nullptr);
            apvts.state.setProperty (ids::DEVICE_FINDER_SEARCHING, true, nullptr);
            lastKickMs.store (0);
        }

        return;
    }

    acceptDeviceAddress (ip);
}

void PluginProcessor::refuseDeviceAddress (bool takeOverUnitValues)
{
    apvts.state.setProperty (ids::DEVICE_IP, juce::String(), nullptr);
    currentDeviceIp = {};

    if (takeOverUnitValues)
        pluginInitValue = true;
}

void PluginProcessor::acceptDeviceAddress (const juce::String& ip)
{
    auto& tree = apvts.state;

    for (const auto& entry : tree.getChildWithName (ids::DEVICE_IP_LIST))
    {
        if (entry[ids::DEVICE_IP].toString() != ip)
            continue;

        if (const auto serial = entry[ids::SERIAL].toString(); serial.isNotEmpty())
        {
            tree.setProperty (ids::SERIAL, serial, nullptr);
            const std::lock_guard<std::mutex> lock (serialMutex);
            heldSerial = serial;
        }

        break;
    }

    currentDeviceIp = ip;

    // No data of the previous unit may be applied again.
    tree.setProperty (ids::UDP_JSON_DATA_KNOBS, juce::String(), nullptr);
    tree.setProperty (ids::UDP_JSON_DATA_COMP, juce::String(), nullptr);
    pluginInitValue = true;

    if (! applyingReconnect.load())
        reconnectInFlight.store (false);

    tree.setProperty (ids::DEVICE_IP, ip, nullptr);
}
} // namespace QAW
