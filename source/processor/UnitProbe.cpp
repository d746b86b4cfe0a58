#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/DeviceTreePublisher.h"
#include "platform/MonotonicClock.h"
#include "platform/UdpSocket.h"
#include "qaw_device_finder/DeviceFinder.h"

#include <sys/socket.h>

// The listening probe finds units without broadcasting: a unit on a LAN streams its data to the
// broadcast address at port 50002, so every socket bound there with address reuse hears it,
// however many instances listen. Several instances in one process use only this search.

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
constexpr int waitSliceMs = 200;
} // namespace

// Pool thread, with discoveryMutex held by the caller.
DeviceList PluginProcessor::probeForUnits (int windowMs)
{
    platform::UdpSocket socket;

    if (! socket.open())
        return {};

    socket.setOption (SOL_SOCKET, SO_REUSEADDR, 1);

    if (! socket.bind (0, probePort))
        return {};

    juce::StringArray senders;
    const platform::Deadline window ((std::uint64_t) juce::jmax (0, windowMs));
    const auto stop = [this] { return destroying.load(); };

    while (! window.hasPassed() && ! stop())
    {
        if (socket.waitReadable (juce::jmin (waitSliceMs, juce::jmax (1, window.remainingMs())), stop)
            != platform::UdpSocket::WaitResult::ready)
            continue;

        // Only the sender counts; the content is not looked at.
        char buffer[1500];
        const auto datagram = socket.receiveFrom (buffer, sizeof (buffer));

        if (datagram.size >= 1 && senders.size() < maxProbeCandidates)
            senders.addIfNotAlreadyThere (datagram.sender.toString());
    }

    socket.close();

    DeviceList found;

    for (const auto& sender : senders)
    {
        if (destroying.load())
            break;

        if (const auto serial = deviceFinder->GetSerialFromDevice (sender); serial.isNotEmpty() && serial != "Error")
            found.push_back ({ sender, serial });
    }

    return found;
}

// Any thread; the tree changes on the message thread.
void PluginProcessor::publishDeviceList (juce::WeakReference<PluginProcessor> self, const DeviceList& list)
{
    const auto rebuild = [list] (PluginProcessor& processor)
    {
        juce::ValueTree fresh { ids::DEVICE_IP_LIST };

        for (const auto& entry : list)
        {
            juce::ValueTree item { ids::DEVICE_IP };
            item.setProperty (ids::DEVICE_IP, entry.ip, nullptr);
            item.setProperty (ids::SERIAL, entry.serial, nullptr);
            fresh.appendChild (item, nullptr);
        }

        auto& tree = processor.apvts.state;

        if (auto older = tree.getChildWithName (ids::DEVICE_IP_LIST); older.isValid())
            tree.removeChild (older, nullptr);

        tree.appendChild (fresh, nullptr);
    };

    if (auto* processor = self.get())
        processor->runOnMessageThread (rebuild);
}

void PluginProcessor::setArbitrationReason (juce::WeakReference<PluginProcessor> self, const juce::String& text)
{
    if (auto* processor = self.get())
        processor->runOnMessageThread ([text] (PluginProcessor& p) { p.apvts.state.setProperty (ids::ARBITRATION_REASON, text, nullptr); });
}
} // namespace QAW
