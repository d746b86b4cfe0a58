/*
 * Tests the simulator program as a whole by running it as a child process through `ChildProcess`.
 * Each test talks to the program over stdin and stdout in lines, and reaches its HTTP port over
 * loopback. The program prints `ready` before it serves, and answers commands such as `unit 0
 * knobs` or `unit 0 http-mode`. The tests also check every way of ending it, and the exit codes it
 * gives when it cannot start.
 */
#include "support/ChildProcess.h"
#include "support/ClientRules.h"
#include "support/PrivateNetwork.h"
#include "support/TestSockets.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;
using simtest::kDeadline;

class Program : public ::testing::Test {
protected:
    void SetUp() override { SIMTEST_REQUIRE_PRIVATE_NETWORK(); }

    // A fixed port is fine: every test process has a namespace of its own.
    static std::vector<std::string> command(const std::string& unit = "127.0.0.1,http=8080,discovery=off,stream=off") {
        return {UNIT_SIM_PROGRAM, "--unit", unit};
    }
};

TEST_F(Program, ServesOnceReadyAndObeysCommands) {
    simtest::ChildProcess program(command());
    ASSERT_TRUE(program.started());
    // HTTP requests are made only after `ready`, because the port may not be open before that.
    ASSERT_EQ(program.readLine(kDeadline), "ready");

    const auto page = simtest::httpGet("127.0.0.1", 8080, "/dinfo");
    EXPECT_EQ(simtest::client::serialFromDeviceInfo(page.answer.bytes), "0123456789");
    simtest::httpGet("127.0.0.1", 8080, "/knob?2/99");

    program.writeLine("unit 0 knobs");
    // The reply lists the 8 knob values and then 8 override flags; knob 2 holds 99 from the
    // request above.
    EXPECT_EQ(program.readLine(kDeadline), "knobs 0 0 99 0 0 0 0 0 overrides 0 0 0 0 0 0 0 0");
    program.writeLine("unit 0 http-mode refuse");
    EXPECT_EQ(program.readLine(kDeadline), "ok");
    // `refuse` takes effect as soon as the program answers `ok`: the port now rejects connections.
    EXPECT_EQ(simtest::connectTo("127.0.0.1", 8080).error, ECONNREFUSED);

    program.writeLine("quit");
    EXPECT_EQ(program.readLine(kDeadline), "ok");
    EXPECT_EQ(program.waitForExit(kDeadline), 0);
}

TEST_F(Program, EndsCleanlyOnEveryWayOfBeingToldTo) {
    const std::pair<const char*, std::function<void(simtest::ChildProcess&)>> endings[] = {
        {"quit", [](simtest::ChildProcess& p) { p.writeLine("quit"); }},
        {"end of input", [](simtest::ChildProcess& p) { p.closeInput(); }},
        {"SIGTERM", [](simtest::ChildProcess& p) { p.signal(SIGTERM); }},
        {"SIGINT", [](simtest::ChildProcess& p) { p.signal(SIGINT); }},
    };
    // Each ending gets a fresh program, so every way of ending is tested on its own.
    for (const auto& [label, end] : endings) {
        simtest::ChildProcess program(command());
        ASSERT_EQ(program.readLine(kDeadline), "ready") << label;
        // A held connection must not keep the program from ending.
        program.writeLine("unit 0 http-mode silent");
        ASSERT_EQ(program.readLine(kDeadline), "ok") << label;
        // The request below is left unanswered, so the program ends with a held connection still
        // open.
        auto held = simtest::connectTo("127.0.0.1", 8080);
        simtest::sendText(held.socket, "GET /dinfo HTTP/1.1\r\n\r\n");

        end(program);
        EXPECT_EQ(program.waitForExit(kDeadline), 0) << label;
    }
}

TEST_F(Program, WithoutCommandsItRunsUntilASignal) {
    auto arguments = command();
    // The flag goes right after the program path, ahead of `--unit`.
    arguments.insert(arguments.begin() + 1, "--ignore-stdin");
    simtest::ChildProcess program(arguments);
    ASSERT_EQ(program.readLine(kDeadline), "ready");
    // With `--ignore-stdin`, end of input does not stop the program; the request below shows it is
    // still serving.
    program.closeInput();

    const auto page = simtest::httpGet("127.0.0.1", 8080, "/dinfo");
    EXPECT_EQ(simtest::client::serialFromDeviceInfo(page.answer.bytes), "0123456789");
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitForExit(kDeadline), 0);
}

TEST_F(Program, RefusesToStartWithoutAUsableUnit) {
    // A missing or unreadable unit spec exits with 2, and an address no interface carries exits
    // with 1.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{UNIT_SIM_PROGRAM}, 2},
        {{UNIT_SIM_PROGRAM, "--unit", "127.0.0.1,http=nope"}, 2},
        {command("192.0.2.77,http=8080"), 1},  // no interface carries that address here
    };
    for (const auto& [arguments, code] : cases) {
        simtest::ChildProcess program(arguments);
        // A program that cannot start never prints `ready`, so no line arrives before its output
        // closes.
        EXPECT_EQ(program.readLine(kDeadline), std::nullopt) << arguments.back();
        EXPECT_EQ(program.waitForExit(kDeadline), code) << arguments.back();
    }
}

}  // namespace
