#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace QAW
{
/** The small HTTP/1.1 client for the unit's own web server, and a TCP reachability probe.

    One GET per call, each on its own connection; the whole raw answer (status line, headers,
    body) comes back as text and callers judge it by searching that text. The client follows the
    device tree's DEVICE_IP and remembers the address it was last pointed at.

    Threads: requests and probes block their caller and may run on any thread at the same time;
    they share no socket. The tree listener runs where the tree changes (the message thread).
    Owned by the processor.
*/
class TcpIp final : public juce::ValueTree::Listener
{
public:
    /** Results of httpGetStatus. */
    enum HttpGetStatus
    {
        answerRead = 1,
        nothingToAsk = -3,   ///< no page or no address: nothing was sent
        noConnection = -6,   ///< no connection within the connect time-out (or a bad address)
        sendFailed = -7
    };

    /** Results of probeConnection. */
    enum ProbeResult
    {
        reachable = 1,
        unreachable = 0,
        socketTrouble = -1,
        blockingModeTrouble = -2 ///< kept for callers; never produced by this implementation
    };

    /** One request's own answer, so that concurrent callers never read each other's. */
    struct Answer
    {
        int status = noConnection;
        juce::String text;
    };

    static constexpr int connectTimeoutMs = 2000;
    static constexpr int silenceTimeoutMs = 2000;
    static constexpr int probeTimeoutMs = 5000;

    /** How many attempts decide that a unit has gone away. */
    static constexpr int reachabilityAttempts = 3;

    /** The unit's pages are a few kilobytes at most; these limits only stop a peer that keeps
        sending forever from holding the caller. */
    struct AnswerLimits
    {
        int maxBytes = 256 * 1024;
        int maxMs = 15000;
    };

    TcpIp (juce::String deviceName, juce::ValueTree& deviceTree);
    ~TcpIp() override;

    /** The answer text, or "Error" when there was no page, no address, no connection or no send. */
    juce::String httpGet (juce::String page, juce::String ip);

    /** The same request; the answer goes to lastResponse only. */
    int httpGetStatus (juce::String page, juce::String ip);

    /** The same request, handing back its own answer together with the status. */
    Answer fetch (const juce::String& page, const juce::String& ip);

    /** Any thread: an answer's raw bytes as the text that callers search. UTF-16 when it begins
        with that byte-order mark; otherwise UTF-8 after an optional byte-order mark, with bytes
        that are not canonical UTF-8 taken one character per byte (textOfUntrustedBytes). */
    static juce::String answerText (const void* bytes, size_t size);

    /** The one reachability test: up to attempts TCP connection attempts to ip on the HTTP
        port, each up to 5 s, ending at the first that connects. Any thread; gives up at once
        when the client is cancelled. reachable, unreachable (also for a text that is no
        address), or socketTrouble when no socket could be made. */
    ProbeResult testReachability (const juce::String& ip, int attempts = 1);

    /** One attempt of the test to the address the client is pointed at. */
    int probeConnection() { return testReachability (getDeviceAddress()); }

    /** Points the client at ip and publishes it as SLAVE_CONNECTED_IP. */
    void setDeviceAddress (juce::String ip);

    void setLastResponse (juce::String text);

    [[nodiscard]] juce::String getLastResponse() const;
    [[nodiscard]] juce::String getDeviceAddress() const;
    [[nodiscard]] int getHttpPort() const noexcept { return httpPort; }

    /** Any thread: applies to requests that start afterwards. */
    void setAnswerLimits (AnswerLimits newLimits) noexcept
    {
        maxAnswerBytes.store (newLimits.maxBytes);
        maxAnswerMs.store (newLimits.maxMs);
    }

    /** Makes every running and later wait give up at once; used while the owner shuts down. */
    void cancelPendingWork() noexcept { cancelled.store (true); }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    [[nodiscard]] bool isCancelled() const noexcept { return cancelled.load(); }
    void logNoPage (int line);

    juce::CriticalSection lock;
    juce::ValueTree& deviceTree;
    juce::Value deviceIpValue;
    juce::String lastResponse;
    juce::String deviceAddress;
    juce::String deviceNameForLog; // copied on the message thread: workers never read the tree
    const int httpPort;
    std::atomic<int> maxAnswerBytes { AnswerLimits().maxBytes };
    std::atomic<int> maxAnswerMs { AnswerLimits().maxMs };
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TcpIp)
};
} // namespace QAW
