#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/UDPReceiver.h"
#include "qaw_broadcast/Broadcast.h"
#include "qaw_device_finder/DeviceFinder.h"
#include "qaw_tcp_ip/TcpIp.h"
#include "link/LogWriter.h"
#include "processor/DeviceLinkSettings.h"

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
constexpr int poolShutdownTimeoutMs = 10000;
} // namespace

void PluginProcessor::initialiseDeviceLink()
{
    // Only the unit's controls are heard: "0" to "7". The colour edition never reaches the unit.
    for (int i = 0; i < getParameters().size(); ++i)
        if (apvts.getParameter (juce::String (i)) != nullptr)
            apvts.addParameterListener (juce::String (i), this);

    auto& tree = apvts.state;
    tree.setProperty (ids::DEVICE_NAME, deviceName, nullptr);
    tree.setProperty (ids::PLUGIN_INIT, true, nullptr);
    tree.setProperty (ids::MOUSE_DRAG, false, nullptr);

    const auto name = tree[ids::DEVICE_NAME].toString();
    tree.setProperty (ids::APPDATA_PATH, DeviceLinkSettings::settingsFolderPath (name), nullptr);

    pluginInitValue.referTo (tree.getPropertyAsValue (ids::PLUGIN_INIT, nullptr));
    pluginInitValue = true;

    // The HTTP client reads the port once, when it is built.
    tree.setProperty (ids::HTTP_PORT, DeviceLinkSettings::httpPortFromEnvironment(), nullptr);

    broadcast = std::make_unique<Broadcast> (name, tree);
    tcpIp = std::make_unique<TcpIp> (name, tree);
    deviceFinder = std::make_unique<DeviceFinder> (tcpIp.get(), broadcast.get(), tree);

    // Which unit is in use is the connection manager's choice alone: the finder and the sweep
    // report what they find, but never write a unit's address, serial or port into the tree.
    broadcast->setUnitChoiceLeftToOwner (true);
    deviceFinder->setUnitChoiceLeftToOwner (true);
    udpReceiver = std::make_unique<UDPReceiver> (apvts);
}

void PluginProcessor::tearDownDeviceLink()
{
    // Running sweeps and HTTP waits give up at their next check, so the pool empties quickly.
    // The shut-down flag also stops a sweep that a job starts from now on.
    if (broadcast != nullptr)
    {
        broadcast->shutDown = true;
        broadcast->stopRequested = true;
    }

    if (tcpIp != nullptr)
        tcpIp->cancelPendingWork();

    // Jobs test the destroying flag and give up; nothing they use goes before they have ended,
    // so a job that outlives the bounded wait is waited for again rather than freed under.
    while (! jobPool.removeAllJobs (true, poolShutdownTimeoutMs))
        writeLog (1, "Processor jobs still running at shutdown", __FILE__, __LINE__, deviceName.toStdString());

    // Ends the subscription to the module's receive thread.
    udpReceiver.reset();

    apvts.state.removeListener (this);

    // The finder goes last although it points to the other two: its destructor does not use them.
    tcpIp.reset();
    broadcast.reset();
    deviceFinder.reset();
}
} // namespace QAW
