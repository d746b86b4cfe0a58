/*
 * Drives the TcpIp client against a raw listener that records request bytes and a simulated unit
 * whose HTTP mode, delay and trickle pattern decide how it answers. ClientFixture fills the device
 * tree before building the client, which takes its port only then. The cases cover the exact
 * request, the status for each answer mode, how answer bytes become text, the silence, byte and
 * time limits that end an answer, addresses refused before any connection, probing, concurrent
 * callers, following the device address, and cancelling a wait.
 */
#include <gtest/gtest.h>

#include "link/DeviceTreeIdentifiers.h"
#include "qaw_tcp_ip/TcpIp.h"
#include "support/LogFiles.h"
#include "support/MessagePump.h"
#include "support/RawHttpListener.h"
#include "support/ScopedEnvironment.h"
#include "support/SimulatedUnit.h"

#include <future>
#include <thread>
#include <vector>

namespace ids = QAW::DeviceTreeIds;
using QAW::TcpIp;
using namespace std::chrono_literals;

namespace
{
/** A device tree as the processor prepares it before the client is built. */
struct ClientFixture
{
    // The port must be in the tree before the client is built; a later change is not picked up, as
    // the address test at the end shows.
    explicit ClientFixture (int httpPort)
    {
        tree.setProperty (ids::DEVICE_NAME, "OVL", nullptr);
        tree.setProperty (ids::HTTP_PORT, httpPort, nullptr);
        client = std::make_unique<TcpIp> ("OVL", tree);
    }

    juce::ValueTree tree { "OVL" };
    std::unique_ptr<TcpIp> client;
};
} // namespace

TEST (TcpIp, SendsExactlyTheRequestBytes)
{
    TestSupport::RawHttpListener listener;
    ClientFixture fixture (listener.port());

    EXPECT_EQ (fixture.client->httpGet ("/dinfo", "127.0.0.1"), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nok");

    const auto requests = listener.requests();
    ASSERT_EQ (requests.size(), 1u);
    // Only the request line, Host and Connection: close, then the empty line: no other header is
    // sent.
    EXPECT_EQ (requests[0], "GET /dinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

TEST (TcpIp, AnswerModesOfTheUnit)
{
    auto unit = TestSupport::startLoopbackUnit ("0123456789");
    ClientFixture fixture (unit->httpPort());
    auto& client = *fixture.client;

    struct Case
    {
        const char* name;
        std::function<void (sim::Unit&)> arrange;
        int expectedStatus;
        std::function<bool (const juce::String&)> answerIsRight;
    };

    // Builds a check that passes when the answer contains the given text.
    const auto holds = [] (const char* text) { return [text] (const juce::String& a) { return a.contains (text); }; };

    // Every mode that accepts the connection yields status 1, even an empty, 404 or 500 answer;
    // only a refused connection gives noConnection, and httpGet returns "Error" just where the
    // status is not 1.
    const Case cases[] = {
        { "normal page", [] (sim::Unit& u) { u.setHttpMode (sim::HttpMode::Normal); }, 1,
          [] (const juce::String& a) { return a.startsWith ("HTTP/1.1 200") && a.contains ("SNR: \"0123456789\"") && a.length() >= 200; } },
        { "accept and close", [] (sim::Unit& u) { u.setHttpMode (sim::HttpMode::CloseAtOnce); }, 1,
          [] (const juce::String& a) { return a.isEmpty(); } },
        { "not found", [] (sim::Unit& u) { u.setHttpMode (sim::HttpMode::NotFound); }, 1, holds ("404") },
        { "server error", [] (sim::Unit& u) { u.setHttpMode (sim::HttpMode::ServerError); }, 1, holds ("HTTP/1.1 500") },
        { "more than one read", [] (sim::Unit& u) { u.setHttpMode (sim::HttpMode::Large); u.setLargeAnswerBytes (20000); }, 1,
          [] (const juce::String& a) { return a.length() >= 20000 && a.contains ("SNR: \"0123456789\""); } },
        { "trickle with short gaps", [] (sim::Unit& u)
          {
              u.setHttpMode (sim::HttpMode::Trickle);
              // Gaps of 300ms stay under the two seconds of silence that end an answer, so the
              // whole page arrives.
              u.setTrickle ({ 100, 300ms, false });
          }, 1, holds ("SNR: \"0123456789\"") },
        { "silent peer", [] (sim::Unit& u) { u.setHttpMode (sim::HttpMode::Silent); }, 1,
          [] (const juce::String& a) { return a.isEmpty(); } },
        { "refused", [] (sim::Unit& u) { u.setHttpMode (sim::HttpMode::Refuse); }, TcpIp::noConnection,
          [] (const juce::String& a) { return a.isEmpty(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.arrange (*unit);
        const auto answer = client.fetch ("/dinfo", "127.0.0.1");
        EXPECT_EQ (answer.status, c.expectedStatus);
        EXPECT_TRUE (c.answerIsRight (answer.text)) << answer.text.substring (0, 300);
        EXPECT_EQ (client.httpGet ("/dinfo", "127.0.0.1") == "Error", c.expectedStatus != 1);
        // Lets go of the connections that the Silent and Trickle modes hold open, so the next case
        // starts on a free unit.
        unit->releaseHeldConnections();
    }
}

TEST (TcpIp, AnswerBytesAreReadAsTextThatIsWrittenBackUnchanged)
{
    const struct
    {
        const char* what;
        std::string bytes;
        std::string text; // as UTF-8
    } cases[] = {
        { "a UTF-8 byte-order mark alone", "\xef\xbb\xbf", "" },
        { "a UTF-8 byte-order mark before the page", "\xef\xbb\xbfSNR", "SNR" },
        { "a letter spelt long after the mark, byte by byte", "\xef\xbb\xbf\xc1\xb2", "\xc3\x81\xc2\xb2" },
        { "UTF-16 after its mark", std::string ("\xff\xfeO\0K\0", 6), "OK" },
    };

    // A UTF-8 mark is dropped; bytes that are not valid UTF-8 after it become one character each,
    // with the same value as the byte; an FF FE mark makes the rest read as UTF-16 with the low
    // byte first.
    for (const auto& c : cases)
        EXPECT_EQ (std::string (TcpIp::answerText (c.bytes.data(), c.bytes.size()).toRawUTF8()), c.text) << c.what;
}

TEST (TcpIp, AnAnswerEndsAtTwoSecondsOfSilenceAndCountsAsSuccess)
{
    auto unit = TestSupport::startLoopbackUnit();
    unit->setHttpMode (sim::HttpMode::Trickle);
    // 150 bytes, then a 2.5s gap: the client's two-second silence limit ends the answer before the
    // gap does.
    unit->setTrickle ({ 150, 2500ms, false });
    ClientFixture fixture (unit->httpPort());

    const auto answer = fixture.client->fetch ("/dinfo", "127.0.0.1");

    EXPECT_EQ (answer.status, TcpIp::answerRead);
    EXPECT_EQ (answer.text.getNumBytesAsUTF8(), 150u);
    // fetch also stores its text as the last response.
    EXPECT_EQ (fixture.client->getLastResponse(), answer.text);
    unit->releaseHeldConnections();
}

TEST (TcpIp, APeerThatNeverStopsCannotHoldTheCaller)
{
    auto unit = TestSupport::startLoopbackUnit();
    ClientFixture fixture (unit->httpPort());

    // Fast and endless: the byte limit ends it.
    unit->setHttpMode (sim::HttpMode::Trickle);
    unit->setTrickle ({ 8192, 1ms, true });
    // The 64 KiB byte cap is reached long before the 60s time limit, so the answer is cut at or
    // under 64 KiB.
    fixture.client->setAnswerLimits ({ 64 * 1024, 60000 });
    auto answer = fixture.client->fetch ("/dinfo", "127.0.0.1");
    EXPECT_EQ (answer.status, TcpIp::answerRead);
    EXPECT_LE (answer.text.getNumBytesAsUTF8(), 64u * 1024u);
    EXPECT_GT (answer.text.getNumBytesAsUTF8(), 0u);
    unit->releaseHeldConnections();

    // Slow and endless, gaps always under the silence limit: the time limit ends it.
    unit->setTrickle ({ 10, 300ms, true });
    // At 10 bytes every 300ms the 1 MiB cap is never reached; the 1.5s limit ends the answer after
    // a few dozen bytes.
    fixture.client->setAnswerLimits ({ 1024 * 1024, 1500 });
    answer = fixture.client->fetch ("/dinfo", "127.0.0.1");
    EXPECT_EQ (answer.status, TcpIp::answerRead);
    EXPECT_GT (answer.text.length(), 0);
    unit->releaseHeldConnections();
}

TEST (TcpIp, MissingPageOrAddressSendsNothing)
{
    TestSupport::ScopedUserFolders folders;
    TestSupport::RawHttpListener listener;
    ClientFixture fixture (listener.port());
    auto& client = *fixture.client;

    // An empty page or empty address gives nothingToAsk from httpGetStatus and "Error" from
    // httpGet, and no request is sent.
    EXPECT_EQ (client.httpGet ("", "127.0.0.1"), "Error");
    EXPECT_EQ (client.httpGetStatus ("", "127.0.0.1"), TcpIp::nothingToAsk);
    EXPECT_EQ (client.httpGet ("/dinfo", ""), "Error");
    EXPECT_EQ (client.httpGetStatus ("/dinfo", ""), TcpIp::nothingToAsk);

    // Addresses Linux would quietly turn into this machine, or that are no address at all.
    for (const auto* address : { "0.0.0.0", "0", "127.0.0.1\r\nX: y", "localhost", "127.0.0.01" })
    {
        SCOPED_TRACE (address);
        // These get noConnection, not nothingToAsk: the address is rejected at the connect step,
        // and none of them reaches the listener, as checked below.
        EXPECT_EQ (client.httpGetStatus ("/dinfo", address), TcpIp::noConnection);
    }

    EXPECT_TRUE (listener.requests().empty());

    const auto log = TestSupport::logText (folders.localData());
    // The log line names the source file by its short path, as formatLogLine writes it.
    EXPECT_TRUE (log.matchesWildcard ("202:::No webpage specified:::qaw_tcp_ip/TcpIp.cpp:::*:::\r\n"
                                      "202:::No webpage specified:::qaw_tcp_ip/TcpIp.cpp:::*:::\r\n", false)) << log;
}

TEST (TcpIp, ProbeTellsListenersFromClosedPortsAndNonAddresses)
{
    auto unit = TestSupport::startLoopbackUnit();
    ClientFixture fixture (unit->httpPort());
    auto& client = *fixture.client;

    client.setDeviceAddress ("127.0.0.1");
    // reachable only while a connection to the unit's port succeeds; a refusing unit gives
    // unreachable.
    EXPECT_EQ (client.probeConnection(), TcpIp::reachable);

    unit->setHttpMode (sim::HttpMode::Refuse);
    EXPECT_EQ (client.probeConnection(), TcpIp::unreachable);

    unit->setHttpMode (sim::HttpMode::Normal);

    for (const auto* address : { "", "0.0.0.0", "not an address" })
    {
        SCOPED_TRACE (address);
        client.setDeviceAddress (address);
        // Empty, all-zero and unparsable addresses are unreachable too.
        EXPECT_EQ (client.probeConnection(), TcpIp::unreachable);
    }

}

TEST (TcpIp, ConcurrentCallersEachGetTheirOwnAnswer)
{
    auto first = TestSupport::startLoopbackUnit ("1111111111", "127.0.0.1");
    auto second = TestSupport::startLoopbackUnit ("2222222222", "127.0.0.2");

    ClientFixture fixtureA (first->httpPort());
    ClientFixture fixtureB (second->httpPort());
    // The delay keeps calls to the second unit open while calls to the first run, so answers
    // crossing between callers would show.
    second->setHttpDelay (15ms);

    std::vector<std::future<bool>> results;

    for (int t = 0; t < 8; ++t)
        results.push_back (std::async (std::launch::async, [&, t]
        {
            // Even threads use client A and unit A, odd ones client B and unit B; each of ten
            // answers must carry its own unit's serial.
            auto& client = (t % 2 == 0) ? *fixtureA.client : *fixtureB.client;
            const auto* ip = (t % 2 == 0) ? "127.0.0.1" : "127.0.0.2";
            const auto* serial = (t % 2 == 0) ? "1111111111" : "2222222222";
            bool allOwn = true;

            for (int i = 0; i < 10; ++i)
                allOwn = allOwn && client.fetch ("/dinfo", ip).text.contains (serial);

            return allOwn;
        }));

    for (auto& r : results)
        EXPECT_TRUE (r.get());
}

TEST (TcpIp, FollowsTheDeviceAddressAndPublishesItOnTheMessageThread)
{
    ClientFixture fixture (80);
    auto& tree = fixture.tree;
    auto& client = *fixture.client;

    // A change made in the tree on this, the message thread, reaches the client and
    // SLAVE_CONNECTED_IP at once.
    tree.setProperty (ids::DEVICE_IP, "192.0.2.9", nullptr);
    EXPECT_EQ (client.getDeviceAddress(), "192.0.2.9");
    EXPECT_EQ (tree.getProperty (ids::SLAVE_CONNECTED_IP).toString(), "192.0.2.9");

    // From a worker the address changes at once; the tree follows on the message thread.
    std::thread ([&] { client.setDeviceAddress ("192.0.2.10"); }).join();
    EXPECT_EQ (client.getDeviceAddress(), "192.0.2.10");
    // From a worker the tree write is posted to the message thread, so the old value stays until
    // the loop runs.
    EXPECT_EQ (tree.getProperty (ids::SLAVE_CONNECTED_IP).toString(), "192.0.2.9");
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return tree.getProperty (ids::SLAVE_CONNECTED_IP).toString() == "192.0.2.10"; }));

    tree.setProperty (ids::HTTP_PORT, 8080, nullptr);
    // The port was taken at construction; changing it in the tree does not move the client.
    EXPECT_EQ (client.getHttpPort(), 80);
}

TEST (TcpIp, ShuttingDownCutsAWaitShort)
{
    auto unit = TestSupport::startLoopbackUnit();
    unit->setHttpMode (sim::HttpMode::Trickle);
    unit->setTrickle ({ 10, 300ms, true });
    ClientFixture fixture (unit->httpPort());
    // The 600000ms limit is ten minutes, and the endless trickle's 300ms gaps never reach the
    // silence limit, so only the cancel can end this fetch.
    fixture.client->setAnswerLimits ({ 1024 * 1024, 600000 });

    auto pending = std::async (std::launch::async, [&] { return fixture.client->fetch ("/dinfo", "127.0.0.1"); });
    // Waits for the connection so the cancel lands on a wait already under way.
    ASSERT_TRUE (unit->waitForConnections (1, 5s));

    // Without the cancel this answer would run for ten minutes.
    fixture.client->cancelPendingWork();
    EXPECT_EQ (pending.wait_for (60s), std::future_status::ready);
    unit->releaseHeldConnections();
}
