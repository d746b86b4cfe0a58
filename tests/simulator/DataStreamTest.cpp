/*
 * Tests the simulated unit's UDP knob stream as a computer on loopback receives it. The fixture
 * binds a computer socket on a free port and gives the unit that port as its data port. The unit
 * streams every 10 ms, but it has no destination until someone fetches /info, and then its
 * datagrams go to that requester. Tests parse the datagrams with the client's row reader. They
 * cover pausing, one-off sends, explicit destinations, broadcast, power cycles and moves.
 */
#include "support/Bytes.h"
#include "support/ClientRules.h"
#include "support/LoopbackUnit.h"
#include "support/TestSockets.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace {

using namespace std::chrono_literals;
namespace client = simtest::client;
using Rows = std::vector<std::array<double, 5>>;

// The computer listens on its data port; the unit learns where from who fetched /info.
class DataStream : public simtest::LoopbackUnitTest {
protected:
    void SetUp() override {
        SIMTEST_REQUIRE_PRIVATE_NETWORK();
        computer.emplace("127.0.0.1", 0);
        auto config = simtest::loopbackConfig();
        config.dataPort = computer->port();
        config.streamRunning = true;
        config.streamInterval = 10ms;
        startUnit(config);
    }

    void fetchInfo() { simtest::httpGet("127.0.0.1", unit->httpPort(), "/info"); }

    // Next datagram that satisfies `wanted`, skipping older ones; nullopt at the deadline.
    std::optional<Rows> awaitRows(const std::function<bool(const Rows&)>& wanted) {
        // Datagrams sent before a change, or ones that do not parse, are skipped; it polls in 100
        // ms slices until the overall deadline.
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto datagram = computer->receive(100ms);
            if (!datagram) continue;
            const auto rows = client::knobRowsFromDatagram(datagram->bytes);
            if (rows && wanted(*rows)) return rows;
        }
        return std::nullopt;
    }

    std::optional<simtest::UdpEndpoint> computer;
};

TEST_F(DataStream, StreamsToWhoeverFetchedInfoFromTheUnitsAddress) {
    EXPECT_FALSE(computer->receive(100ms)) << "no destination before /info";
    fetchInfo();

    const auto datagram = computer->receive(kDeadline);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->fromAddress, "127.0.0.1");
    // With the default config, every one of the eight rows of five numbers is zero, and comp is 0.
    EXPECT_EQ(datagram->bytes,
              "{\"knobs\": [[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],[0,0,0,0,0],"
              "[0,0,0,0,0]], \"comp\": 0}");
}

TEST_F(DataStream, ReflectsRemoteValuesAndHardwareOverrides) {
    fetchInfo();
    simtest::httpGet("127.0.0.1", unit->httpPort(), "/knob?1/127/3/64.5");
    unit->overrideKnob(5, 200);

    // Column 0 holds a knob's value and column 4 its override flag; waiting for knob 5's flag
    // skips datagrams sent before the override.
    const auto rows = awaitRows([](const Rows& r) { return r.size() == 8 && r[5][4] == 1; });
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[1][0], 127);
    EXPECT_EQ((*rows)[3][0], 64.5);
    EXPECT_EQ((*rows)[3][4], 0);
    EXPECT_EQ((*rows)[5][0], 200);

    unit->releaseOverride(5);
    // Releasing clears the flag but keeps the hardware value 200.
    EXPECT_TRUE(awaitRows([](const Rows& r) { return r[5][4] == 0 && r[5][0] == 200; }));
}

TEST_F(DataStream, PauseStopsPeriodicDatagramsAndResumeBringsThemBack) {
    fetchInfo();
    ASSERT_TRUE(computer->receive(kDeadline));
    unit->pauseStream();
    // Drops datagrams that left before the pause, so the 200 ms silence check sees only later
    // sends.
    computer->drain();
    EXPECT_FALSE(computer->receive(200ms)) << "a datagram left while paused";

    unit->resumeStream();
    EXPECT_TRUE(computer->receive(kDeadline));
}

TEST_F(DataStream, OneOffDatagramsArriveByteForByte) {
    // Paused, with the destination set directly, so only the raw bytes arrive and no /info is
    // needed.
    unit->pauseStream();
    unit->setStreamDestination("127.0.0.1", computer->port());
    const std::string cases[] = {
        "{\"knobs\": [[1,0,0,0,0]]",                           // cut short
        "not json at all",
        simtest::bytes("{\"knobs\": \xff\xfe\x80}"),          // not UTF-8
        simtest::bytes("{\"knobs\": [[1,0,0,0,0\0]], \"comp\": 0}"),  // embedded zero byte
        std::string(60000, '['),                               // far beyond any sane datagram
    };
    for (const auto& bytes : cases) {
        ASSERT_TRUE(unit->sendRawDatagram(bytes));
        const auto datagram = computer->receive(kDeadline);
        ASSERT_TRUE(datagram);
        EXPECT_EQ(datagram->bytes, bytes);
    }
}

TEST_F(DataStream, DuplicatesAndForeignSourcesOnRequest) {
    unit->pauseStream();
    unit->setStreamDestination("127.0.0.1", computer->port());

    // A count of 2 sends two identical copies, and both parse as knob rows.
    ASSERT_TRUE(unit->sendStreamDatagramNow(2));
    const auto first = computer->receive(kDeadline);
    const auto second = computer->receive(kDeadline);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bytes, second->bytes);
    EXPECT_TRUE(client::knobRowsFromDatagram(first->bytes));

    // All of 127/8 is local, so another loopback address stands in for a stranger.
    ASSERT_TRUE(unit->sendRawDatagram("stranger", 1, "127.0.0.2"));
    const auto foreign = computer->receive(kDeadline);
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->fromAddress, "127.0.0.2");

    EXPECT_FALSE(unit->sendRawDatagram("x", 1, "203.0.113.77")) << "that address is not configured here";
}

// Several listeners on one host each bind the data port; only a broadcast reaches all of
// them, and only explicit destinations reach listeners on different ports.
TEST_F(DataStream, BroadcastReachesEverySocketOnThePortAndDestinationsEachGetACopy) {
    unit->pauseStream();
    // Both sockets bind the computer's port, so a copy sent to that port once per socket is not
    // enough.
    simtest::UdpEndpoint first("0.0.0.0", computer->port());
    simtest::UdpEndpoint second("0.0.0.0", computer->port());

    unit->setStreamBroadcast(true);
    ASSERT_TRUE(unit->sendStreamDatagramNow());
    for (const auto* listener : {&first, &second}) {
        const auto datagram = listener->receive(kDeadline);
        ASSERT_TRUE(datagram);
        EXPECT_EQ(datagram->fromAddress, "127.0.0.1");
    }

    const simtest::UdpEndpoint other("127.0.0.1", 0);
    // Two destinations on different ports: each gets its own copy of one send.
    unit->setStreamDestinations({{"127.0.0.1", other.port()}, {"127.0.0.1", computer->port()}});
    ASSERT_TRUE(unit->sendStreamDatagramNow());
    EXPECT_TRUE(other.receive(kDeadline));
    EXPECT_TRUE(computer->receive(kDeadline));
}

TEST_F(DataStream, PowerCycleAndMoveKeepThePortAndForgetTheListener) {
    const int httpPort = unit->httpPort();
    fetchInfo();
    ASSERT_TRUE(computer->receive(kDeadline));

    unit->powerOff();
    // An unpowered unit refuses HTTP connections and stops streaming.
    EXPECT_FALSE(simtest::httpGet("127.0.0.1", httpPort, "/dinfo").connected);
    computer->drain();
    EXPECT_FALSE(computer->receive(200ms)) << "a unit that is off streams nothing";

    unit->powerOn();
    // Power-on reuses the HTTP port but starts with no /info requester.
    EXPECT_EQ(unit->httpPort(), httpPort);
    EXPECT_FALSE(unit->lastInfoRequester()) << "a restarted unit no longer knows where to stream";
    EXPECT_TRUE(simtest::httpGet("127.0.0.1", httpPort, "/dinfo").connected);

    // All of 127/8 is local, so another loopback address stands in for the new one.
    unit->moveTo("127.0.0.2");
    // After a move the old address no longer answers; fetching /info at the new one restarts the
    // stream from there.
    EXPECT_EQ(unit->address(), "127.0.0.2");
    EXPECT_FALSE(simtest::httpGet("127.0.0.1", httpPort, "/dinfo").connected);
    EXPECT_TRUE(simtest::httpGet("127.0.0.2", httpPort, "/info").connected);
    const auto datagram = computer->receive(kDeadline);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->fromAddress, "127.0.0.2");

    // A move to an address the host does not have throws and leaves the unit stopped.
    EXPECT_THROW(unit->moveTo("203.0.113.77"), std::system_error) << "not configured here";
    EXPECT_FALSE(unit->running());
}

}  // namespace
