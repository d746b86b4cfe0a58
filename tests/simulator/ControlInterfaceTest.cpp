/*
 * Tests the simulator's program-option parser and its line-based command interpreter. The option
 * tests pass argument lists to parseProgramOptions. They check either the unit configs it fills in
 * or that it throws invalid_argument. The Commands fixture builds a new CommandInterpreter over
 * the one loopback unit for every line, so only the unit's own state carries from one command to
 * the next. Command tests check the unit's getters, what reaches sockets, or the printed lines.
 */
#include "support/Bytes.h"
#include "support/LoopbackUnit.h"
#include "support/TestSockets.h"
#include "unit_simulator/CommandInterpreter.h"
#include "unit_simulator/ProgramOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ProgramOptions, UnitOptionsFillTheConfig) {
    // Both spellings are covered: "--unit" followed by a separate value, and "--unit=value" in one
    // argument.
    const auto options = sim::parseProgramOptions(
        {"--unit", "192.0.2.2,serial=0123456789,http=80,data=50001", "--unit=192.0.2.3,http=8080,discovery=off,rate=20,stream=off,name=OVL,comp=3,stream-to=broadcast"});
    ASSERT_EQ(options.units.size(), 2u);
    const auto& first = options.units[0];
    EXPECT_EQ(first.address, "192.0.2.2");
    EXPECT_EQ(first.serial, "0123456789");
    EXPECT_EQ(first.httpPort, 80);
    EXPECT_EQ(first.dataPort, 50001);
    // Keys left out keep their defaults: the first unit has discovery on and does not stream to
    // broadcast.
    EXPECT_TRUE(first.discoveryEnabled);
    const auto& second = options.units[1];
    EXPECT_EQ(second.httpPort, 8080);
    EXPECT_FALSE(second.discoveryEnabled);
    // rate=20 becomes a 20 ms stream interval.
    EXPECT_EQ(second.streamInterval, 20ms);
    EXPECT_FALSE(second.streamRunning);
    EXPECT_EQ(second.comp, 3);
    EXPECT_TRUE(second.streamToBroadcast);
    EXPECT_FALSE(first.streamToBroadcast);
    // Commands are read unless --ignore-stdin is given.
    EXPECT_TRUE(options.readCommands);
    EXPECT_FALSE(sim::parseProgramOptions({"--ignore-stdin", "--unit", "192.0.2.2"}).readCommands);
}

TEST(ProgramOptions, MistakesAreRejected) {
    // Each list has exactly one mistake, such as no unit, a missing value, a bad address, a port
    // above 65535, a non-number, an unknown key, a key without a value, an unknown enum word or an
    // unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--unit"},
        {"--unit", "not-an-address"},
        {"--unit", "192.0.2.2,http=70000"},
        {"--unit", "192.0.2.2,http=eighty"},
        {"--unit", "192.0.2.2,colour=blue"},
        {"--unit", "192.0.2.2,serial"},
        {"--unit", "192.0.2.2,serial="},
        {"--unit", "192.0.2.2,stream=maybe"},
        {"--unit", "192.0.2.2,stream-to=everywhere"},
        {"--verbose"},
    };
    for (const auto& arguments : cases) {
        std::string joined;
        // The joined arguments label whichever case failed to throw.
        for (const auto& a : arguments) joined += a + ' ';
        EXPECT_THROW(sim::parseProgramOptions(arguments), std::invalid_argument) << joined;
    }
}

class Commands : public simtest::LoopbackUnitTest {
protected:
    std::vector<std::string> run(const std::string& line) {
        // With a one-unit list, "unit 0" is the only index that names a unit.
        sim::CommandInterpreter interpreter({unit.get()});
        return interpreter.execute(line).lines;
    }
};

struct CommandCase {
    std::string line;
    std::function<bool(const sim::Unit&)> applied;
};

TEST_F(Commands, EachCommandChangesTheUnit) {
    // The cases run in order on the same unit, so release follows override and power on follows
    // power off; each predicate checks the state right after its own line.
    const CommandCase cases[] = {
        {"unit 0 http-mode silent", [](const sim::Unit& u) { return u.httpMode() == sim::HttpMode::Silent; }},
        {"unit 0 http-mode 500", [](const sim::Unit& u) { return u.httpMode() == sim::HttpMode::ServerError; }},
        {"unit 0 http-mode normal", [](const sim::Unit& u) { return u.httpMode() == sim::HttpMode::Normal; }},
        {"unit 0 discovery twice", [](const sim::Unit& u) { return u.discoveryMode() == sim::DiscoveryMode::AnswerTwice; }},
        {"unit 0 override 3 200", [](const sim::Unit& u) { return u.knobs()[3].value == 200 && u.knobs()[3].overridden; }},
        {"unit 0 release 3", [](const sim::Unit& u) { return !u.knobs()[3].overridden; }},
        {"unit 0 set 7 64.5", [](const sim::Unit& u) { return u.knobs()[7].value == 64.5; }},
        {"unit 0 stream resume", [](const sim::Unit& u) { return u.streamRunning(); }},
        {"unit 0 stream pause", [](const sim::Unit& u) { return !u.streamRunning(); }},
        {"unit 0 power off", [](const sim::Unit& u) { return !u.running(); }},
        {"unit 0 power on", [](const sim::Unit& u) { return u.running(); }},
        {"unit 0 move 127.0.0.3", [](const sim::Unit& u) { return u.running() && u.address() == "127.0.0.3"; }},
    };
    for (const auto& c : cases) {
        // A successful command answers with the single line "ok".
        EXPECT_EQ(run(c.line), std::vector<std::string>{"ok"}) << c.line;
        EXPECT_TRUE(c.applied(*unit)) << c.line;
    }
}

// Where the stream goes shows only in where its datagrams arrive.
TEST_F(Commands, StreamDestinationsAreWhereTheStreamArrives) {
    // Port 0 lets the system pick free ports; onDataPort listens on the unit's data port on every
    // address, where a broadcast lands.
    const simtest::UdpEndpoint first("127.0.0.1", 0), second("127.0.0.2", 0);
    const simtest::UdpEndpoint onDataPort("0.0.0.0", unit->config().dataPort);
    const auto arrives = [](const simtest::UdpEndpoint& endpoint) { return endpoint.receive(kDeadline).has_value(); };

    // Address and port come in pairs; one datagram goes to each pair.
    ASSERT_EQ(run("unit 0 stream-dest 127.0.0.1 " + std::to_string(first.port()) + " 127.0.0.2 " + std::to_string(second.port())),
              std::vector<std::string>{"ok"});
    ASSERT_TRUE(unit->sendStreamDatagramNow());
    EXPECT_TRUE(arrives(first));
    EXPECT_TRUE(arrives(second));

    ASSERT_EQ(run("unit 0 stream-dest broadcast"), std::vector<std::string>{"ok"});
    ASSERT_TRUE(unit->sendStreamDatagramNow());
    EXPECT_TRUE(arrives(onDataPort));

    // Back to whoever fetched /info: nobody has, so there is nowhere to send.
    ASSERT_EQ(run("unit 0 stream-dest auto"), std::vector<std::string>{"ok"});
    // With no destination the send reports false instead of sending.
    EXPECT_FALSE(unit->sendStreamDatagramNow());
}

TEST_F(Commands, EscapedTextReachesTheWireUnchanged) {
    // Per the expected bytes, \r and \n become CR and LF, \x00 and \xff become single bytes, and
    // \s becomes a space.
    ASSERT_EQ(run("unit 0 http-custom /dinfo HTTP/1.1 200 OK\\r\\n\\r\\n\\x00\\xffbody\\s"), std::vector<std::string>{"ok"});
    const auto exchange = simtest::httpGet("127.0.0.1", unit->httpPort(), "/dinfo");
    EXPECT_EQ(exchange.answer.bytes, simtest::bytes("HTTP/1.1 200 OK\r\n\r\n\0\xff" "body "));
}

TEST_F(Commands, ObservationsArePrinted) {
    // The first request sets knob 1 to 127 and knob 3 to 64.5; the second names knob 9, which is
    // outside the eight and is logged as malformed.
    simtest::httpGet("127.0.0.1", unit->httpPort(), "/knob?1/127/3/64.5");
    simtest::httpGet("127.0.0.1", unit->httpPort(), "/knob?9/1");
    unit->overrideKnob(5, 2);

    // Eight values followed by eight override flags; knob 5 shows the hardware value 2 and flag 1.
    EXPECT_EQ(run("unit 0 knobs"), std::vector<std::string>{"knobs 0 127 0 64.5 0 2 0 0 overrides 0 0 0 0 0 1 0 0"});
    const auto requests = run("unit 0 knob-requests");
    // A count line, then one line per request ending in its query, with "malformed" appended for
    // the rejected one.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], "knob-requests 2");
    EXPECT_EQ(requests[1].substr(requests[1].size() - 13), " 1/127/3/64.5");
    EXPECT_EQ(requests[2].substr(requests[2].size() - 14), " 9/1 malformed");
    const auto stats = run("unit 0 stats");
    ASSERT_EQ(stats.size(), 1u);
    // The malformed request still counts as a /knob request.
    EXPECT_NE(stats[0].find("requests=/knob:2"), std::string::npos) << stats[0];
}

TEST_F(Commands, MistakesChangeNothingAndSayWhy) {
    // Among them are unit 1 (only unit 0 exists), knob 8 (outside 0..7), a negative delay, a
    // missing reply text, an unknown escape, port 0, an unpaired address and extra words.
    const char* cases[] = {
        "unit 1 knobs",           "unit x knobs",        "unit 0",
        "unit 0 fly",             "unit 0 http-mode sleepy", "unit 0 http-mode silent now",
        "unit 0 override 8 1",    "unit 0 override 1 lots",  "unit 0 http-delay -5",
        "unit 0 http-custom /x",  "unit 0 send-raw bad\\q",  "unit 0 stream-dest 192.0.2.1 0",
        "unit 0 stream-dest 127.0.0.1 9 127.0.0.2", "unit 0 stream-dest broadcast now", "unit 0 move nowhere",
        "unit 0 power maybe",
        "dance",
    };
    for (const char* line : cases) {
        const auto lines = run(line);
        ASSERT_EQ(lines.size(), 1u) << line;
        // rfind from position 0 tests only whether the line starts with the prefix.
        EXPECT_EQ(lines[0].rfind("error: ", 0), 0u) << line << " -> " << lines[0];
    }
    // Afterwards the unit still has its defaults, so no rejected command was partly applied.
    EXPECT_EQ(unit->httpMode(), sim::HttpMode::Normal);
    for (const auto& knob : unit->knobs()) EXPECT_TRUE(knob.value == 0 && !knob.overridden);
}

TEST_F(Commands, QuitEndsTheSession) {
    sim::CommandInterpreter interpreter({unit.get()});
    // An empty line does not end the session.
    EXPECT_FALSE(interpreter.execute("").quit);
    EXPECT_TRUE(interpreter.execute("quit").quit);
}

}  // namespace
