/*
 * Sends one HTTP/1.1 GET per call over a fresh TCP connection to the unit's web server and returns
 * the whole raw answer as text. It also probes whether an address accepts TCP on the HTTP port.
 * fetch is the only request path: httpGet and httpGetStatus reduce its Answer, and each answer
 * read is also stored as lastResponse. The address, lastResponse and the log name share one lock,
 * because requests may run on several threads while the tree listener updates them. The cancel
 * flag is checked by every connect and wait in fetch and testReachability.
 */
#include "qaw_tcp_ip/TcpIp.h"

#include "link/DeviceTreeIdentifiers.h"
#include "link/DeviceTreePublisher.h"
#include "link/LogWriter.h"
#include "platform/TcpStream.h"
#include "untrusted/UntrustedText.h"

#include <limits>

namespace QAW
{
namespace ids = DeviceTreeIds;

namespace
{
constexpr int readChunkBytes = 4096;
constexpr int initialBufferBytes = 256;

// Connection: close asks the unit to close after answering, which is what normally ends the read
// loop in fetch.
juce::String buildRequest (const juce::String& page, const juce::String& ip)
{
    return "GET " + page + " HTTP/1.1\r\nHost: " + ip + "\r\nConnection: close\r\n\r\n";
}
} // namespace

// The HTTP port is read once here, 80 when the tree has none, and does not follow later tree
// changes.
TcpIp::TcpIp (juce::String, juce::ValueTree& tree)
    : deviceTree (tree),
      httpPort ((int) tree.getProperty (ids::HTTP_PORT, 80))
{
    deviceIpValue.referTo (deviceTree.getPropertyAsValue (ids::DEVICE_IP, nullptr));
    deviceAddress = deviceIpValue.toString();
    deviceNameForLog = deviceTree.getProperty (ids::DEVICE_NAME).toString();
    deviceTree.addListener (this);
}

TcpIp::~TcpIp()
{
    // Cancelling first tells any request or probe still running on another thread to give up.
    cancelPendingWork();
    deviceTree.removeListener (this);
}

//==============================================================================
TcpIp::Answer TcpIp::fetch (const juce::String& page, const juce::String& ip)
{
    // An empty page is logged with code 202 and an empty address is not logged; both return
    // nothingToAsk without opening a socket.
    if (page.isEmpty())
    {
        logNoPage (__LINE__);
        return { nothingToAsk, {} };
    }

    if (ip.isEmpty())
        return { nothingToAsk, {} };

    const auto cancel = [this] { return isCancelled(); };
    // Text that does not parse as an IPv4 address reports noConnection, the same as a failed
    // connect.
    const auto address = platform::Ipv4Address::parse (ip);

    if (! address)
        return { noConnection, {} };

    platform::TcpStream stream;

    if (stream.connect (*address, httpPort, connectTimeoutMs, cancel) != platform::TcpStream::ConnectResult::connected)
        return { noConnection, {} };

    const auto request = buildRequest (page, ip);
    const platform::Deadline sendDeadline (connectTimeoutMs);

    if (! stream.sendAll (request.toRawUTF8(), request.getNumBytesAsUTF8(), sendDeadline, cancel))
        return { sendFailed, {} };

    // Read until the unit closes the connection or stays silent; whatever came by then is the
    // answer. The caps only matter for a peer that never stops.
    juce::MemoryOutputStream received (initialBufferBytes);
    size_t size = 0;
    char chunk[readChunkBytes];
    // Limits are read once per request, so setAnswerLimits affects only later requests. A byte cap
    // below 1 becomes 1 and a negative time cap becomes 0.
    const auto maxBytes = (size_t) juce::jmax (1, maxAnswerBytes.load());
    const platform::Deadline answerDeadline ((std::uint64_t) juce::jmax (0, maxAnswerMs.load()));

    while (size < maxBytes && ! answerDeadline.hasPassed())
    {
        // Each wait is the 2 s silence limit, cut to the time left under the overall cap but never
        // below 1 ms. With 15000 ms allowed and 14000 gone, the wait is 1000 ms.
        const auto wait = juce::jmin (silenceTimeoutMs, juce::jmax (1, answerDeadline.remainingMs()));

        // Silence, cancellation or an error ends the read, and what arrived so far is still the
        // answer.
        if (stream.waitReadable (wait, cancel) != platform::TcpStream::WaitResult::ready)
            break;

        // No read passes the byte cap. With the default 262144 bytes and 260000 already read, at
        // most 2144 more are taken.
        const auto count = stream.readAvailable (chunk, juce::jmin ((size_t) readChunkBytes, maxBytes - size));

        if (count == platform::TcpStream::nothingYet)
            continue;

        // A count of zero or below means the unit closed the connection or the read failed.
        if (count <= 0)
            break;

        received.write (chunk, (size_t) count);
        size += (size_t) count;
    }

    stream.close();

    // Any request that got this far reports answerRead, even when no byte arrived and the text is
    // empty.
    auto text = answerText (received.getData(), received.getDataSize());
    setLastResponse (text);
    return { answerRead, std::move (text) };
}

juce::String TcpIp::answerText (const void* bytes, size_t size)
{
    // The size is capped at the largest int because createStringFromData takes an int length.
    const auto limitedSize = juce::jmin (size, (size_t) std::numeric_limits<int>::max());

    if (limitedSize >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                             || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return juce::String::createStringFromData (bytes, (int) limitedSize);

    // The framework's reader would take the rest as UTF-8 however it is spelt (and, when a
    // UTF-8 byte-order mark is all the peer sent, read the byte behind it).
    auto* text = static_cast<const char*> (bytes);

    // A UTF-8 byte-order mark is skipped here. With exactly 3 bytes the text is empty instead of
    // reading past the mark.
    if (limitedSize >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
        return textOfUntrustedBytes (text + 3, limitedSize - 3);

    return textOfUntrustedBytes (text, limitedSize);
}

juce::String TcpIp::httpGet (juce::String page, juce::String ip)
{
    auto answer = fetch (page, ip);
    // Every status other than answerRead becomes "Error", so the caller cannot tell which step
    // failed.
    return answer.status == answerRead ? answer.text : juce::String ("Error");
}

int TcpIp::httpGetStatus (juce::String page, juce::String ip)
{
    return fetch (page, ip).status;
}

TcpIp::ProbeResult TcpIp::testReachability (const juce::String& ip, int attempts)
{
    const auto address = platform::Ipv4Address::parse (ip);

    if (! address)
        return unreachable;

    auto result = unreachable;

    // Cancellation is checked before each attempt. With attempts at 0, or an already cancelled
    // client, the result is unreachable.
    for (int attempt = 0; attempt < attempts && ! isCancelled(); ++attempt)
    {
        platform::TcpStream stream;

        switch (stream.connect (*address, httpPort, probeTimeoutMs, [this] { return isCancelled(); }))
        {
            // The first connect ends the test. Otherwise the last attempt's failure decides, so
            // socketFailed followed by a timeout reports unreachable.
            case platform::TcpStream::ConnectResult::connected:    return reachable;
            case platform::TcpStream::ConnectResult::socketFailed: result = socketTrouble; break;
            case platform::TcpStream::ConnectResult::refused:
            case platform::TcpStream::ConnectResult::timedOut:     result = unreachable; break;
        }
    }

    return result;
}

//==============================================================================
void TcpIp::setDeviceAddress (juce::String ip)
{
    {
        // The lock covers only the field; publishing to the tree happens after it is released.
        const juce::ScopedLock sl (lock);
        deviceAddress = ip;
    }

    DeviceTreePublisher::publishProperty (deviceTree, ids::SLAVE_CONNECTED_IP, ip);
}

void TcpIp::setLastResponse (juce::String text)
{
    const juce::ScopedLock sl (lock);
    lastResponse = std::move (text);
}

juce::String TcpIp::getLastResponse() const
{
    const juce::ScopedLock sl (lock);
    return lastResponse;
}

juce::String TcpIp::getDeviceAddress() const
{
    const juce::ScopedLock sl (lock);
    return deviceAddress;
}

void TcpIp::logNoPage (int line)
{
    juce::String subFolder;

    {
        const juce::ScopedLock sl (lock);
        // The name is copied under the lock, so the log write runs without holding it.
        subFolder = deviceNameForLog;
    }

    writeLog (202, "No webpage specified", __FILE__, line, subFolder.toStdString());
}

//==============================================================================
void TcpIp::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == ids::DEVICE_IP)
    {
        // The address comes from deviceIpValue, the root's DEVICE_IP, whichever tree in the
        // hierarchy reported the change.
        setDeviceAddress (deviceIpValue.toString());
    }
    else if (property == ids::DEVICE_NAME && tree == deviceTree)
    {
        const juce::ScopedLock sl (lock);
        deviceNameForLog = tree.getProperty (ids::DEVICE_NAME).toString();
    }
}

void TcpIp::valueTreeRedirected (juce::ValueTree&)
{
    // A redirect replaces the tree's data, so the Value is bound again to the new DEVICE_IP and
    // the log name is read again.
    deviceIpValue.referTo (deviceTree.getPropertyAsValue (ids::DEVICE_IP, nullptr));

    const juce::ScopedLock sl (lock);
    deviceNameForLog = deviceTree.getProperty (ids::DEVICE_NAME).toString();
}
} // namespace QAW
