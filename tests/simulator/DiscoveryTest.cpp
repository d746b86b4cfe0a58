/*
 * Tests how the simulated units answer discovery probes on UDP port 4029, with real broadcasts
 * over two veth pairs in the test's private network. The fixture builds both pairs and their
 * addresses, starts three quiet units with discovery on, and binds the computer's socket on port
 * 4028. collect gathers replies until it has enough or the deadline passes. Tests check each
 * reply's source, port and bytes, along with the units' counts of probes answered or ignored and
 * replies sent. TearDown stops the units before the pairs go away.
 */
#include "support/PrivateNetwork.h"
#include "support/SimulatedUnit.h"
#include "support/TestSockets.h"
#include "support/VethPair.h"
#include "unit_simulator/Unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

using simtest::kDeadline;
// Only this exact text gets an answer; near misses are ignored, as the test further down checks.
const std::string kProbe = "Ciao Mac ist hier";

// A unit answers a probe with its name and its serial in quotes.
std::string unitReply(const std::string& serial) { return "OVL: \"" + serial + "\""; }

// Two subnets, each on its own veth pair inside the test's namespace: the computer holds
// the first address of each, units sit on the other end.
//   sa 192.0.2.1    <-> sb 192.0.2.2 (unit A), 192.0.2.3 (unit B), 192.0.2.9 (spare)
//   sc 198.51.100.1 <-> sd 198.51.100.2 (unit C)
class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        SIMTEST_REQUIRE_PRIVATE_NETWORK();
        // Without the ip tool no veth pair can be built, so the test is skipped rather than
        // failed.
        if (!simtest::haveIpTool()) GTEST_SKIP() << "the 'ip' tool is needed to build veth pairs";
        near = std::make_unique<simtest::VethPair>("sa", "sb");
        far = std::make_unique<simtest::VethPair>("sc", "sd");
        ASSERT_TRUE(near->ready() && far->ready());
        ASSERT_TRUE(near->addAddress("sa", "192.0.2.1/24") && near->addAddress("sb", "192.0.2.2/24") &&
                    near->addAddress("sb", "192.0.2.3/24") && near->addAddress("sb", "192.0.2.9/24") &&
                    far->addAddress("sc", "198.51.100.1/24") && far->addAddress("sd", "198.51.100.2/24"));

        unitA = startUnit("192.0.2.2", "1111111111");
        unitB = startUnit("192.0.2.3", "2222222222");
        unitC = startUnit("198.51.100.2", "3333333333");
        computer = std::make_unique<simtest::UdpEndpoint>("0.0.0.0", 4028, true);
    }

    void TearDown() override {
        units.clear();  // before the interfaces go away
    }

    sim::Unit* startUnit(const std::string& address, const std::string& serial) {
        // The quiet config is the starting point, with discovery switched on.
        auto config = TestSupport::quietUnitConfig(address, serial);
        config.discoveryEnabled = true;
        units.push_back(TestSupport::startUnit(config));
        return units.back().get();
    }

    std::vector<simtest::Datagram> collect(std::size_t count) {
        std::vector<simtest::Datagram> replies;
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // Stops at count replies or the deadline, polling in 100 ms slices, so a missing answer
        // shows as a shorter vector.
        while (replies.size() < count && std::chrono::steady_clock::now() < deadline)
            if (auto reply = computer->receive(100ms)) replies.push_back(*reply);
        return replies;
    }

    std::unique_ptr<simtest::VethPair> near;
    std::unique_ptr<simtest::VethPair> far;
    std::vector<std::unique_ptr<sim::Unit>> units;
    sim::Unit* unitA = nullptr;
    sim::Unit* unitB = nullptr;
    sim::Unit* unitC = nullptr;
    std::unique_ptr<simtest::UdpEndpoint> computer;
};

TEST_F(Discovery, EachUnitOnTheProbedSubnetAnswersOnceFromItsOwnAddress) {
    struct Case {
        std::string broadcast;
        std::vector<sim::Unit*> answering;
    };
    const Case cases[] = {{"192.0.2.255", {unitA, unitB}}, {"198.51.100.255", {unitC}}};

    for (const auto& c : cases) {
        // Counters and queued replies from the previous case are cleared, so each case's counts
        // start at zero.
        for (auto& unit : units) unit->clearObservations();
        computer->drain();
        ASSERT_TRUE(computer->sendTo(c.broadcast, 4029, kProbe));

        auto replies = collect(c.answering.size());
        ASSERT_EQ(replies.size(), c.answering.size()) << c.broadcast;
        for (const auto* unit : c.answering) {
            const auto& config = unit->config();
            const auto reply = std::find_if(replies.begin(), replies.end(),
                                            [&](const auto& r) { return r.fromAddress == config.address; });
            ASSERT_NE(reply, replies.end()) << config.address << " did not answer " << c.broadcast;
            // Replies leave from the discovery port itself.
            EXPECT_EQ(reply->fromPort, 4029);
            EXPECT_EQ(reply->bytes, unitReply(config.serial));
        }

        // The sender hears its own broadcast looped back on the outgoing interface and the
        // peer end hears it off the wire: every unit sees both copies, and only a unit on
        // the probed subnet may take exactly one of them.
        for (auto& unit : units) {
            const bool answers = std::count(c.answering.begin(), c.answering.end(), unit.get()) == 1;
            ASSERT_TRUE(unit->waitForIgnoredProbes(answers ? 1 : 2, kDeadline)) << unit->config().address;
            ASSERT_TRUE(unit->waitForProbes(answers ? 1 : 0, kDeadline)) << unit->config().address;
            EXPECT_EQ(unit->discoveryProbeCount(), answers ? 1 : 0) << unit->config().address;
            EXPECT_EQ(unit->discoveryReplyCount(), answers ? 1 : 0) << unit->config().address;
        }
    }
}

TEST_F(Discovery, UnicastProbeIsAnsweredByTheAddressedUnit) {
    // A unicast probe reaches B alone, so A sees no probe at all.
    ASSERT_TRUE(computer->sendTo("192.0.2.3", 4029, kProbe));
    const auto replies = collect(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].fromAddress, "192.0.2.3");
    EXPECT_EQ(replies[0].bytes, unitReply("2222222222"));
    EXPECT_EQ(unitA->discoveryProbeCount(), 0);
}

TEST_F(Discovery, OtherDatagramsOnTheDiscoveryPortAreIgnored) {
    // A trailing "!", lower case and an empty datagram: unit A ignores both copies of each and
    // sends no reply.
    for (const std::string& text : {std::string("Ciao Mac ist hier!"), std::string("ciao mac ist hier"), std::string()}) {
        unitA->clearObservations();
        ASSERT_TRUE(computer->sendTo("192.0.2.255", 4029, text));
        ASSERT_TRUE(unitA->waitForIgnoredProbes(2, kDeadline)) << '"' << text << '"';
        EXPECT_EQ(unitA->discoveryReplyCount(), 0);
    }
}

struct ModeCase {
    const char* label;
    std::function<void(sim::Unit&)> configure;
    std::vector<std::string> expectedSources;
    std::string expectedBytes;
};

// Which reply texts the computer accepts, its own reply reader settles in the computer's tests;
// here the unit only has to send what it was told to.
TEST_F(Discovery, ScriptedRepliesReachTheComputerAsConfigured) {
    const std::string normal = unitReply("1111111111");
    // Each case gives its setup, the expected reply sources in arrival order and the expected
    // bytes: silent sends none, twice sends two identical replies, the raw reply goes out
    // unchanged, and the spoofed reply comes from the spare address.
    const ModeCase cases[] = {
        {"silent", [](sim::Unit& u) { u.setDiscoveryMode(sim::DiscoveryMode::Silent); }, {}, ""},
        {"twice", [](sim::Unit& u) { u.setDiscoveryMode(sim::DiscoveryMode::AnswerTwice); },
         {"192.0.2.2", "192.0.2.2"}, normal},
        {"raw reply", [](sim::Unit& u) { u.setDiscoveryRawReply("XOVL 1111111111\xff fw 3.1.7"); },
         {"192.0.2.2"}, "XOVL 1111111111\xff fw 3.1.7"},
        {"spoofed source", [](sim::Unit& u) { u.setDiscoverySpoofSource("192.0.2.9"); }, {"192.0.2.9"}, normal},
    };
    // B stays silent, so every reply on this subnet comes from A.
    unitB->setDiscoveryMode(sim::DiscoveryMode::Silent);

    for (const auto& c : cases) {
        // A goes back to its defaults before each case, so no setting carries into the next case.
        unitA->setDiscoveryMode(sim::DiscoveryMode::Answer);
        unitA->setDiscoveryRawReply(std::nullopt);
        unitA->setDiscoverySpoofSource(std::nullopt);
        c.configure(*unitA);
        unitA->clearObservations();
        computer->drain();

        ASSERT_TRUE(computer->sendTo("192.0.2.255", 4029, kProbe)) << c.label;
        // Waits until A has taken the probe before counting its replies.
        ASSERT_TRUE(unitA->waitForProbes(1, kDeadline)) << c.label;
        EXPECT_EQ(unitA->discoveryReplyCount(), static_cast<int>(c.expectedSources.size())) << c.label;

        const auto replies = collect(c.expectedSources.size());
        ASSERT_EQ(replies.size(), c.expectedSources.size()) << c.label;
        for (std::size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i].fromAddress, c.expectedSources[i]) << c.label;
            EXPECT_EQ(replies[i].bytes, c.expectedBytes) << c.label;
        }
    }
}

}  // namespace
