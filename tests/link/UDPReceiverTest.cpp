#include <gtest/gtest.h>

#include "link/DeviceTreeIdentifiers.h"
#include "link/UDPReceiver.h"
#include "support/MessagePump.h"
#include "support/ParameterStateHost.h"
#include "support/SimulatedUnit.h"
#include "support/UdpProbes.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace ids = QAW::DeviceTreeIds;
using TestSupport::pumpFor;
using TestSupport::pumpUntil;
using namespace std::chrono_literals;

namespace
{
/** Everything the receiver's watchers would hear, and for each change of UDP_CONNECTED the
    reason that stood in the tree at that moment. */
class TreeRecorder final : private juce::ValueTree::Listener
{
public:
    explicit TreeRecorder (juce::ValueTree& treeToWatch) : tree (treeToWatch) { tree.addListener (this); }
    ~TreeRecorder() override { tree.removeListener (this); }

    void clear()
    {
        statusChanges.clear();
        knobs.clear();
        comps.clear();
    }

    std::vector<std::string> statusChanges; // "connected: <reason>" or "lost: <reason>"
    std::vector<juce::String> knobs;
    std::vector<juce::String> comps;

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
    {
        if (property == ids::UDP_CONNECTED)
            statusChanges.push_back ((changed[ids::UDP_CONNECTED] ? "connected: " : "lost: ")
                                     + changed[ids::UDP_CONNECTION_REASON].toString().toStdString());
        else if (property == ids::UDP_JSON_DATA_KNOBS)
            knobs.push_back (changed[property].toString());
        else if (property == ids::UDP_JSON_DATA_COMP)
            comps.push_back (changed[property].toString());
    }

    juce::ValueTree& tree;
};

/** A datagram in the unit's layout whose two halves are recognisably the n-th ones. */
std::string numberedDatagram (int n)
{
    return "{\"knobs\": [[" + std::to_string (n) + ",0,0,0,0]], \"comp\": " + std::to_string (n) + "}";
}

std::string repeated (const std::string& piece, int times)
{
    std::string out;

    for (int i = 0; i < times; ++i)
        out += piece;

    return out;
}

juce::String utf8 (const std::string& bytes) { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); }

juce::String numberedKnobs (int n) { return "{\"knobs\": [[" + juce::String (n) + ",0,0,0,0]]}"; }
juce::String numberedComp (int n) { return "{\"comp\": " + juce::String (n) + "}"; }

/** Counts the datagrams of a port; subscribed after a receiver, it hears each one only after
    the receiver has. */
struct DatagramCounter final : QAW::UdpStreamHub::Listener
{
    void onDatagram (const juce::String&, const juce::String&) override { ++count; }
    void onPoll() override {}

    std::atomic<int> count { 0 };
};

/** Returns once everything posted to the message thread before the call has run. */
void flushMessageQueue()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    ASSERT_TRUE (pumpUntil ([&] { return *done; }));
}
/** One receiver on a parameter state, and the simulated unit at 127.0.0.1 that sends to it. */
struct ReceiverRig
{
    ReceiverRig() { receiver = std::make_unique<QAW::UDPReceiver> (host.parameterState); }

    juce::ValueTree& tree() { return host.tree(); }

    void listenTo (const juce::String& ip, int port)
    {
        tree().setProperty (ids::DEVICE_IP, ip, nullptr);
        tree().setProperty (ids::DEVICE_PORT, port, nullptr);
    }

    bool send (const std::string& bytes, int port, const std::string& from = {}, int copies = 1)
    {
        unit->setStreamDestination ("127.0.0.1", port);
        return unit->sendRawDatagram (bytes, copies, from);
    }

    /** Sends and waits until the receiver has taken the datagram and its hand-over, if any,
        has reached the tree, so that a later datagram cannot replace it on the way. */
    bool sendAndSettle (const std::string& bytes, int port, const std::string& from = {}, int copies = 1)
    {
        auto hub = QAW::UdpStreamHub::get();
        DatagramCounter counter; // subscribed after the receiver, so it hears each datagram later
        hub->subscribe (port, &counter);
        const auto arrived = send (bytes, port, from, copies) && pumpUntil ([&] { return counter.count == copies; });
        flushMessageQueue();
        hub->unsubscribe (port, &counter);
        return arrived;
    }

    /** Sends datagram n and waits for its knobs to reach the tree: everything sent before it
        has been dealt with by then, since one thread reads the port in order. */
    bool sendMarker (int n, int port, const std::string& from = {})
    {
        return send (numberedDatagram (n), port, from)
            && pumpUntil ([&] { return ! recorder.knobs.empty() && recorder.knobs.back() == numberedKnobs (n); });
    }

    /** Points the receiver at the unit on port and waits for its stream to count as connected. */
    bool connect (int port, int n = 0)
    {
        listenTo ("127.0.0.1", port);
        return pumpUntil ([&] { return TestSupport::isUdpPortBound (port); })
            && sendMarker (n, port)
            && pumpUntil ([&] { return (bool) tree()[ids::UDP_CONNECTED]; });
    }

    TestSupport::ParameterStateHost host;
    TreeRecorder recorder { host.tree() };
    std::unique_ptr<sim::Unit> unit = TestSupport::startLoopbackUnit();
    std::unique_ptr<QAW::UDPReceiver> receiver;
};

} // namespace

TEST (UDPReceiver, TheUnitsStreamConnectsItAndFillsTheTree)
{
    constexpr int port = 48001;
    ReceiverRig rig;

    const auto manualOverride = rig.tree()[ids::MANUAL_OVERRIDE];
    EXPECT_TRUE (manualOverride.isBool());
    EXPECT_FALSE ((bool) manualOverride);

    rig.unit->setKnob (1, 127.0);
    rig.unit->setComp (3);
    rig.unit->setStreamInterval (20ms);
    rig.unit->setStreamDestination ("127.0.0.1", port);
    rig.unit->resumeStream();
    rig.listenTo ("127.0.0.1", port);

    ASSERT_TRUE (pumpUntil ([&] { return (bool) rig.tree()[ids::UDP_CONNECTED]; }));
    ASSERT_TRUE (pumpUntil ([&] { return rig.tree()[ids::UDP_JSON_DATA_COMP].toString().isNotEmpty(); }));
    rig.unit->pauseStream();

    // The reason is in place when UDP_CONNECTED changes.
    EXPECT_EQ (rig.recorder.statusChanges, std::vector<std::string> { "connected: Receiving data" });
    EXPECT_TRUE (rig.tree()[ids::UDP_CONNECTED].isBool());

    // Both halves of the unit's own layout are JSON objects of their own.
    const auto knobs = juce::JSON::parse (rig.tree()[ids::UDP_JSON_DATA_KNOBS].toString());
    ASSERT_TRUE (knobs["knobs"].isArray());
    EXPECT_EQ (knobs["knobs"].size(), 8);
    EXPECT_EQ ((double) knobs["knobs"][1][0], 127.0);

    const auto comp = juce::JSON::parse (rig.tree()[ids::UDP_JSON_DATA_COMP].toString());
    EXPECT_EQ ((int) comp["comp"], 3);
}

TEST (UDPReceiver, OnlyTheUnitsOwnAddressIsHeard)
{
    constexpr int port = 48011;
    ReceiverRig rig;
    rig.listenTo ("127.0.0.1", port);
    ASSERT_TRUE (pumpUntil ([&] { return TestSupport::isUdpPortBound (port); }));

    // Another sender alone neither connects the stream nor writes anything.
    auto hub = QAW::UdpStreamHub::get();
    DatagramCounter counter;
    hub->subscribe (port, &counter);
    ASSERT_TRUE (rig.send (numberedDatagram (1), port, "127.0.0.2", 3));
    ASSERT_TRUE (pumpUntil ([&] { return counter.count == 3; }));
    flushMessageQueue();
    hub->unsubscribe (port, &counter);

    EXPECT_FALSE (rig.tree().hasProperty (ids::UDP_CONNECTED));
    EXPECT_TRUE (rig.recorder.knobs.empty());

    struct Case
    {
        const char* name;
        const char* deviceIp;
        const char* sender;
        bool accepted;
    };

    // The address changes on the same port without a new subscription: the check follows it.
    const Case cases[] = {
        { "the unit itself", "127.0.0.1", "127.0.0.1", true },
        { "another local address", "127.0.0.1", "127.0.0.2", false },
        { "the unit's new address", "127.0.0.2", "127.0.0.2", true },
        { "the unit's old address", "127.0.0.2", "127.0.0.1", false },
    };

    int n = 100;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.tree().setProperty (ids::DEVICE_IP, c.deviceIp, nullptr);
        rig.recorder.clear();

        const auto probe = ++n;
        ASSERT_TRUE (rig.sendAndSettle (numberedDatagram (probe), port, c.sender));
        ASSERT_TRUE (rig.sendMarker (++n, port, c.deviceIp));

        const auto heard = std::find (rig.recorder.knobs.begin(), rig.recorder.knobs.end(), numberedKnobs (probe))
                           != rig.recorder.knobs.end();
        EXPECT_EQ (heard, c.accepted);
    }

    EXPECT_EQ (rig.tree()[ids::UDP_CONNECTION_REASON].toString(), "Receiving data");
}

TEST (UDPReceiver, SilenceBeforeTheFirstDatagramIsNoLossAndEachLaterSilenceEndsTheStreamOnce)
{
    constexpr int port = 48021;
    ReceiverRig rig;
    rig.listenTo ("127.0.0.1", port);
    ASSERT_TRUE (pumpUntil ([&] { return TestSupport::isUdpPortBound (port); }));

    // A unit not heard yet has no stream to lose, however long it stays silent.
    pumpFor ((int) QAW::UDPReceiver::heartbeatTimeoutMs + 4 * QAW::UdpStreamHub::pollIntervalMs);
    EXPECT_TRUE (rig.recorder.statusChanges.empty());
    EXPECT_FALSE (rig.tree().hasProperty (ids::UDP_CONNECTED));

    // Taken before the datagram leaves, so no later than the receiver notes its arrival: however
    // late this thread hears of either, the loss comes a whole heartbeat after this moment.
    const auto beforeTheLastDatagram = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (rig.sendMarker (1, port));
    ASSERT_TRUE (pumpUntil ([&] { return rig.recorder.statusChanges.size() == 2; }, 2 * (int) QAW::UDPReceiver::heartbeatTimeoutMs));

    // Three seconds of silence, not one.
    EXPECT_GE (juce::Time::getMillisecondCounter() - beforeTheLastDatagram, QAW::UDPReceiver::heartbeatTimeoutMs);

    // Further silent ticks report nothing more; the next datagram brings the stream back.
    pumpFor (4 * QAW::UdpStreamHub::pollIntervalMs);
    ASSERT_TRUE (rig.sendMarker (2, port));
    ASSERT_TRUE (pumpUntil ([&] { return rig.recorder.statusChanges.size() == 3; }));

    EXPECT_EQ (rig.recorder.statusChanges, (std::vector<std::string> { "connected: Receiving data", "lost: Heartbeat timeout",
                                                                       "connected: Receiving data" }));
}

TEST (UDPReceiver, APortChangeMovesTheSubscriptionWithoutAStatusChange)
{
    constexpr int firstPort = 48031;
    constexpr int secondPort = 48032;
    ReceiverRig rig;
    ASSERT_TRUE (rig.connect (firstPort));

    rig.tree().setProperty (ids::DEVICE_PORT, secondPort, nullptr);

    EXPECT_TRUE (TestSupport::ExclusiveUdpPort (firstPort).isBound());
    ASSERT_TRUE (pumpUntil ([&] { return TestSupport::isUdpPortBound (secondPort); }));
    ASSERT_TRUE (rig.sendMarker (7, secondPort));
    pumpFor (2 * QAW::UdpStreamHub::pollIntervalMs);

    EXPECT_EQ (rig.recorder.statusChanges, std::vector<std::string> { "connected: Receiving data" });
}

TEST (UDPReceiver, WithoutAnAddressOrAUsablePortTheReceiverStops)
{
    constexpr int port = 48041;
    ReceiverRig rig;

    struct Case
    {
        const char* name;
        juce::Identifier property;
        juce::var value;
    };

    const Case cases[] = {
        { "address cleared", ids::DEVICE_IP, "" },
        { "no port", ids::DEVICE_PORT, 0 },
        { "the port query failed", ids::DEVICE_PORT, -1 },
        { "a port beyond 65535", ids::DEVICE_PORT, 70000 },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (rig.connect (port, ++n));
        rig.recorder.clear();

        rig.tree().setProperty (c.property, c.value, nullptr);

        EXPECT_TRUE (TestSupport::ExclusiveUdpPort (port).isBound());
        ASSERT_TRUE (pumpUntil ([&] { return ! rig.recorder.statusChanges.empty(); }));
        EXPECT_EQ (rig.recorder.statusChanges, std::vector<std::string> { "lost: Receiver stopped" });
    }
}

TEST (UDPReceiver, EachDatagramIsSplitIntoItsKnobsAndItsComp)
{
    constexpr int port = 48051;
    ReceiverRig rig;
    ASSERT_TRUE (rig.connect (port));

    struct Case
    {
        const char* name;
        std::string datagram;
        int copies;
        std::vector<juce::String> knobs; // as the tree's listeners hear them
        std::vector<juce::String> comps;
    };

    const Case cases[] = {
        { "the unit's layout", "{\"knobs\": [[1,0,0,0,0],[2,0,0,0,1]], \"comp\": 3}", 1,
          { "{\"knobs\": [[1,0,0,0,0],[2,0,0,0,1]]}" }, { "{\"comp\": 3}" } },
        { "the same datagram twice is heard once", "{\"knobs\": [[4,0,0,0,0]], \"comp\": 4}", 2,
          { "{\"knobs\": [[4,0,0,0,0]]}" }, { "{\"comp\": 4}" } },
        { "split at the first \"]],\"", "{\"knobs\": [[5]], \"comp\": [[6]], \"x\": 7}", 1,
          { "{\"knobs\": [[5]]}" }, { "{\"comp\": [[6]], \"x\": 7}" } },
        { "no space after the comma costs the quote", "{\"knobs\": [[8]],\"comp\": 9}", 1,
          { "{\"knobs\": [[8]]}" }, { "{comp\": 9}" } },
        { "nothing after the comma", "[[10]],", 1, { "[[10]]}" }, { "{" } },
        { "text that is no JSON is stored as it is", "no json ]], at all", 1, { "no json ]]}" }, { "{at all" } },
        { "without \"]],\" nothing is written", "{\"knobs\": [[11]] \"comp\": 11}", 1, {}, {} },
        { "UTF-8 is read as UTF-8", "{\"knobs\": [[12]], \"comp\": \"\xc3\xa9\"}", 1,
          { "{\"knobs\": [[12]]}" }, { utf8 ("{\"comp\": \"\xc3\xa9\"}") } },
        // The framework's UTF-8 check lets characters spelt with more bytes than they need
        // through, and cutting such text writes past the end of the piece cut.
        { "characters spelt long before the split are taken byte by byte",
          "{\"knobs\": [[13" + repeated ("\xe0\x89\x95", 40) + "]], \"comp\": \"\xc1\xb2\"}", 1,
          { utf8 ("{\"knobs\": [[13" + repeated ("\xc3\xa0\xc2\x89\xc2\x95", 40) + "]]}") },
          { utf8 ("{\"comp\": \"\xc3\x81\xc2\xb2\"}") } },
    };

    int marker = 1000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.recorder.clear();

        ASSERT_TRUE (rig.sendAndSettle (c.datagram, port, {}, c.copies));
        ASSERT_TRUE (rig.sendMarker (++marker, port));

        auto expectedKnobs = c.knobs;
        auto expectedComps = c.comps;
        expectedKnobs.push_back (numberedKnobs (marker));
        expectedComps.push_back (numberedComp (marker));
        EXPECT_EQ (rig.recorder.knobs, expectedKnobs);
        EXPECT_EQ (rig.recorder.comps, expectedComps);
    }
}

TEST (UDPReceiver, ARedirectedTreeIsFollowedOnTheSameSubscription)
{
    constexpr int port = 48061;
    ReceiverRig rig;
    ASSERT_TRUE (rig.connect (port, 1));
    const auto oldTree = rig.tree();

    juce::ValueTree replacement ("OVL");
    replacement.setProperty (ids::DEVICE_IP, "127.0.0.2", nullptr);
    replacement.setProperty (ids::DEVICE_PORT, port, nullptr);
    rig.host.parameterState.replaceState (replacement);
    rig.recorder.clear();

    ASSERT_TRUE (rig.send (numberedDatagram (2), port, "127.0.0.1"));
    ASSERT_TRUE (rig.sendMarker (3, port, "127.0.0.2"));

    EXPECT_EQ (rig.recorder.knobs, std::vector<juce::String> { numberedKnobs (3) });
    EXPECT_EQ (rig.tree()[ids::UDP_JSON_DATA_KNOBS].toString(), numberedKnobs (3));
    EXPECT_EQ (oldTree[ids::UDP_JSON_DATA_KNOBS].toString(), numberedKnobs (1));
}

TEST (UDPReceiver, WorkQueuedForADeletedReceiverDoesNothing)
{
    constexpr int port = 48071;
    ReceiverRig rig;
    rig.listenTo ("127.0.0.1", port);
    ASSERT_TRUE (pumpUntil ([&] { return TestSupport::isUdpPortBound (port); }));

    auto hub = QAW::UdpStreamHub::get();
    DatagramCounter counter;
    hub->subscribe (port, &counter);

    // Without running the message loop, so that everything the receiver posts stays queued.
    constexpr int datagrams = 5;

    for (int n = 1; n <= datagrams; ++n)
        ASSERT_TRUE (rig.send (numberedDatagram (n), port));

    const auto deadline = std::chrono::steady_clock::now() + 5s;

    while (counter.count < datagrams && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (1ms);

    ASSERT_EQ (counter.count, datagrams);

    rig.receiver.reset();
    pumpFor (50);

    EXPECT_TRUE (rig.recorder.statusChanges.empty());
    EXPECT_TRUE (rig.recorder.knobs.empty());
    EXPECT_FALSE (rig.tree().hasProperty (ids::UDP_CONNECTED));

    hub->unsubscribe (port, &counter);
}

TEST (UDPReceiver, AFloodReachesTheTreeAsItsNewestDatagramOnly)
{
    constexpr int port = 48081;
    ReceiverRig rig;
    ASSERT_TRUE (rig.connect (port));

    /** Subscribed after the receiver: whatever it heard last, the receiver heard before. */
    struct LastText final : QAW::UdpStreamHub::Listener
    {
        void onDatagram (const juce::String&, const juce::String& text) override
        {
            const juce::ScopedLock sl (lock);
            last = text;
        }

        void onPoll() override {}

        juce::String get() const
        {
            const juce::ScopedLock sl (lock);
            return last;
        }

        juce::CriticalSection lock;
        juce::String last;
    };

    auto hub = QAW::UdpStreamHub::get();
    LastText lastHeard;
    hub->subscribe (port, &lastHeard);
    rig.recorder.clear();

    // The message thread is busy elsewhere (its loop does not run) while the datagrams come.
    // Some may overflow the socket on a loaded machine; the last one is repeated until heard.
    constexpr int datagrams = 200;

    for (int n = 1; n <= datagrams; ++n)
        ASSERT_TRUE (rig.send (numberedDatagram (n), port));

    const auto newest = juce::String (numberedDatagram (datagrams + 1));
    const auto deadline = std::chrono::steady_clock::now() + 5s;

    while (lastHeard.get() != newest && std::chrono::steady_clock::now() < deadline)
    {
        ASSERT_TRUE (rig.send (newest.toStdString(), port));
        std::this_thread::sleep_for (10ms);
    }

    ASSERT_EQ (lastHeard.get(), newest);
    hub->unsubscribe (port, &lastHeard);
    flushMessageQueue();

    EXPECT_EQ (rig.recorder.knobs, std::vector<juce::String> { numberedKnobs (datagrams + 1) });
    EXPECT_EQ (rig.recorder.comps, std::vector<juce::String> { numberedComp (datagrams + 1) });
}
