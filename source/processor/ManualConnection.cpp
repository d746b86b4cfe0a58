#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "qaw_tcp_ip/TcpIp.h"

// Pointing the instance at one address: the window does it when the user types an address or
// picks a unit from the device menu, and learns at once whether the address was taken. So the
// TCP test here stays synchronous; the apply step of a reconnect makes the same test on the
// pool and uses only the accepting half below.

namespace QAW
{
namespace ids = DeviceTreeIds;

void PluginProcessor::connectToDevice (const juce::String& ip)
{
    switchToUnit (ip, {});
}

bool PluginProcessor::switchToUnit (const juce::String& ip, const juce::String& serial)
{
    // A refused address changes nothing but currentDeviceIp, whose emptiness tells the window:
    // the instance goes on driving the unit it drove, at the address it holds, and the HTTP
    // client stays pointed there. Emptying the address alone would leave the instance saying it
    // is connected while it names no unit, for good when that unit's stream never reaches this
    // computer, since nothing would then end it.
    if (ip.isEmpty() || tcpIp->testReachability (ip) != TcpIp::reachable)
    {
        currentDeviceIp = {};
        return false;
    }

    tcpIp->setDeviceAddress (ip);

    // The user chose this unit over the one whose values the instance held: its own settings
    // replace them. A unit chosen by serial is held below, which drops values waiting for any
    // other; one known only by its address may be any unit.
    if (serial.isEmpty())
        connection.dropPendingPush();

    // What searches that began before this choice find is too late now, unless it is this unit.
    const auto knownSerial = serial.isNotEmpty() ? serial : listedSerialOf (ip);
    connection.choose (ip, knownSerial);
    acceptDeviceAddress (ip, knownSerial);
    return true;
}

juce::String PluginProcessor::listedSerialOf (const juce::String& ip) const
{
    for (const auto& entry : apvts.state.getChildWithName (ids::DEVICE_IP_LIST))
        if (entry[ids::DEVICE_IP].toString() == ip)
            return entry[ids::SERIAL].toString();

    return {};
}

// The unit at ip becomes the one in use. Its serial, when known (given, or from the device
// list), becomes the held one before the DEVICE_IP write kicks the attempt that confirms it.
void PluginProcessor::acceptDeviceAddress (const juce::String& ip, const juce::String& knownSerial)
{
    auto& tree = apvts.state;

    if (const auto serial = knownSerial.isNotEmpty() ? knownSerial : listedSerialOf (ip); serial.isNotEmpty())
    {
        tree.setProperty (ids::SERIAL, serial, nullptr);
        connection.hold (serial);
    }

    currentDeviceIp = ip;

    // No data of the previous unit may be applied again. The unit's next values are taken over
    // (the initial synchronisation) unless the instance's own values wait for this very unit:
    // then those win, whenever the unit names its data port.
    tree.setProperty (ids::UDP_JSON_DATA_KNOBS, juce::String(), nullptr);
    tree.setProperty (ids::UDP_JSON_DATA_COMP, juce::String(), nullptr);
    pluginInitValue = ! connection.isPushPendingFor (connection.heldSerial());

    // The DEVICE_IP write below kicks an attempt that confirms the unit (the user's choice let
    // it queue), unless the apply step of one is writing it.
    tree.setProperty (ids::DEVICE_IP, ip, nullptr);
}
} // namespace QAW
