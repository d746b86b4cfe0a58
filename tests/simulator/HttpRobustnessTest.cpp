/*
 * Tests that the unit's HTTP server survives bad input and connection pressure, and that stopping
 * the unit ends every connection. The fixture starts the unit with a short request timeout and a
 * limit of four connections. Each test then sends hostile bytes, fills the connection limit or
 * stops the unit. It then checks that the unit closes the affected sockets and keeps serving new
 * requests.
 */
#include "support/Bytes.h"
#include "support/ClientRules.h"
#include "support/LoopbackUnit.h"
#include "support/TestSockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace client = simtest::client;

class HttpRobustness : public simtest::LoopbackUnitTest {
protected:
    // The 200ms request timeout keeps the waits short for the cases where the unit has to give up
    // on a silent or unfinished request. The limit of 4 matches the four held connections in the
    // limit test.
    void SetUp() override {
        SIMTEST_REQUIRE_PRIVATE_NETWORK();
        auto config = simtest::loopbackConfig();
        config.requestTimeout = 200ms;
        config.maxConnections = 4;
        startUnit(config);
    }

    simtest::Connection connect() {
        auto connection = simtest::connectTo("127.0.0.1", unit->httpPort());
        EXPECT_TRUE(connection.socket.valid());
        return connection;
    }

    // Proves the unit still answers a normal `/dinfo` request after what came before.
    void expectStillServing() {
        const auto exchange = simtest::httpGet("127.0.0.1", unit->httpPort(), "/dinfo");
        EXPECT_EQ(client::serialFromDeviceInfo(exchange.answer.bytes), "0123456789");
    }
};

struct HostileCase {
    const char* label;
    std::string bytes;
    const char* expectedStart;  // nullptr: the unit just hangs up
};

TEST_F(HttpRobustness, HostileRequestsGetAShortAnswerAndLeaveTheUnitServing) {
    const HostileCase cases[] = {
        {"oversized head", std::string(20000, 'A'), "HTTP/1.1 431"},
        {"binary junk", simtest::bytes("\x00\x01\xff\xfe\r\n\r\n"), "HTTP/1.1 400"},
        {"no target", "GET\r\n\r\n", "HTTP/1.1 400"},
        {"control bytes in target", std::string("GET /knob?1/\x01 HTTP/1.1\r\n\r\n"), "HTTP/1.1 400"},
        {"nothing at all", "", nullptr},
        {"unfinished head", "GET /dinfo HTTP/1.1\r\nHost: x\r\n", nullptr},
    };
    for (const auto& c : cases) {
        const auto connection = connect();
        ASSERT_TRUE(simtest::sendText(connection.socket, c.bytes)) << c.label;
        const auto received = simtest::readUntilClosed(connection.socket, kDeadline);
        EXPECT_TRUE(received.closedByPeer) << c.label;
        if (c.expectedStart) {
            EXPECT_EQ(received.bytes.rfind(c.expectedStart, 0), 0u) << c.label << ": " << received.bytes.substr(0, 40);
        } else {
            EXPECT_TRUE(received.bytes.empty()) << c.label;
        }
    }
    // None of the hostile requests was recorded as a knob request, not even the one with a `/knob`
    // target.
    EXPECT_TRUE(unit->knobRequests().empty());
    expectStillServing();
}

TEST_F(HttpRobustness, ConnectionsBeyondTheLimitAreDroppedAtOnce) {
    unit->setHttpMode(sim::HttpMode::Silent);
    std::vector<simtest::Connection> held;
    // Silent mode holds each of the four connections, which fills `maxConnections`.
    for (int i = 0; i < 4; ++i) {
        held.push_back(connect());
        simtest::sendText(held.back().socket, "GET /dinfo HTTP/1.1\r\n\r\n");
    }
    ASSERT_TRUE(unit->waitForHeldConnections(4, kDeadline));

    const auto extra = connect();
    // The fifth connection is accepted at the socket level, then closed with no bytes.
    const auto received = simtest::readUntilClosed(extra.socket, kDeadline);
    EXPECT_TRUE(received.closedByPeer);
    EXPECT_TRUE(received.bytes.empty());

    unit->releaseHeldConnections();
    // Held connections must be gone before Normal mode is restored, or the final check could hit
    // the limit.
    ASSERT_TRUE(unit->waitForHeldConnections(0, kDeadline));
    unit->setHttpMode(sim::HttpMode::Normal);
    expectStillServing();
}

TEST_F(HttpRobustness, StopEndsHeldAndEndlessConnections) {
    unit->setHttpMode(sim::HttpMode::Silent);
    const auto silent = connect();
    simtest::sendText(silent.socket, "GET /dinfo HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(unit->waitForHeldConnections(1, kDeadline));

    unit->setHttpMode(sim::HttpMode::Trickle);
    // Endless pieces 2500ms apart keep this connection busy for the rest of the test.
    unit->setTrickle({8, 2500ms, true});
    const auto trickling = connect();
    simtest::sendText(trickling.socket, "GET /dinfo HTTP/1.1\r\n\r\n");
    // Both `/dinfo` requests have reached the unit, so both connections are in their held or
    // trickling state.
    ASSERT_TRUE(unit->waitForRequests("/dinfo", 2, kDeadline));

    unit->stop();
    EXPECT_TRUE(simtest::readUntilClosed(silent.socket, kDeadline).closedByPeer);
    EXPECT_TRUE(simtest::readUntilClosed(trickling.socket, kDeadline).closedByPeer);
    // After `stop`, the listener is closed too, so a new connection fails.
    EXPECT_FALSE(simtest::connectTo("127.0.0.1", unit->httpPort()).socket.valid());
}

}  // namespace
