/*
 * Tests unit discovery: how a reply's text yields a serial, which replies fill the found list and
 * the tree's published list, count and flags, and how a sweep behaves when stopped, flooded, held
 * by noise or left with only loopback. Small helpers read and write the tree's list child. A
 * watcher hears probes on the discovery port beside the simulated units. The fixture builds a
 * two-unit veth network and a Broadcast writing into its tree, and tears them down in reverse
 * order.
 */
#include <gtest/gtest.h>

#include "link/DeviceTreeIdentifiers.h"
#include "link/DiscoveryTestSupport.h"
#include "platform/UdpSocket.h"
#include "qaw_broadcast/Broadcast.h"
#include "support/PrivateNetwork.h"
#include "support/ScopedEnvironment.h"
#include "support/VethPair.h"

#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace ids = QAW::DeviceTreeIds;

// Found next to DeviceListEntry, so failure messages show the entries.
void PrintTo (const DeviceListEntry& entry, std::ostream* out)
{
    *out << entry.ip << "/" << entry.serial;
}
using namespace std::chrono_literals;
using DiscoveryTestSupport::runWhilePumping;
using DiscoveryTestSupport::settle;

namespace
{
// Seeded into the list before a sweep, at an address no unit here holds; while it is still there
// afterwards, the sweep did not rebuild the list.
const DeviceListEntry sentinel { "198.51.100.99", "sentinel00" };

DeviceList sorted (DeviceList list)
{
    std::sort (list.begin(), list.end(), [] (const auto& a, const auto& b) { return a.ip + a.serial < b.ip + b.serial; });
    return list;
}

// Reads whichever list child the tree holds at the time of the call; with no such child the loop
// runs over an invalid tree, which has no children, and the result is empty.
DeviceList publishedList (const juce::ValueTree& tree)
{
    DeviceList list;

    for (const auto& child : tree.getChildWithName (ids::DEVICE_IP_LIST))
        list.push_back ({ child.getProperty (ids::DEVICE_IP).toString(), child.getProperty (ids::SERIAL).toString() });

    return list;
}

// Clears the list child, then appends one child per entry in the given order, each carrying ip and
// serial properties.
void putList (juce::ValueTree& tree, const DeviceList& entries)
{
    auto list = tree.getChildWithName (ids::DEVICE_IP_LIST);
    list.removeAllChildren (nullptr);

    for (const auto& entry : entries)
    {
        juce::ValueTree child (ids::DEVICE_IP);
        child.setProperty (ids::DEVICE_IP, entry.ip, nullptr);
        child.setProperty (ids::SERIAL, entry.serial, nullptr);
        list.appendChild (child, nullptr);
    }
}

/** Hears every probe that reaches the units' discovery port, beside the simulated units. */
class ProbeWatcher
{
public:
    ProbeWatcher()
    {
        // SO_REUSEADDR lets it share the discovery port with the simulated units' sockets; the
        // chain stops at the first failure and leaves ready false, which the test asserts on.
        ready = socket.open() && socket.setOption (SOL_SOCKET, SO_REUSEADDR, 1)
             && socket.bind (0, QAW::Broadcast::unitDiscoveryPort);
    }

    /** The source ports of the probes heard since the last call. */
    std::vector<int> takeSourcePorts()
    {
        std::vector<int> ports;
        // Only the sender's port is kept, so the probe's bytes beyond 64 do not matter.
        char buffer[64];

        // Reads queued datagrams until receiveFrom gives a negative size, recording each sender
        // port, duplicates included.
        for (auto datagram = socket.receiveFrom (buffer, sizeof (buffer)); datagram.size >= 0;
             datagram = socket.receiveFrom (buffer, sizeof (buffer)))
            ports.push_back (datagram.senderPort);

        return ports;
    }

    bool ready = false;

private:
    platform::UdpSocket socket;
};

/** The computer holds 192.0.2.1 on one end of a veth pair; unit A (192.0.2.2) and unit B
    (192.0.2.3) sit on the other end. Every address of both ends counts as an interface of the
    computer, as all live in the test's namespace. */
class BroadcastSweep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SIMTEST_REQUIRE_PRIVATE_NETWORK();

        if (! simtest::haveIpTool())
            GTEST_SKIP() << "the 'ip' tool is needed to build veth pairs";

        ASSERT_TRUE (DiscoveryTestSupport::buildTwoUnitNetwork ("bca", "bcb", pair, unitA, unitB));
        tree.setProperty (ids::DEVICE_NAME, "OVL", nullptr);
        broadcast = std::make_unique<QAW::Broadcast> ("OVL", tree);
    }

    void TearDown() override
    {
        // Reverse order of building: the Broadcast goes before the units, and the units before the
        // veth pair that holds their addresses.
        broadcast.reset();
        unitA.reset();
        unitB.reset();
        pair.reset();
    }

    int sweep()
    {
        // Pumps the message loop while the sweep runs, then lets posted tree updates land; -99
        // stands for a sweep that produced no value, which no assertion here accepts.
        const auto result = runWhilePumping ([this] { return broadcast->broadcastToAllInterfaces(); });
        settle();
        return result.value_or (-99);
    }

    juce::ValueTree tree { "OVL" };
    std::unique_ptr<simtest::VethPair> pair;
    std::unique_ptr<sim::Unit> unitA, unitB;
    std::unique_ptr<QAW::Broadcast> broadcast;
};
} // namespace

TEST (Broadcast, ReadsTheSerialOnlyFromRepliesThatNameTheUnit)
{
    struct Case
    {
        const char* name;
        std::string reply;
        std::optional<juce::String> serial;
    };

    // Each case pairs raw reply bytes with the serial expected, or none where the reply must be
    // rejected; the name has to stand alone before the colon, so XOVL and OVL2 fail.
    const Case cases[] = {
        { "a unit's reply", "OVL: \"1111111111\"", "1111111111" },
        { "more after the serial", "OVL: \"1111111111\" fw 3.1.7", "1111111111" },
        { "name inside a longer word", "XOVL: \"1111111111\"", std::nullopt },
        { "name followed by a digit", "OVL2: \"1111111111\"", std::nullopt },
        { "no name", "DEV: \"1111111111\"", std::nullopt },
        // With no colon to start from, the ten characters read begin at the reply's third.
        { "no colon", "OVL 1111111111", juce::String ("L 11111111") },
        { "UTF-8 serial counts characters", "OVL: \"Ger\xc3\xa4t-0001\" fw", juce::String::fromUTF8 ("Ger\xc3\xa4t-0001") },
        { "bytes that are not UTF-8", "OVL: \"\xff\xfe" "12345678\xc3\"",
          juce::String::charToString (0xff) + juce::String::charToString (0xfe) + "12345678" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The length is passed in bytes, with no terminator relied on, so the bytes that are not
        // UTF-8 come back as characters of the same value, 0xff and 0xfe.
        const auto serial = QAW::Broadcast::readReply (c.reply.data(), (int) c.reply.size(), "OVL");
        // Presence is compared first, so a serial wrongly found or wrongly missing fails without
        // dereferencing an empty optional.
        EXPECT_EQ (serial.has_value(), c.serial.has_value());

        if (serial && c.serial)
        {
            EXPECT_EQ (*serial, *c.serial);
        }
    }
}

TEST_F (BroadcastSweep, ListsEachUnitThatAnswersOnceAndIgnoresOtherReplies)
{
    using Arrange = std::function<void (sim::Unit& a, sim::Unit& b)>;
    const Arrange onlyA = [] (sim::Unit&, sim::Unit& b) { b.setDiscoveryMode (sim::DiscoveryMode::Silent); };
    const DeviceListEntry a { "192.0.2.2", "1111111111" }, b { "192.0.2.3", "2222222222" };

    struct Case
    {
        const char* name;
        Arrange arrange;
        juce::String storedSerial;
        DeviceList expected;
        bool listPublished;  // some datagram came back, so the list is rebuilt (possibly empty)
    };

    // Which reply texts name a unit is the table above; here a sweep meets one that does not.
    const Case cases[] = {
        { "no unit answers", [] (sim::Unit& ua, sim::Unit& ub)
          {
              ua.setDiscoveryMode (sim::DiscoveryMode::Silent);
              ub.setDiscoveryMode (sim::DiscoveryMode::Silent);
          }, {}, {}, false },
        { "one unit", onlyA, {}, { a }, true },
        { "two units", [] (sim::Unit&, sim::Unit&) {}, {}, { a, b }, true },
        { "two units, a serial already stored", [] (sim::Unit&, sim::Unit&) {}, "2222222222", { a, b }, true },
        { "a unit answering twice", [] (sim::Unit& ua, sim::Unit& ub)
          {
              ua.setDiscoveryMode (sim::DiscoveryMode::AnswerTwice);
              ub.setDiscoveryMode (sim::DiscoveryMode::Silent);
          }, {}, { a }, true },
        { "only a reply that names another device", [] (sim::Unit& ua, sim::Unit& ub)
          {
              ua.setDiscoveryRawReply ("DEV: \"1111111111\"");
              ub.setDiscoveryMode (sim::DiscoveryMode::Silent);
          }, {}, {}, true },
    };

    ProbeWatcher watcher;
    ASSERT_TRUE (watcher.ready);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Every case starts from both units answering normally with no raw reply, so no case's
        // arrangement carries into the next.
        for (auto* unit : { unitA.get(), unitB.get() })
        {
            unit->setDiscoveryMode (sim::DiscoveryMode::Answer);
            unit->setDiscoveryRawReply (std::nullopt);
        }

        c.arrange (*unitA, *unitB);
        // An empty stored serial clears it; the broadcast flag is dropped and the list is seeded
        // with the sentinel, so every result below comes from this sweep alone.
        tree.setProperty (ids::SERIAL, c.storedSerial, nullptr);
        tree.removeProperty (ids::BROADCAST, nullptr);
        putList (tree, { sentinel });

        // Drains probes left over from earlier cases.
        watcher.takeSourcePorts();
        // The sweep returns 1 whenever it probed, even when no unit answered.
        ASSERT_EQ (sweep(), 1);

        // Every probe leaves from the fixed local port that units answer to.
        const auto sourcePorts = watcher.takeSourcePorts();
        EXPECT_FALSE (sourcePorts.empty());
        EXPECT_TRUE (std::all_of (sourcePorts.begin(), sourcePorts.end(), [] (int port) { return port == 4028; }));

        EXPECT_EQ (sorted (broadcast->getFoundDevices()), sorted (c.expected));
        // For example, "no unit answers" leaves the sentinel in place, while "only a reply that
        // names another device" publishes an empty list.
        EXPECT_EQ (sorted (publishedList (tree)), c.listPublished ? sorted (c.expected) : DeviceList { sentinel });
        // Whatever came back, the count equals the found units, the broadcast flag ends false and
        // no connection property is set.
        EXPECT_EQ (tree.getProperty (ids::DEVICE_COUNT), juce::var ((int) c.expected.size()));
        EXPECT_EQ (tree.getProperty (ids::BROADCAST), juce::var (false));
        EXPECT_FALSE (tree.hasProperty (ids::CONNECTION));

        // A unit found while no serial is stored offers its serial; a stored one stays.
        const auto serial = tree.getProperty (ids::SERIAL).toString();

        if (c.storedSerial.isEmpty() && ! c.expected.empty())
        {
            // Either found unit may be the one whose serial is offered, so the test accepts any
            // serial from the expected list.
            EXPECT_TRUE (std::any_of (c.expected.begin(), c.expected.end(), [&] (const auto& e) { return e.serial == serial; })) << serial;
        }
        else
        {
            EXPECT_EQ (serial, c.storedSerial);
        }
    }
}

TEST_F (BroadcastSweep, LaterSweepsPublishIntoTheListTheTreeHoldsNow)
{
    unitB->setDiscoveryMode (sim::DiscoveryMode::Silent);
    const DeviceList onlyA { { "192.0.2.2", "1111111111" } };

    // Another writer puts a list of its own in place of the first one.
    const auto first = tree.getChildWithName (ids::DEVICE_IP_LIST);
    // The detached list stays reachable through first, so the test can check afterwards that the
    // sweep never wrote into it.
    tree.removeChild (first, nullptr);
    juce::ValueTree replacement (ids::DEVICE_IP_LIST);
    tree.appendChild (replacement, nullptr);

    ASSERT_EQ (sweep(), 1);
    EXPECT_EQ (publishedList (tree), onlyA);
    // The sweep wrote into the child it found by name at sweep time, not into the list present
    // when the Broadcast was built.
    EXPECT_EQ (replacement.getNumChildren(), 1);
    EXPECT_EQ (first.getNumChildren(), 0);

    // Without any list the sweep appends one.
    tree.removeChild (replacement, nullptr);
    ASSERT_EQ (sweep(), 1);
    EXPECT_EQ (publishedList (tree), onlyA);
    // The new list is a fresh child; replacement, already detached, still holds its one entry from
    // the sweep before.
    EXPECT_EQ (replacement.getNumChildren(), 1);
}

TEST_F (BroadcastSweep, AStopEndsTheSweepAndNoFurtherInterfaceIsProbed)
{
    // Four more addresses on the computer's end: seven interfaces, each probe a silent second.
    constexpr int interfaces = 7;
    for (const auto* address : { "192.0.2.4/24", "192.0.2.5/24", "192.0.2.6/24", "192.0.2.7/24" })
        ASSERT_TRUE (pair->addAddress ("bca", address));

    unitA->setDiscoveryMode (sim::DiscoveryMode::Silent);
    unitB->setDiscoveryMode (sim::DiscoveryMode::Silent);
    unitA->clearObservations();
    TestSupport::ScopedUserFolders folders;

    // Runs the sweep on its own thread so the test can set stopRequested while a probe is in
    // progress; no message loop is pumped here.
    auto running = std::async (std::launch::async, [this] { return broadcast->broadcastToAllInterfaces(); });
    // The stop comes only once a first probe has reached A, so at least one interface was in
    // progress.
    ASSERT_TRUE (unitA->waitForProbes (1, 10s));

    broadcast->stopRequested = true;
    // A stopped sweep must end within a minute and still returns 1.
    ASSERT_EQ (running.wait_for (60s), std::future_status::ready);
    EXPECT_EQ (running.get(), 1);

    // Destroying the service waits for a probe still running; none of the rest may start.
    broadcast.reset();
    // Fewer probes than interfaces reached A, so the stop cut the sweep short.
    EXPECT_LT (unitA->discoveryProbeCount(), interfaces);
    // The scoped folders hold the log, whose last line must be the sweep's end line.
    EXPECT_TRUE (DiscoveryTestSupport::logText (folders.localData()).endsWith (
        "1:::Ended Broadcast To All Interfaces:::qaw_broadcast/Broadcast.cpp:::339:::\r\n"));
}

TEST (Broadcast, DatagramsThatNeverStopCannotHoldAProbe)
{
    SIMTEST_REQUIRE_PRIVATE_NETWORK();

    // Something keeps talking to the probe's port, never leaving the half second of silence
    // that ends a probe's replies.
    std::atomic<bool> chattering { true };
    // Sends to probeSourcePort on loopback every 50 ms, far less than the half second of silence,
    // until chattering turns false.
    std::thread chatter ([&chattering]
    {
        platform::UdpSocket socket;

        if (! socket.open())
            return;

        const auto loopback = *platform::Ipv4Address::parse ("127.0.0.1");

        while (chattering)
        {
            socket.sendTo ("noise", 5, loopback, QAW::Broadcast::probeSourcePort);
            std::this_thread::sleep_for (50ms);
        }
    });

    juce::ValueTree tree ("OVL");
    QAW::Broadcast broadcast ("OVL", tree);
    // Runs the probe on its own thread so the test can time it against the cap.
    auto probe = std::async (std::launch::async, [&broadcast] { return broadcast.probeInterface (0x7f000001); });

    // Capped, the probe ends a few seconds in; held by the noise, it would run until stopped.
    constexpr int longestCappedProbeMs = QAW::Broadcast::firstReplyWaitMs + QAW::Broadcast::maxReplyPhaseMs;
    const auto ended = TestSupport::pumpUntil ([&probe] { return probe.wait_for (0s) == std::future_status::ready; },
                                               10 * longestCappedProbeMs);
    // Set whether or not the probe ended, so a probe still held is released before the thread is
    // joined and the future read.
    broadcast.stopRequested = true;
    chattering = false;
    chatter.join();

    EXPECT_TRUE (ended) << "the noise held the probe";
    // The noise still counts as an answer to the probe, yet none of it names a unit, so nothing is
    // found.
    EXPECT_EQ (probe.get(), QAW::Broadcast::probeAnswered);
    EXPECT_TRUE (broadcast.getFoundDevices().empty());
}

TEST (Broadcast, FindsAUnitBehindEachOfTwoInterfacesWithDifferentMasks)
{
    SIMTEST_REQUIRE_PRIVATE_NETWORK();

    if (! simtest::haveIpTool())
        GTEST_SKIP() << "the 'ip' tool is needed to build veth pairs";

    simtest::VethPair wide ("bma", "bmb"), narrow ("bmc", "bmd");
    ASSERT_TRUE (wide.ready() && narrow.ready());
    // The /24 and /25 masks give the two interfaces different broadcast addresses, so the sweep
    // must reach each unit through its own interface's mask.
    ASSERT_TRUE (wide.addAddress ("bma", "192.0.2.1/24") && wide.addAddress ("bmb", "192.0.2.2/24")
                 && narrow.addAddress ("bmc", "198.51.100.1/25") && narrow.addAddress ("bmd", "198.51.100.2/25"));

    // A unit answers only probes sent to its own subnet's broadcast address.
    auto unitOnWide = DiscoveryTestSupport::startVethUnit ("192.0.2.2", "1111111111");
    auto unitOnNarrow = DiscoveryTestSupport::startVethUnit ("198.51.100.2", "3333333333");

    juce::ValueTree tree ("OVL");
    QAW::Broadcast broadcast ("OVL", tree);
    const auto result = runWhilePumping ([&] { return broadcast.broadcastToAllInterfaces(); });
    settle();

    ASSERT_EQ (result, 1);
    const DeviceList expected { { "192.0.2.2", "1111111111" }, { "198.51.100.2", "3333333333" } };
    EXPECT_EQ (sorted (broadcast.getFoundDevices()), expected);
    EXPECT_EQ (sorted (publishedList (tree)), expected);
}

TEST (Broadcast, WithOnlyLoopbackNothingIsProbedAndTheListIsEmptied)
{
    SIMTEST_REQUIRE_PRIVATE_NETWORK();
    TestSupport::ScopedUserFolders folders;

    juce::ValueTree tree ("OVL");
    QAW::Broadcast broadcast ("OVL", tree);
    // A stale list and a set broadcast flag, both of which the sweep must clear.
    putList (tree, { sentinel });
    tree.setProperty (ids::BROADCAST, true, nullptr);

    const auto result = runWhilePumping ([&] { return broadcast.broadcastToAllInterfaces(); });
    settle();

    // -1 means no interface beyond loopback was there to probe.
    EXPECT_EQ (result, -1);
    EXPECT_TRUE (publishedList (tree).empty());
    EXPECT_EQ (tree.getProperty (ids::BROADCAST), juce::var (false));
    EXPECT_EQ (tree.getProperty (ids::DEVICE_COUNT), juce::var (0));

    // The start line only: a sweep that probed nothing logs no end.
    EXPECT_EQ (DiscoveryTestSupport::logText (folders.localData()),
               "1:::Start Broadcast To All Interfaces:::qaw_broadcast/Broadcast.cpp:::64:::\r\n");
}

TEST (Broadcast, APeerAnsweringWithEverNewSerialsFillsOnlyABoundedList)
{
    SIMTEST_REQUIRE_PRIVATE_NETWORK();
    TestSupport::ScopedUserFolders folders;

    constexpr int replies = 200;
    // The flood has to exceed the cap for the bound to show.
    static_assert (replies > QAW::Broadcast::maxUnitsPerSweep);

    // Something on the network answers one probe with a flood of replies, each naming the
    // device and a serial never seen before.
    platform::UdpSocket peer;
    ASSERT_TRUE (peer.open());
    // The peer holds the discovery port on the same address the probe below is sent to.
    ASSERT_TRUE (peer.bind (0x7f000001, QAW::Broadcast::unitDiscoveryPort));

    std::thread flood ([&peer]
    {
        // Gives up after 30 s without a probe, so the join below cannot hang.
        if (peer.waitReadable (30000) != platform::UdpSocket::WaitResult::ready)
            return;

        char probe[64] {};
        const auto from = peer.receiveFrom (probe, sizeof (probe));

        if (from.size <= 0)
            return;

        for (int i = 0; i < replies; ++i)
        {
            // Padded to ten digits, each serial is new: i = 7 sends OVL: "0000000007".
            const auto text = "OVL: \"" + juce::String (i).paddedLeft ('0', 10) + "\"";
            peer.sendTo (text.toRawUTF8(), (size_t) text.getNumBytesAsUTF8(), from.sender, from.senderPort);
        }
    });

    juce::ValueTree tree ("OVL");
    QAW::Broadcast broadcast ("OVL", tree);

    const auto result = runWhilePumping ([&] { return broadcast.probeInterface (0x7f000001); });
    // Joined before settle, so every reply has been sent before the results are read.
    flood.join();
    settle();

    EXPECT_EQ (result, QAW::Broadcast::probeAnswered);
    // Both the found list and the published count stop at maxUnitsPerSweep, though 200 distinct
    // serials arrived.
    EXPECT_EQ ((int) broadcast.getFoundDevices().size(), QAW::Broadcast::maxUnitsPerSweep);
    EXPECT_EQ (tree.getProperty (ids::DEVICE_COUNT), juce::var (QAW::Broadcast::maxUnitsPerSweep));
}
