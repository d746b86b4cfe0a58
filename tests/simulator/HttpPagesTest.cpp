/*
 * Tests the pages the simulated unit serves over HTTP, against the checks a client computer
 * applies through the `client` helpers in ClientRules. It covers `/dinfo` and `/info`, and how
 * knob requests are applied, recorded and ordered by connection. It also checks 404 handling,
 * padded large answers and custom answers. Each test uses the fixture's running `unit` on
 * loopback, and one test restarts the unit with a different data port.
 */
#include "support/Bytes.h"
#include "support/ClientRules.h"
#include "support/LoopbackUnit.h"
#include "support/TestSockets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using simtest::httpGet;
namespace client = simtest::client;

class HttpPages : public simtest::LoopbackUnitTest {
protected:
    // A full exchange: connect, send a GET for `target`, and read until the unit closes or the
    // deadline passes.
    simtest::HttpExchange get(const std::string& target) { return httpGet("127.0.0.1", unit->httpPort(), target); }
};

TEST_F(HttpPages, DeviceInfoPassesTheComputersChecks) {
    const auto exchange = get("/dinfo");
    ASSERT_TRUE(exchange.connected);
    ASSERT_TRUE(exchange.answer.closedByPeer);
    const std::string& raw = exchange.answer.bytes;

    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(raw.find("\r\nConnection: close\r\n"), std::string::npos);
    // The body length is the total size minus the position of the blank line and its 4 bytes of
    // CRLFCRLF.
    EXPECT_GE(raw.size() - raw.find("\r\n\r\n") - 4, 200u) << "body shorter than the computer accepts";
    // The check is for the whole word `OVL`, not for a part of a longer word.
    EXPECT_TRUE(client::containsWholeWord(raw, "OVL"));
    EXPECT_EQ(client::serialFromDeviceInfo(raw), "0123456789");
    EXPECT_FALSE(client::looksLikeFailure(raw));
}

TEST_F(HttpPages, InfoNamesTheDataPortWhereTheComputerLooks) {
    // The ports include the lowest and highest valid ports, so parsing must cope with 1 to 5
    // digits.
    for (const int dataPort : {50001, 1, 65535, 4040}) {
        auto config = simtest::loopbackConfig();
        config.dataPort = dataPort;
        // Each pass starts the unit with that pass's config, so `/info` reflects the data port
        // just set.
        startUnit(config);
        const auto exchange = get("/info");
        ASSERT_TRUE(exchange.answer.closedByPeer);
        EXPECT_EQ(client::dataPortFromInfoAnswer(exchange.answer.bytes), dataPort) << exchange.answer.bytes;
        // Besides the client's parser, the raw text `"port": N` is checked directly.
        EXPECT_NE(exchange.answer.bytes.find("\"port\": " + std::to_string(dataPort)), std::string::npos);
        // The unit records who asked for `/info`; here that is the loopback client.
        EXPECT_EQ(unit->lastInfoRequester(), "127.0.0.1");
    }
}

TEST_F(HttpPages, KnobRequestsAreAppliedAndRecordedInArrivalOrder) {
    // `/knob?9/5` names a knob that does not exist, so it is expected to be marked malformed.
    const char* targets[] = {"/knob?1/127/3/64.5", "/knob?3/0", "/knob?7/255/0/1", "/knob?9/5"};
    for (const char* target : targets) {
        const auto exchange = get(target);
        // Each knob request, malformed ones included, is answered 200 OK.
        EXPECT_EQ(exchange.answer.bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << target;
    }

    const auto knobs = unit->knobs();
    // Knob 0 gets 1 from the pair `0/1` in the third target.
    EXPECT_EQ(knobs[0].value, 1);
    EXPECT_EQ(knobs[1].value, 127);
    EXPECT_EQ(knobs[3].value, 0);  // the later request wins
    EXPECT_EQ(knobs[7].value, 255);

    const auto requests = unit->knobRequests();
    ASSERT_EQ(requests.size(), std::size(targets));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].target, targets[i]);
        // `rawQuery` is the target after `/knob?`, kept unparsed.
        EXPECT_EQ("/knob?" + requests[i].rawQuery, targets[i]);
        EXPECT_EQ(requests[i].peerAddress, "127.0.0.1");
        if (i > 0) {
            EXPECT_LE(requests[i - 1].arrival, requests[i].arrival);
        }
    }
    EXPECT_EQ(requests[0].pairs, (std::vector<sim::KnobPair>{{1, 127}, {3, 64.5}}));
    EXPECT_FALSE(requests[2].malformed);
    EXPECT_TRUE(requests[3].malformed);
    // A malformed request with no usable pair is still recorded, with an empty pair list.
    EXPECT_TRUE(requests[3].pairs.empty());
    // `requestCount` counts by path, so all four knob targets count here.
    EXPECT_EQ(unit->requestCount("/knob"), 4);
}

TEST_F(HttpPages, AConnectionAcceptedEarlierIsAppliedFirstThoughItsRequestCameLater) {
    // A unit serves one connection after another. With a thread per connection, the one that ran
    // first used to apply its request first, so a client's older knob value could land after its
    // newer one whenever the older connection's thread was slow to run.
    using namespace std::chrono_literals;
    const auto earlier = simtest::connectTo("127.0.0.1", unit->httpPort());
    // Waiting until the unit counts each connection as accepted fixes which one is the earlier.
    ASSERT_TRUE(unit->waitForConnections(1, 2s));
    const auto later = simtest::connectTo("127.0.0.1", unit->httpPort());
    ASSERT_TRUE(unit->waitForConnections(2, 2s));

    ASSERT_TRUE(simtest::sendText(later.socket, "GET /knob?3/2 HTTP/1.1\r\n\r\n"));
    // The wait's result is ignored: it only gives the later connection's request time to be
    // applied out of turn.
    unit->waitForKnobRequests(1, 100ms);  // the later request's chance to jump the line
    ASSERT_TRUE(simtest::sendText(earlier.socket, "GET /knob?3/1 HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(simtest::readUntilClosed(earlier.socket, 2s).closedByPeer);
    EXPECT_TRUE(simtest::readUntilClosed(later.socket, 2s).closedByPeer);

    const auto requests = unit->knobRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/knob?3/1");
    EXPECT_EQ(requests[1].target, "/knob?3/2");
    // The later connection's value 2 is applied last, so it is the final value.
    EXPECT_EQ(unit->knobs()[3].value, 2);
}

TEST_F(HttpPages, UnknownPathsAreNotFound) {
    // Paths must match exactly and are case sensitive: an extra segment or `/KNOB` gets 404.
    for (const char* target : {"/", "/dinfo/extra", "/KNOB?1/2", "/index.html"}) {
        const auto exchange = get(target);
        EXPECT_EQ(exchange.answer.bytes.rfind("HTTP/1.1 404", 0), 0u) << target;
    }
    // A 404 target is never recorded as a knob request, not even `/KNOB?1/2`.
    EXPECT_TRUE(unit->knobRequests().empty());
}

TEST_F(HttpPages, LargeAnswerPutsTheSerialBeyondTheFirstBuffer) {
    unit->setHttpMode(sim::HttpMode::Large);
    unit->setLargeAnswerBytes(20000);
    const auto exchange = get("/dinfo");
    const std::string& raw = exchange.answer.bytes;

    ASSERT_TRUE(exchange.answer.closedByPeer);
    EXPECT_GE(raw.size(), 20000u);
    // The serial's marker sits past the first 4096 bytes, so a client that reads only one
    // 4096-byte buffer would miss it.
    EXPECT_GT(raw.find("SNR: \""), 4096u);
    EXPECT_EQ(client::serialFromDeviceInfo(raw), "0123456789");
    EXPECT_TRUE(client::containsWholeWord(raw, "OVL"));
    EXPECT_FALSE(client::looksLikeFailure(raw));

    const auto info = get("/info");
    EXPECT_GE(info.answer.bytes.size(), 20000u);
    // Large mode pads `/info` too, and the data port must still be found.
    EXPECT_EQ(client::dataPortFromInfoAnswer(info.answer.bytes), 50001);
}

TEST_F(HttpPages, NoAnswerSizeMakesAGoodPageLookLikeAFailure) {
    // Sizes around 1500 bytes take the body through 1404 bytes: its Content-Length must not say so.
    unit->setHttpMode(sim::HttpMode::Large);
    // Every size from 1480 to 1530 bytes is tried one by one.
    for (std::size_t size = 1480; size <= 1530; ++size) {
        unit->setLargeAnswerBytes(size);
        const auto raw = get("/dinfo").answer.bytes;
        EXPECT_GE(raw.size(), size);
        // On failure, only the head is printed, since that is where Content-Length lives.
        EXPECT_FALSE(client::looksLikeFailure(raw)) << raw.substr(0, raw.find("\r\n\r\n"));
        EXPECT_EQ(client::serialFromDeviceInfo(raw), "0123456789");
    }
}

TEST_F(HttpPages, CustomAnswerIsSentVerbatimForItsPathOnly) {
    // `bytes` keeps the embedded zero byte, which a plain string literal would cut off.
    const std::string hostile = simtest::bytes("HTTP/1.1 200 OK\r\n\r\nport\0\xff\xfe SNR: \"");
    unit->setCustomAnswer("/dinfo", hostile);

    EXPECT_EQ(get("/dinfo").answer.bytes, hostile);
    // The custom answer replaces only `/dinfo`; `/info` keeps its normal page.
    EXPECT_EQ(client::dataPortFromInfoAnswer(get("/info").answer.bytes), 50001);

    unit->clearCustomAnswer("/dinfo");
    // Clearing the custom answer brings back the generated device-info page.
    EXPECT_EQ(client::serialFromDeviceInfo(get("/dinfo").answer.bytes), "0123456789");
}

}  // namespace
