/*
 * Tests how the simulated unit's HTTP server behaves in each failure mode and under answer delays.
 * Each test switches the unit's mode through the fixture's `unit`, makes one or more requests on
 * loopback, and checks what came back and when the connection closed. Modes that hold or trickle
 * use `sendRequest` so the test can watch an open socket. It can also `releaseHeldConnections` or
 * wait on the unit's held-connection count.
 */
#include "support/ClientRules.h"
#include "support/LoopbackUnit.h"
#include "support/TestSockets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using namespace std::chrono_literals;
using simtest::httpGet;
namespace client = simtest::client;

// Adds two ways to reach the running unit's HTTP port: one that does a whole exchange, and one
// that only sends the request.
class HttpModes : public simtest::LoopbackUnitTest {
protected:
    // Runs a full exchange: connect, send a GET for `target`, and read until the peer closes or
    // the deadline passes.
    simtest::HttpExchange get(const std::string& target) { return httpGet("127.0.0.1", unit->httpPort(), target); }

    // The request is sent but not read back, so the test controls what happens next.
    simtest::Connection sendRequest(const std::string& target) {
        auto connection = simtest::connectTo("127.0.0.1", unit->httpPort());
        EXPECT_TRUE(connection.socket.valid());
        // `Connection: close` asks the unit to hang up after its answer, so reading until close
        // ends the exchange.
        EXPECT_TRUE(simtest::sendText(connection.socket, "GET " + target + " HTTP/1.1\r\nHost: unit\r\nConnection: close\r\n\r\n"));
        return connection;
    }
};

struct StatusCase {
    sim::HttpMode mode;
    const char* statusLine;
};

TEST_F(HttpModes, FailureModesAnswerWithTheirStatus) {
    // Normal comes last, so the loop also shows that a mode change back to Normal takes effect at
    // once.
    const StatusCase cases[] = {
        {sim::HttpMode::NotFound, "HTTP/1.1 404 Not Found\r\n"},
        {sim::HttpMode::ServerError, "HTTP/1.1 500 Internal Server Error\r\n"},
        {sim::HttpMode::Normal, "HTTP/1.1 200 OK\r\n"},
    };
    for (const auto& c : cases) {
        unit->setHttpMode(c.mode);
        const auto exchange = get("/dinfo");
        // `rfind(text, 0) == 0` is a prefix test: it is true only when the answer starts with that
        // status line.
        EXPECT_EQ(exchange.answer.bytes.rfind(c.statusLine, 0), 0u) << c.statusLine;
        EXPECT_TRUE(exchange.answer.closedByPeer);
    }
}

TEST_F(HttpModes, RefuseClosesTheListenerUntilModeChangesBack) {
    unit->setHttpMode(sim::HttpMode::Refuse);
    const auto refused = get("/dinfo");
    EXPECT_FALSE(refused.connected);
    // Refuse mode shows up at connect time, not as an HTTP answer, so the exchange reports the
    // socket error.
    EXPECT_EQ(refused.connectError, ECONNREFUSED);

    // The second request uses the same `httpPort()`, so the listener must come back on the same
    // port.
    unit->setHttpMode(sim::HttpMode::Normal);
    const auto served = get("/dinfo");
    EXPECT_TRUE(served.connected);
    // Checking the serial proves that a complete, normal device-info page came back.
    EXPECT_EQ(client::serialFromDeviceInfo(served.answer.bytes), "0123456789");
}

TEST_F(HttpModes, CloseAtOnceSendsNothing) {
    unit->setHttpMode(sim::HttpMode::CloseAtOnce);
    const auto exchange = get("/dinfo");
    // The connect succeeds, and the unit then closes with zero bytes written.
    EXPECT_TRUE(exchange.connected);
    EXPECT_TRUE(exchange.answer.closedByPeer);
    EXPECT_TRUE(exchange.answer.bytes.empty());
}

TEST_F(HttpModes, SilentHoldsTheConnectionOpenUntilReleased) {
    unit->setHttpMode(sim::HttpMode::Silent);
    const auto connection = sendRequest("/knob?2/33");
    // Waiting until the unit counts the connection as held makes sure the request was taken in
    // before the silence is checked.
    ASSERT_TRUE(unit->waitForHeldConnections(1, kDeadline));

    // With a zero timeout, any byte or a close (EOF) would make the socket readable, so false
    // means neither happened.
    EXPECT_FALSE(simtest::readableWithin(connection.socket, 0ms)) << "a held connection must neither answer nor close";
    // The query `2/33` sets knob 2 to 33 even though no answer is sent.
    EXPECT_EQ(unit->knobs()[2].value, 33) << "the request itself still reaches the panel";

    unit->releaseHeldConnections();
    // After release the unit closes without sending anything.
    const auto received = simtest::readUntilClosed(connection.socket, kDeadline);
    EXPECT_TRUE(received.closedByPeer);
    EXPECT_TRUE(received.bytes.empty());
}

TEST_F(HttpModes, TrickleDeliversTheNormalAnswerInPieces) {
    // The normal answer is taken first, in Normal mode, as the reference that the trickled pieces
    // must match.
    const std::string whole = get("/dinfo").answer.bytes;
    unit->setHttpMode(sim::HttpMode::Trickle);

    // With a gap longer than the computer's silence limit only the first piece is there to read.
    unit->setTrickle({40, 2500ms, false});
    {
        const auto connection = sendRequest("/dinfo");
        // The last argument stops reading once at least one byte has arrived, so only the 40-byte
        // first piece is expected before the 2500ms gap.
        const auto first = simtest::readUntilClosed(connection.socket, kDeadline, 1);
        EXPECT_EQ(first.bytes, whole.substr(0, 40));
        unit->releaseHeldConnections();  // cuts the trickle short
        // After the release the unit closes the connection instead of sending the remaining
        // pieces.
        EXPECT_TRUE(simtest::readUntilClosed(connection.socket, kDeadline).closedByPeer);
    }

    // With short gaps the pieces add up to exactly the normal answer.
    unit->setTrickle({40, 5ms, false});
    // With 40-byte pieces 5ms apart, an answer of N bytes arrives in about N/40 pieces well within
    // the deadline.
    const auto exchange = get("/dinfo");
    EXPECT_TRUE(exchange.answer.closedByPeer);
    EXPECT_EQ(exchange.answer.bytes, whole);
}

TEST_F(HttpModes, EndlessTrickleKeepsSendingUntilTheClientLeaves) {
    const std::string whole = get("/dinfo").answer.bytes;
    unit->setHttpMode(sim::HttpMode::Trickle);
    // The last field turns the trickle endless: 512-byte pieces keep coming 1ms apart.
    unit->setTrickle({512, 1ms, true});

    {
        const auto connection = sendRequest("/dinfo");
        // Reading three answers' worth shows the unit keeps sending past one full answer. The read
        // stops at that size rather than at a close.
        const auto received = simtest::readUntilClosed(connection.socket, kDeadline, 3 * whole.size());
        EXPECT_FALSE(received.closedByPeer);
        EXPECT_GE(received.bytes.size(), 3 * whole.size());
        EXPECT_EQ(received.bytes.substr(0, whole.size()), whole);
        // The endless trickle counts as a held connection while it runs.
        EXPECT_EQ(unit->heldConnectionCount(), 1);
    }
    // The client hung up; the unit's next write fails and the connection thread ends.
    EXPECT_TRUE(unit->waitForHeldConnections(0, kDeadline));
}

TEST_F(HttpModes, DelayedAnswersKeepRequestsInArrivalOrder) {
    unit->setHttpDelay(150ms);
    const auto before = std::chrono::steady_clock::now();
    auto first = sendRequest("/knob?0/1");
    // Waiting until the first knob request is recorded fixes the arrival order before the second
    // connection is made.
    ASSERT_TRUE(unit->waitForKnobRequests(1, kDeadline));
    auto second = sendRequest("/knob?0/2");

    // The later request is read first. Its answer still has to wait, because requests are kept in
    // arrival order.
    const auto secondAnswer = simtest::readUntilClosed(second.socket, kDeadline);
    const auto firstAnswer = simtest::readUntilClosed(first.socket, kDeadline);
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_EQ(firstAnswer.bytes.rfind("HTTP/1.1 200 OK", 0), 0u);
    EXPECT_EQ(secondAnswer.bytes.rfind("HTTP/1.1 200 OK", 0), 0u);

    const auto requests = unit->knobRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rawQuery, "0/1");
    EXPECT_EQ(requests[1].rawQuery, "0/2");
    // Knob 0 ends at 2 because `0/2` arrived and was applied after `0/1`.
    EXPECT_EQ(unit->knobs()[0].value, 2);
    // Both answers had to wait out the 150ms delay, so the whole round trip took at least that
    // long.
    EXPECT_GE(answered - before, 150ms) << "an answer came back before its delay";
}

}  // namespace
