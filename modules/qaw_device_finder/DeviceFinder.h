#pragma once

#include "link/DeviceTreeMirror.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace QAW
{
class Broadcast;
class TcpIp;

/** Finds the unit an instance should talk to and confirms it over HTTP: first the address
    stored in the device tree, then a broadcast sweep. Reads the unit's serial from "/dinfo" and
    its data port from "/info", and writes what it finds into the device tree.

    Every operation blocks its caller for seconds, so callers are workers (the exceptions are
    named per method). Tree writes go to the message thread; tree reads come from copies kept
    up to date there, so any thread may call. Nothing throws.

    Owned by the processor, built after the HTTP client and the broadcast service. It is deleted
    after them: it keeps pointers to both but its destructor uses neither, and no search runs by
    then (the processor's pool has ended first).
*/
class DeviceFinder final
{
public:
    /** Thread that owns the device tree: replaces any DNAME_ARRAY child with the finder's own. */
    DeviceFinder (TcpIp* client, Broadcast* broadcast, juce::ValueTree& deviceTree);

    /** Thread that owns the device tree; leaves every child in the tree. */
    ~DeviceFinder();

    /** Any thread: sets a device-tree property, at once on the message thread, else posted there.
        While the owner chooses the unit itself, DEVICE_IP, SERIAL and DEVICE_PORT are left out. */
    void publishProperty (const juce::Identifier& id, const juce::var& value) const;

    /** Thread that owns the tree, before any search: the finder still searches and answers, but
        writing the unit it found into the tree (address, serial, data port) is left to the
        owner, which applies only a unit it has chosen. */
    void setUnitChoiceLeftToOwner (bool leftToOwner) noexcept { unitChoiceLeftToOwner.store (leftToOwner); }

    /** Any thread: appends a child to the device tree by the same rule. */
    void appendChildToRoot (juce::ValueTree child) const;

    /** Any thread: the serial that the unit at ip shows on "/dinfo", or "Error" when there is no
        usable unit there. */
    juce::String GetSerialFromDevice (juce::String ip);

    /** Any thread (the message thread too): the unit's UDP data port from "/info"; 0 when the
        page names none that is usable, -1 when the request failed or the page is an error. */
    int queryDevicePort (juce::String ip);

    /** Any thread: the serial a "/dinfo" answer shows after SNR: ", or "Error" when it shows
        none of a sane length. */
    static juce::String serialOnPage (const juce::String& page);

    /** Any thread: GetSerialFromDevice's reading of a "/dinfo" answer: "Error" for a page that
        shows "Error 404" after its first character or is too short to be a unit's page, else
        serialOnPage. */
    static juce::String serialInAnswer (const juce::String& answer);

    /** Any thread: CheckRightDevice's judgement of a "/dinfo" answer for a unit of this name
        (empty: any) and serial (empty: any): -1 for a page that shows "404" after its first
        character, is too short or lacks the name; 1 when it shows the serial; 2 when not. */
    static int judgeAnswer (const juce::String& answer, const juce::String& name, const juce::String& serial);

    /** What an "/info" answer says about the data port: port is -1 for an error page or one
        that names no port, 0 for a port field that is empty or not a UDP port; named is true
        when the field was there to read, and only then does the port reach the tree. */
    struct PortReading
    {
        int port = -1;
        bool named = false;
    };

    /** Any thread: reads the data port from an "/info" answer. */
    static PortReading portOnPage (const juce::String& page);

    /** Worker thread: the whole search for one reconnect attempt. 1 when a unit was taken or
        several answered and none matched the stored serial; -1 when nothing usable was found. */
    int findDevice();

    /** Any thread (the message thread accepts the wait): up to three TCP connection attempts to
        the HTTP client's current address. 1 reachable, -1 not. */
    int isDeviceReachable();

    /** Any thread (the host's restoring thread): checks the unit at DEVICE_IP against
        DEVICE_NAME and SERIAL. 1 right unit, 2 right name but another serial, -1 not a proper
        unit page, -2 no answer. */
    int CheckRightDevice();

    /** Worker thread: 1 when the unit at the stored DEVICE_IP is reachable and the right one. */
    int tryStoredAddress();

    /** Worker thread: runs a sweep and takes a unit from it. 1 taken; -1 no interface or the only
        unit gave no serial; -2 the only unit refused TCP; -10 nobody answered; 10 or 12 several
        answered and none was taken (12 when a serial is stored). */
    int searchByBroadcast();

    /** Worker thread: the same, handing back the address that was taken. */
    int searchByBroadcast (juce::String& takenAddress);

private:
    int tryStoredAddress (juce::String& usedAddress);
    static bool isProperPage (const juce::String& answer, const juce::String& notFoundMarker);
    /** How a caller's "find 404" line ends: the serial's names the probe result, the check's
        stands alone. */
    enum class NotFoundLine
    {
        withProbe,
        alone
    };

    void logImproperPage (const juce::String& caller, const juce::String& text, const juce::String& notFoundMarker,
                          NotFoundLine notFoundLine, int line) const;
    void appendSerialIfNew (const juce::String& serial) const;
    void writeLogLine (int code, const juce::String& message, int line) const;
    [[nodiscard]] juce::String storedText (const juce::Identifier& id) const;

    std::atomic<bool> unitChoiceLeftToOwner { false };
    TcpIp* const client;
    Broadcast* const broadcast;
    juce::ValueTree& deviceTree;
    juce::ValueTree nameArray;
    juce::CriticalSection infoRequestLock;
    DeviceTreeMirror treeMirror;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceFinder)
};
} // namespace QAW
