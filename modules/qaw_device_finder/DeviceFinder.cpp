/*
 * Decides which unit on the network the plug-in uses and records it in the device tree. findDevice
 * first tries the address stored under DEVICE_IP, fetching the unit's /dinfo page through the
 * TcpIp client and checking the stored name and serial. When that fails it runs a Broadcast sweep
 * and takes one of the units found, then reads the unit's serial and data port and posts the
 * outcome through the DEVICE_FINDER properties. Stored values are read through treeMirror; every
 * write goes through DeviceTreePublisher.
 */
#include "qaw_device_finder/DeviceFinder.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/DeviceTreePublisher.h"
#include "link/LogWriter.h"
#include "platform/Ipv4Address.h"
#include "qaw_broadcast/Broadcast.h"
#include "qaw_tcp_ip/TcpIp.h"
#include "untrusted/NumberText.h"

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
// Returned in place of a serial when none could be read; a page whose whole text is this word also
// counts as a failure.
const juce::String errorText ("Error");
const juce::String serialMarker ("SNR: \"");

// The serial reading and the check of the right unit look for different error markers.
const juce::String serialPageNotFound ("Error 404");
const juce::String checkPageNotFound ("404");
// A page shorter than this is never taken as a unit's page, whatever it holds.
constexpr int minimumPageLength = 200;

bool isAddress (const juce::String& ip)
{
    // Every fetch is preceded by this, so text that Ipv4Address::parse rejects is never contacted.
    return platform::Ipv4Address::parse (ip).has_value();
}
} // namespace

//==============================================================================
DeviceFinder::DeviceFinder (TcpIp* clientToUse, Broadcast* broadcastToUse, juce::ValueTree& tree)
    : client (clientToUse),
      broadcast (broadcastToUse),
      deviceTree (tree),
      nameArray (ids::DNAME_ARRAY),
      treeMirror (tree, { ids::DEVICE_IP, ids::SERIAL, ids::DEVICE_NAME, ids::SERVER, ids::PLUGIN_COUNT })
{
    // A DNAME_ARRAY already on the tree is removed, so the tree holds only this finder's
    // nameArray.
    if (auto older = deviceTree.getChildWithName (ids::DNAME_ARRAY); older.isValid())
        deviceTree.removeChild (older, nullptr);

    deviceTree.appendChild (nameArray, nullptr);
}

DeviceFinder::~DeviceFinder() = default;

//==============================================================================
void DeviceFinder::publishProperty (const juce::Identifier& id, const juce::var& value) const
{
    // While the owner chooses the unit, the finder still searches but leaves address, serial and
    // port for the owner to write.
    if (unitChoiceLeftToOwner.load() && (id == ids::DEVICE_IP || id == ids::SERIAL || id == ids::DEVICE_PORT))
        return;

    DeviceTreePublisher::publishProperty (treeMirror.tree(), id, value);
}

void DeviceFinder::appendChildToRoot (juce::ValueTree child) const
{
    DeviceTreePublisher::appendChild (treeMirror.tree(), child);
}

void DeviceFinder::appendSerialIfNew (const juce::String& serial) const
{
    // Decided on the message thread, where the tree's children are current: each search that
    // meets the same units must not add them again.
    const auto appendIfAbsent = [serial] (juce::ValueTree root)
    {
        if (! root.isValid())
            return;

        // Each append adds a new SERIAL_ARRAY of one item, so every such child is searched.
        for (const auto& child : root)
            if (child.hasType (ids::SERIAL_ARRAY))
                for (const auto& item : child)
                    if (item.hasType (ids::SERIAL_ARRAY_ITEM) && item.getProperty (ids::SERIAL).toString() == serial)
                        return;

        juce::ValueTree item (ids::SERIAL_ARRAY_ITEM);
        item.setProperty (ids::SERIAL, serial, nullptr);
        juce::ValueTree array (ids::SERIAL_ARRAY);
        array.appendChild (item, nullptr);
        root.appendChild (array, nullptr);
    };

    DeviceTreePublisher::changeOnMessageThread (treeMirror.tree(), [appendIfAbsent] (juce::ValueTree& root) { appendIfAbsent (root); });
}

juce::String DeviceFinder::storedText (const juce::Identifier& id) const
{
    return treeMirror.get (id).toString();
}

void DeviceFinder::writeLogLine (int code, const juce::String& message, int line) const
{
    writeLog (code, message, __FILE__, line, storedText (ids::DEVICE_NAME).toStdString());
}

//==============================================================================
juce::String DeviceFinder::GetSerialFromDevice (juce::String ip)
{
    if (! isAddress (ip))
        return errorText;

    const auto answer = client->fetch ("/dinfo", ip);

    if (answer.status != TcpIp::answerRead || answer.text == errorText)
        return errorText;

    // An improper page is logged, then serialInAnswer tests it again and returns errorText for it.
    if (! isProperPage (answer.text, serialPageNotFound))
        logImproperPage ("GetSerialFromDevice", answer.text, serialPageNotFound, NotFoundLine::withProbe, __LINE__);

    return serialInAnswer (answer.text);
}

// Example: a 150-character page fails on length alone; a 300-character page with the marker at
// index 40 fails; without the marker it passes.
bool DeviceFinder::isProperPage (const juce::String& answer, const juce::String& notFoundMarker)
{
    // indexOf's "not found" and "at the very start" alike let a page pass, as they always did.
    return answer.indexOf (notFoundMarker) <= 0 && answer.length() >= minimumPageLength;
}

void DeviceFinder::logImproperPage (const juce::String& caller, const juce::String& text,
                                    const juce::String& notFoundMarker, NotFoundLine notFoundLine, int line) const
{
    // The connection probe runs before either test, so it is made even when nothing is logged.
    const auto probe = client->probeConnection();

    // Both problems can be logged for one page, each as its own line with code 101.
    if (text.indexOf (notFoundMarker) > 0)
        writeLogLine (101, "Error in " + caller + ", find 404"
                               + (notFoundLine == NotFoundLine::withProbe ? " " + juce::String (probe) : juce::String()),
                      line);

    if (text.length() < minimumPageLength)
        writeLogLine (101, "Error in " + caller + ", length is " + juce::String (text.length()) + " returned = " + text
                               + " " + juce::String (probe), line);
}

juce::String DeviceFinder::serialInAnswer (const juce::String& answer)
{
    return isProperPage (answer, serialPageNotFound) ? serialOnPage (answer) : errorText;
}

juce::String DeviceFinder::serialOnPage (const juce::String& page)
{
    const auto start = page.indexOf (serialMarker);

    if (start < 0)
        return errorText;

    // Example: for SNR: "AB12" on the page, first is just past the opening quote and end at the
    // closing one, so AB12 is returned.
    const auto first = start + serialMarker.length();
    const auto end = page.indexOfChar (first, '"');

    // Anything far longer than a serial is not a unit's page, and would otherwise travel into the
    // tree, the host's saved state and the device menu.
    if (end < 0 || end - first > maximumSerialLength)
        return errorText;

    return page.substring (first, end);
}

int DeviceFinder::queryDevicePort (juce::String ip)
{
    TcpIp::Answer answer;

    {
        // Requests for /info go one at a time; the lock covers only the fetch, not the reading of
        // the page.
        const juce::ScopedLock sl (infoRequestLock);
        answer = client->fetch ("/info", ip);
    }

    if (answer.status < 0)
    {
        publishProperty (ids::DEVICE_PORT, -1);
        return -1;
    }

    const auto reading = portOnPage (answer.text);

    // Only a page that names a port updates DEVICE_PORT; otherwise the value is only returned.
    if (reading.named)
        publishProperty (ids::DEVICE_PORT, reading.port);

    return reading.port;
}

DeviceFinder::PortReading DeviceFinder::portOnPage (const juce::String& page)
{
    if (page.contains ("HTTP/1.1 500"))
        return { -1, false };

    const auto p = page.indexOf ("port");

    // A page without the word, or with it only at the very start, gives -1.
    if (p <= 0)
        return { -1, false };

    // Five characters starting three past the end of the word. Example: for "port": 50001 the
    // field is 50001.
    const auto field = page.substring (p + 7, p + 12);

    // The page ends before the field: port 0, not counted as named.
    if (field.isEmpty())
        return { 0, false };

    // A data port is a UDP port number; anything else counts as no number at all.
    return { portAtStartOf (field).value_or (0), true };
}

int DeviceFinder::CheckRightDevice()
{
    const auto ip = storedText (ids::DEVICE_IP);

    // -2 covers an unusable stored address and a failed fetch, apart from judgeAnswer's -1 and 2.
    if (! isAddress (ip))
        return -2;

    const auto answer = client->fetch ("/dinfo", ip);

    if (answer.status < 0)
        return -2;

    if (! isProperPage (answer.text, checkPageNotFound))
        logImproperPage ("CheckRightDevice", answer.text, checkPageNotFound, NotFoundLine::alone, __LINE__);

    return judgeAnswer (answer.text, storedText (ids::DEVICE_NAME), storedText (ids::SERIAL));
}

int DeviceFinder::judgeAnswer (const juce::String& answer, const juce::String& name, const juce::String& serial)
{
    // -1 for an improper page or one lacking the stored name; 1 when the stored serial is on the
    // page or none is stored; 2 when the name is there but not the serial. An empty stored name
    // always passes.
    if (! isProperPage (answer, checkPageNotFound))
        return -1;

    const auto lacksName = name.isNotEmpty() && ! answer.contains (name);

    if (serial.isEmpty())
        return lacksName ? -1 : 1;

    return lacksName ? -1 : (answer.contains (serial) ? 1 : 2);
}

int DeviceFinder::isDeviceReachable()
{
    return client->testReachability (client->getDeviceAddress(), TcpIp::reachabilityAttempts) == TcpIp::reachable ? 1 : -1;
}

//==============================================================================
int DeviceFinder::tryStoredAddress()
{
    juce::String usedAddress;
    return tryStoredAddress (usedAddress);
}

int DeviceFinder::tryStoredAddress (juce::String& usedAddress)
{
    const auto ip = storedText (ids::DEVICE_IP);

    if (! isAddress (ip))
        return -1;

    // The client keeps this address even when the checks below fail.
    client->setDeviceAddress (ip);

    if (isDeviceReachable() < 1)
        return -1;

    const auto check = CheckRightDevice();

    if (check == 1)
    {
        usedAddress = ip;
        return 1;
    }

    // A unit of the right kind with another serial leaves the stored address in place.
    if (check == 2)
        return -1;

    writeLogLine (121, "Could load a ip and a device is answering but has not the right device name or serial number", __LINE__);

    // The stored address is cleared only when no serial can be read from it.
    if (GetSerialFromDevice (ip) == errorText)
        publishProperty (ids::DEVICE_IP, juce::String());

    return -1;
}

int DeviceFinder::searchByBroadcast()
{
    juce::String takenAddress;
    return searchByBroadcast (takenAddress);
}

int DeviceFinder::searchByBroadcast (juce::String& takenAddress)
{
    // Below 1 means no interface could be probed.
    if (broadcast->broadcastToAllInterfaces() < 1)
        return -1;

    const auto found = broadcast->getFoundDevices();

    if (found.empty())
        return -10;

    // A single unit is taken without comparing the stored serial, and its serial replaces the
    // stored one.
    if (found.size() == 1)
    {
        const auto ip = found.front().ip;

        if (! isAddress (ip))
            return -1;

        client->setDeviceAddress (ip);
        // Posted before the reachability test, so an unreachable single unit (-2) is still stored.
        publishProperty (ids::DEVICE_IP, ip);

        if (isDeviceReachable() < 1)
            return -2;

        const auto serial = GetSerialFromDevice (ip);

        if (serial == errorText)
            return -1;

        publishProperty (ids::SERIAL, serial);
        takenAddress = ip;
        return 1;
    }

    // With several units, the first whose serial is readable and matches the stored one is taken,
    // or the first readable one when none is stored; serials passed over are recorded with
    // appendSerialIfNew.
    const auto stored = storedText (ids::SERIAL);

    for (const auto& entry : found)
    {
        if (! isAddress (entry.ip))
            continue;

        const auto serial = GetSerialFromDevice (entry.ip);

        if (serial == errorText)
            continue;

        if (stored.isEmpty() || serial == stored)
        {
            client->setDeviceAddress (entry.ip);
            publishProperty (ids::DEVICE_IP, entry.ip);
            publishProperty (ids::SERIAL, serial);
            takenAddress = entry.ip;
            return 1;
        }

        appendSerialIfNew (serial);
    }

    // No unit taken: 12 when a stored serial matched none, 10 when none is stored and no unit gave
    // a serial.
    return storedText (ids::SERIAL).isNotEmpty() ? 12 : 10;
}

//==============================================================================
int DeviceFinder::findDevice()
{
    // Every way out below lowers DEVICE_FINDER_SEARCHING.
    publishProperty (ids::SEARCHING_DEVICE_NUMBER, 1);

    juce::String address;
    bool fromStoredAddress = false;

    if (tryStoredAddress (address) >= 1)
    {
        fromStoredAddress = true;
        writeLogLine (35, "Device gefunden ", __LINE__);
    }
    else
    {
        const auto b = searchByBroadcast (address);

        if (b == 1)
        {
            writeLogLine (35, " Mit Broadcast Device gefunden ", __LINE__);
        }
        else if (b == 10 || b == 12)
        {
            // Units answered but none was taken: the wrong-serial alert is raised and the search
            // still reports 1.
            publishProperty (ids::SERIAL_ALERT_WRONG_SERIAL, true);
            publishProperty (ids::DEVICE_FINDER_RESULT, 1);
            publishProperty (ids::DEVICE_FINDER_SEARCHING, false);
            return 1;
        }
        else if (b == -10)
        {
            publishProperty (ids::DEVICE_FINDER, false);
            publishProperty (ids::DEVICE_FINDER_RESULT, -1);
            publishProperty (ids::DEVICE_FINDER_SEARCHING, false);
            return -1;
        }
        else
        {
            // With SERVER set and more than one plug-in counted, one more sweep runs; its result
            // is not used, though what it posts and records stays.
            if ((bool) treeMirror.get (ids::SERVER) && (int) treeMirror.get (ids::PLUGIN_COUNT) > 1)
                searchByBroadcast();

            publishProperty (ids::DEVICE_FINDER_SEARCHING, false);
            return -1;
        }
    }

    // The address comes from the search itself: the DEVICE_IP just posted may not be in the
    // tree yet. A unit is not marked connected here; the connection manager does that once it
    // has confirmed and applied the unit.
    if (const auto serial = GetSerialFromDevice (address); serial != errorText)
        publishProperty (ids::SERIAL, serial);

    // queryDevicePort already posts a named port; this posts the returned value again, including 0
    // or -1.
    publishProperty (ids::DEVICE_PORT, queryDevicePort (address));
    publishProperty (ids::DEVICE_FINDER, false);

    // Lowered only when the stored address was used.
    if (fromStoredAddress)
        publishProperty (ids::DEVICE_CHECKER, false);

    publishProperty (ids::DEVICE_FINDER_RESULT, 1);
    publishProperty (ids::DEVICE_FINDER_SEARCHING, false);
    return 1;
}
} // namespace QAW
