/*
 * Tests the device finder against simulated units through two fixtures. The first fixture serves
 * crafted pages from one loopback unit and checks how the serial, the data port and the
 * stored-address check are read, published and logged. The second builds two units on a veth pair
 * and runs the broadcast search and findDevice. It then checks the root properties, the
 * serial-array children and the log lines they leave. Both fixtures build the client, broadcast
 * and finder through LinkObjects on one shared tree, and most tests loop over a table of cases
 * with per-case state reset first.
 */
#include <gtest/gtest.h>

#include "link/DeviceTreeIdentifiers.h"
#include "link/DiscoveryTestSupport.h"
#include "qaw_broadcast/Broadcast.h"
#include "qaw_device_finder/DeviceFinder.h"
#include "qaw_tcp_ip/TcpIp.h"
#include "support/PrivateNetwork.h"
#include "support/ScopedEnvironment.h"
#include "support/SimulatedUnit.h"
#include "support/VethPair.h"

#include <functional>
#include <optional>
#include <thread>

namespace ids = QAW::DeviceTreeIds;
using namespace std::chrono_literals;
using DiscoveryTestSupport::runWhilePumping;
using DiscoveryTestSupport::settle;

namespace
{
constexpr const char* nobodyThere = "127.0.0.2";  // loopback, nothing listens on it
// Every expected log line ends with this text; matchesWildcard treats the trailing * as any text,
// so whatever the logger writes after the source file still matches.
const juce::String logSource (":::qaw_device_finder/DeviceFinder.cpp:::*:::\r\n");

/** A unit page padded past the 200 characters that a proper page has. */
std::string page (const std::string& body)
{
    // The 63-character header plus body and newline is padded with dots up to 220; for the body
    // SNR: "0123456789" (17 characters) the text is 81 long and gets 139 dots, while text already
    // 220 or longer is left as it is.
    std::string text = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + body + "\n";
    text.append (text.size() < 220 ? 220 - text.size() : 0, '.');
    return text;
}

/** The client, the broadcast service and the finder, built on one device tree the way the
    processor builds them. */
struct LinkObjects
{
    // Name and HTTP port go onto the tree before any of the three objects is built; the finder
    // gets raw pointers to the client and broadcast, so both must outlive it.
    LinkObjects (juce::ValueTree& tree, int httpPort)
    {
        tree.setProperty (ids::DEVICE_NAME, "OVL", nullptr);
        tree.setProperty (ids::HTTP_PORT, httpPort, nullptr);
        client = std::make_unique<QAW::TcpIp> ("OVL", tree);
        broadcast = std::make_unique<QAW::Broadcast> ("OVL", tree);
        finder = std::make_unique<QAW::DeviceFinder> (client.get(), broadcast.get(), tree);
    }

    // The finder goes first because it holds pointers to the other two; the broadcast's
    // stopRequested flag is set before it is destroyed, and the client goes last.
    ~LinkObjects()
    {
        finder.reset();
        broadcast->stopRequested = true;
        broadcast.reset();
        client.reset();
    }

    std::unique_ptr<QAW::TcpIp> client;
    std::unique_ptr<QAW::Broadcast> broadcast;
    std::unique_ptr<QAW::DeviceFinder> finder;
};

/** Pages of one simulated unit on loopback; no discovery. */
class DeviceFinderPages : public ::testing::Test
{
protected:
    DeviceFinderPages()
    {
        // The client is pointed at loopback, where the fixture's unit listens.
        link.client->setDeviceAddress ("127.0.0.1");
    }

    /** What has been logged since the last call. */
    juce::String newLogLines()
    {
        // The log is read whole each time and cut at the offset reached by the previous call; with
        // 500 characters logged and logSeen at 420, the last 80 come back and logSeen becomes 500,
        // so a call also discards lines nobody looked at.
        const auto all = DiscoveryTestSupport::logText (folders.localData());
        const auto fresh = all.substring (logSeen);
        logSeen = all.length();
        return fresh;
    }

    // Member order matters: the user folders exist before anything logs, the unit starts before
    // link reads its HTTP port, and finder binds only once link is built.
    TestSupport::ScopedUserFolders folders;
    std::unique_ptr<sim::Unit> unit = TestSupport::startLoopbackUnit ("0123456789");
    juce::ValueTree tree { "OVL" };
    LinkObjects link { tree, unit->httpPort() };
    QAW::DeviceFinder& finder = *link.finder;
    // Starts at zero, so the first newLogLines call returns the whole log text.
    int logSeen = 0;
};
} // namespace

// A serial is the text between the SNR: " marker and the next quote; a missing marker, missing
// closing quote, overlong serial or failed request gives "Error". Answers under 200 characters and
// an Error 404 after the first character are each logged, the 404 line first when both apply.
TEST_F (DeviceFinderPages, SerialComesFromTheDinfoPage)
{
    const auto shortAnswer = std::string ("HTTP/1.1 200 OK SNR: \"0123456789\"");
    const auto short404 = std::string ("HTTP/1.1 404 Error 404");
    const auto lengthLine = [] (const std::string& answer)
    {
        // The expected line quotes the whole answer and its size; shortAnswer is 33 characters, so
        // it reads "length is 33 returned = HTTP/1.1 200 OK SNR: ...".
        return "101:::Error in GetSerialFromDevice, length is " + juce::String ((int) answer.size()) + " returned = " + answer
             + " 1" + logSource;
    };
    const auto line404 = "101:::Error in GetSerialFromDevice, find 404 1" + logSource;

    // An empty log means the call must log nothing at all.
    struct Case { const char* name; std::string answer; juce::String ip; juce::String serial; juce::String log; };

    const Case cases[] = {
        { "serial between the marker and a quote", page ("<pre>SNR: \"0123456789\"</pre>"), "127.0.0.1", "0123456789", {} },
        { "no closing quote", page ("SNR: \"0123456789"), "127.0.0.1", "Error", {} },
        { "quotes side by side", page ("SNR: \"\" more"), "127.0.0.1", "", {} },
        { "a letter spelt long is taken byte by byte", page ("SNR: \"01\xe0\x89\x95\""), "127.0.0.1",
          juce::String::fromUTF8 ("01\xc3\xa0\xc2\x89\xc2\x95"), {} },
        { "no marker", page ("serial 0123456789"), "127.0.0.1", "Error", {} },
        { "a serial far longer than any unit's", page ("SNR: \"" + std::string (5000, '7') + "\""), "127.0.0.1", "Error", {} },
        { "shorter than 200 characters", shortAnswer, "127.0.0.1", "Error", lengthLine (shortAnswer) },
        { "Error 404 after the first character", page ("Error 404 SNR: \"0123456789\""), "127.0.0.1", "Error", line404 },
        { "short and Error 404: both lines, 404 first", short404, "127.0.0.1", "Error", line404 + lengthLine (short404) },
        { "Error 404 at the very start is not caught", "Error 404 " + page ("SNR: \"0123456789\""), "127.0.0.1", "0123456789", {} },
        { "the request fails", page ("SNR: \"0123456789\""), nobodyThere, "Error", {} },
        { "not an address", page ("SNR: \"0123456789\""), "0.0.0.0", "Error", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case replaces the unit's /dinfo answer, so only that answer is seen by the next
        // call.
        unit->setCustomAnswer ("/dinfo", c.answer);

        EXPECT_EQ (finder.GetSerialFromDevice (c.ip), c.serial);

        // Read right after the call, so the log holds only this case's lines.
        const auto log = newLogLines();
        EXPECT_TRUE (c.log.isEmpty() ? log.isEmpty() : log.matchesWildcard (c.log, false)) << log;
    }
}

// queryDevicePort returns a port and publishes it as DEVICE_PORT. An unparsable, negative or
// out-of-range number gives 0 and publishes 0, though a marker at the very end publishes nothing.
// No marker or a server error gives -1 and publishes nothing; a failed request publishes -1.
TEST_F (DeviceFinderPages, DataPortComesFromTheInfoPage)
{
    const auto answer = [] (const std::string& body) { return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + body; };
    // Written before each call so a case that publishes nothing can be told from one that
    // publishes.
    constexpr int untouched = 7;

    struct Case { const char* name; std::string answer; juce::String ip; int port; int published; };

    const Case cases[] = {
        { "five-digit number", answer ("{\"port\": 50001, \"name\": \"OVL\"}"), "127.0.0.1", 50001, 50001 },
        { "a letter where the number belongs", answer ("{\"port\": x0001}"), "127.0.0.1", 0, 0 },
        { "a negative number", answer ("{\"port\": -5}"), "127.0.0.1", 0, 0 },
        { "beyond the last port", answer ("{\"port\": 70000}"), "127.0.0.1", 0, 0 },
        { "port at the very end", answer ("port"), "127.0.0.1", 0, untouched },
        { "no port at all", answer ("{}"), "127.0.0.1", -1, untouched },
        { "server error", "HTTP/1.1 500 Internal Server Error\r\n\r\n{\"port\": 50001}", "127.0.0.1", -1, untouched },
        { "the first port counts, even inside a word", "HTTP/1.1 200 OK\r\nTransport: 12345\r\n\r\n{\"port\": 50001}",
          "127.0.0.1", 2345, 2345 },
        { "the request fails", answer ("{\"port\": 50001}"), nobodyThere, -1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        unit->setCustomAnswer ("/info", c.answer);
        tree.setProperty (ids::DEVICE_PORT, untouched, nullptr);

        EXPECT_EQ (finder.queryDevicePort (c.ip), c.port);
        EXPECT_EQ (tree.getProperty (ids::DEVICE_PORT), juce::var (c.published));
    }
}

// CheckRightDevice and tryStoredAddress run on the same stored address and serial. Check gives 1
// for the right unit or no stored serial, 2 for another serial, -1 for an improper page and -2 for
// no answer or no address. tryStoredAddress returns 1 only where the check does.
TEST_F (DeviceFinderPages, StoredAddressIsCheckedAgainstNameAndSerial)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> dinfo;  // nullopt: the unit's own page
        juce::String storedIp, storedSerial;
        // The expected results of CheckRightDevice and of tryStoredAddress.
        int check, tryStored;
        juce::String ipAfter;
        // Whether tryStoredAddress logs the code-121 line about a wrong name or serial.
        bool logs121;
    };

    // Has the marker and serial but not OVL, the device name LinkObjects puts on the tree.
    const auto withoutName = page ("Device: DEV SNR: \"0123456789\"");

    const Case cases[] = {
        { "the right unit", std::nullopt, "127.0.0.1", "0123456789", 1, 1, "127.0.0.1", false },
        { "no serial stored", std::nullopt, "127.0.0.1", "", 1, 1, "127.0.0.1", false },
        { "another serial stored", std::nullopt, "127.0.0.1", "9999999999", 2, -1, "127.0.0.1", false },
        { "a page without the name still shows a serial", withoutName, "127.0.0.1", "0123456789", -1, -1, "127.0.0.1", true },
        { "404 anywhere after the first character", page ("OVL SNR: \"0124049999\""), "127.0.0.1", "0124049999", -1, -1,
          "127.0.0.1", true },
        { "not a unit page and no serial: the address is cleared", std::string ("HTTP/1.1 200 OK OVL"), "127.0.0.1", "", -1, -1,
          "", true },
        { "nothing listening", std::nullopt, nobodyThere, "", -2, -1, nobodyThere, false },
        { "no stored address", std::nullopt, "", "", -2, -1, "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Rows without a page let the unit serve its own page, whose serial is the one it was
        // started with.
        if (c.dinfo)
            unit->setCustomAnswer ("/dinfo", *c.dinfo);
        else
            unit->clearCustomAnswer ("/dinfo");

        tree.setProperty (ids::DEVICE_IP, c.storedIp, nullptr);
        tree.setProperty (ids::SERIAL, c.storedSerial, nullptr);

        // The unit takes connections in the order they came: once one more request is answered,
        // the last row's closing probe, which carries no request, has been counted too.
        link.client->fetch ("/dinfo", "127.0.0.1");
        // Cleared only after that request, so connectionCount counts just what the finder does
        // next.
        unit->clearObservations();

        EXPECT_EQ (finder.CheckRightDevice(), c.check);
        // Drops the check's own log lines so the code-121 test sees only tryStoredAddress's.
        newLogLines();

        EXPECT_EQ (finder.tryStoredAddress(), c.tryStored);
        EXPECT_EQ (tree.getProperty (ids::DEVICE_IP).toString(), c.ipAfter);
        EXPECT_EQ (newLogLines().contains ("121:::Could load a ip and a device is answering but has not the right device "
                                           "name or serial number:::qaw_device_finder/DeviceFinder.cpp:::"), c.logs121);

        // With no stored address the finder must not connect at all.
        if (c.storedIp.isEmpty())
        {
            EXPECT_EQ (unit->connectionCount(), 0);  // not even a probe
        }
    }
}

TEST_F (DeviceFinderPages, ACheckOfAnImproperPageLogsWhatItFound)
{
    tree.setProperty (ids::DEVICE_IP, "127.0.0.1", nullptr);
    // No stored serial, so a proper page passes on the name alone.
    tree.setProperty (ids::SERIAL, "", nullptr);

    // 19 characters, well under 200, so the length line reports 19 and this whole answer.
    const auto shortAnswer = std::string ("HTTP/1.1 200 OK OVL");
    const auto short404 = std::string ("HTTP/1.1 404 OVL");
    const auto lengthLine = [] (const std::string& answer)
    {
        return "101:::Error in CheckRightDevice, length is " + juce::String ((int) answer.size()) + " returned = " + answer
             + " 1" + logSource;
    };
    // Unlike the serial's, this line names nothing after the marker.
    const auto line404 = "101:::Error in CheckRightDevice, find 404" + logSource;

    struct Case { const char* name; std::string answer; int check; juce::String log; };

    const Case cases[] = {
        { "a proper page", page ("OVL SNR: \"0123456789\""), 1, {} },
        { "404 after the first character", page ("OVL SNR: \"0124049999\""), -1, line404 },
        { "shorter than 200 characters", shortAnswer, -1, lengthLine (shortAnswer) },
        { "short and 404: both lines, 404 first", short404, -1, line404 + lengthLine (short404) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        unit->setCustomAnswer ("/dinfo", c.answer);
        newLogLines();

        EXPECT_EQ (finder.CheckRightDevice(), c.check);

        const auto log = newLogLines();
        EXPECT_TRUE (c.log.isEmpty() ? log.isEmpty() : log.matchesWildcard (c.log, false)) << log;
    }
}

TEST_F (DeviceFinderPages, FollowsTheTreeThatReplacedTheStateAndWritesIntoIt)
{
    tree.setProperty (ids::DEVICE_IP, nobodyThere, nullptr);
    // Nothing listens at the stored address, so the check gives -2 on the first tree.
    EXPECT_EQ (finder.CheckRightDevice(), -2);

    // A preset load swaps the state: the finder must read and write the new one.
    juce::ValueTree loaded ("OVL");
    loaded.setProperty (ids::DEVICE_NAME, "OVL", nullptr);
    loaded.setProperty (ids::DEVICE_IP, "127.0.0.1", nullptr);
    loaded.setProperty (ids::SERIAL, "0123456789", nullptr);
    // The fixture's tree variable now shares loaded's data, while old keeps the first state so the
    // test can confirm nothing was written there.
    const auto old = tree;
    tree = loaded;

    EXPECT_EQ (finder.CheckRightDevice(), 1);

    // Published from a separate thread; settle gives the posted change time to land before the
    // checks.
    std::thread ([this] { finder.publishProperty (ids::DEVICE_FINDER_RESULT, 1); }).join();
    settle();
    EXPECT_EQ (loaded.getProperty (ids::DEVICE_FINDER_RESULT), juce::var (1));
    EXPECT_FALSE (old.hasProperty (ids::DEVICE_FINDER_RESULT));
}

// A second finder on the same tree replaces the name array rather than adding one: the marker set
// through the first disappears, one array remains, and it stays after the second finder is
// destroyed.
TEST (DeviceFinder, ASecondFinderLeavesExactlyOneNameArrayItsOwn)
{
    juce::ValueTree tree ("OVL");
    LinkObjects first (tree, 80);
    ASSERT_EQ (tree.getNumChildren(), 2);  // the device list and the name array
    // A marker property that tells the first finder's array from any replacement.
    tree.getChildWithName (ids::DNAME_ARRAY).setProperty ("firstFinder", true, nullptr);

    auto second = std::make_unique<QAW::DeviceFinder> (first.client.get(), first.broadcast.get(), tree);

    int nameArrays = 0;

    for (const auto& child : tree)
        nameArrays += child.hasType (ids::DNAME_ARRAY) ? 1 : 0;

    EXPECT_EQ (nameArrays, 1);
    EXPECT_FALSE (tree.getChildWithName (ids::DNAME_ARRAY).hasProperty ("firstFinder"));

    second.reset();
    EXPECT_TRUE (tree.getChildWithName (ids::DNAME_ARRAY).isValid());  // the finder leaves it behind
}

//==============================================================================
namespace
{
/** Units A (192.0.2.2, serial 1111111111) and B (192.0.2.3, serial 2222222222) on one end
    of a veth pair, the computer at 192.0.2.1 on the other, all HTTP on port 8080. */
class DeviceFinderSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skips the test where no private network or ip tool is available, since the veth pair
        // needs both.
        SIMTEST_REQUIRE_PRIVATE_NETWORK();

        if (! simtest::haveIpTool())
            GTEST_SKIP() << "the 'ip' tool is needed to build veth pairs";

        ASSERT_TRUE (DiscoveryTestSupport::buildTwoUnitNetwork ("dfa", "dfb", pair, unitA, unitB));
        // Port 8080 matches the units' HTTP port on the veth network.
        link = std::make_unique<LinkObjects> (tree, 8080);
    }

    void TearDown() override
    {
        // Torn down in reverse of building: the finder and its link go before the units and the
        // veth pair they use.
        link.reset();
        unitA.reset();
        unitB.reset();
        pair.reset();
    }

    /** Units back to normal and the tree to a fresh search's start. */
    void reset (const juce::String& storedIp, const juce::String& storedSerial)
    {
        // Both units return to answering discovery and serving their normal pages, with probe and
        // connection counts cleared.
        for (auto* unit : { unitA.get(), unitB.get() })
        {
            unit->setDiscoveryMode (sim::DiscoveryMode::Answer);
            unit->setHttpMode (sim::HttpMode::Normal);
            unit->clearCustomAnswer ("/dinfo");
            unit->clearObservations();
        }

        // Walks backwards because removeChild shifts later children down; with serial arrays at 0
        // and 1, removing 1 then 0 gets both, while a forward walk would skip one.
        for (int i = tree.getNumChildren(); --i >= 0;)
            if (tree.getChild (i).hasType (ids::SERIAL_ARRAY))
                tree.removeChild (i, nullptr);

        // Removed so each case starts as a fresh search; expectations of absence rely on these
        // being gone.
        for (const auto& id : { ids::DEVICE_PORT, ids::DEVICE_FINDER, ids::DEVICE_CHECKER, ids::DEVICE_FINDER_RESULT,
                                ids::DEVICE_FINDER_SEARCHING, ids::SERIAL_ALERT_WRONG_SERIAL, ids::SEARCHING_DEVICE_NUMBER,
                                ids::CONNECTION })
            tree.removeProperty (id, nullptr);

        tree.setProperty (ids::DEVICE_IP, storedIp, nullptr);
        tree.setProperty (ids::SERIAL, storedSerial, nullptr);
    }

    int serialArrays() const
    {
        int count = 0;

        for (const auto& child : tree)
            count += child.hasType (ids::SERIAL_ARRAY) ? 1 : 0;

        return count;
    }

    template <typename Work>
    int runSearch (Work work)
    {
        // An empty result becomes -99, which no case expects, so it fails the comparison.
        const auto result = runWhilePumping (work);
        settle();
        return result.value_or (-99);
    }

    juce::ValueTree tree { "OVL" };
    std::unique_ptr<simtest::VethPair> pair;
    std::unique_ptr<sim::Unit> unitA, unitB;
    std::unique_ptr<LinkObjects> link;
};

using Arrange = std::function<void (sim::Unit& a, sim::Unit& b)>;

const Arrange bothAnswer = [] (sim::Unit&, sim::Unit&) {};
// Silences B's discovery answers, leaving A the only unit a broadcast finds.
const Arrange onlyAAnswers = [] (sim::Unit&, sim::Unit& b) { b.setDiscoveryMode (sim::DiscoveryMode::Silent); };
const Arrange nobodyAnswers = [] (sim::Unit& a, sim::Unit& b)
{
    a.setDiscoveryMode (sim::DiscoveryMode::Silent);
    b.setDiscoveryMode (sim::DiscoveryMode::Silent);
};

/** Expected root properties; nullopt means the property must be absent. */
using Expectations = std::vector<std::pair<juce::Identifier, std::optional<juce::var>>>;

// A value compares equal to the property; nullopt demands the property be missing, and either
// failure names the property and what it holds.
void expectProperties (const juce::ValueTree& tree, const Expectations& expected)
{
    for (const auto& [id, value] : expected)
    {
        if (value)
        {
            EXPECT_EQ (tree.getProperty (id), *value) << id.toString() << " is " << tree.getProperty (id).toString().toStdString();
        }
        else
        {
            EXPECT_FALSE (tree.hasProperty (id)) << id.toString() << " = " << tree.getProperty (id).toString();
        }
    }
}
} // namespace

// searchByBroadcast gives -10 when nobody answers. It gives 1 for the only unit whatever serial is
// stored, or for the unit whose serial is stored. A lone unit refusing TCP gives -2 with its
// address kept, and two units without the stored serial give 12, with both listed as serial
// arrays.
TEST_F (DeviceFinderSearch, SearchByBroadcastTakesOneUnitOrListsTheOthers)
{
    struct Case
    {
        const char* name;
        Arrange arrange;
        juce::String storedSerial;
        int result;
        Expectations expected;
        std::optional<int> serialArrays;  // nullopt: depends on the order in which the units answered
    };

    const Case cases[] = {
        { "nobody answers", nobodyAnswers, "", -10, { { ids::DEVICE_IP, juce::var ("") }, { ids::SERIAL, juce::var ("") } }, 0 },
        { "the only unit is taken whatever serial is stored", onlyAAnswers, "9999999999", 1,
          { { ids::DEVICE_IP, juce::var ("192.0.2.2") }, { ids::SERIAL, juce::var ("1111111111") } }, 0 },
        { "the only unit refuses TCP: its address stays published",
          [] (sim::Unit& a, sim::Unit& b) { onlyAAnswers (a, b); a.setHttpMode (sim::HttpMode::Refuse); }, "5555555555", -2,
          { { ids::DEVICE_IP, juce::var ("192.0.2.2") }, { ids::SERIAL, juce::var ("5555555555") } }, 0 },
        { "the stored serial picks its unit", bothAnswer, "2222222222", 1,
          { { ids::DEVICE_IP, juce::var ("192.0.2.3") }, { ids::SERIAL, juce::var ("2222222222") } }, std::nullopt },
        { "a serial that no unit has", bothAnswer, "9999999999", 12,
          { { ids::DEVICE_IP, juce::var ("") }, { ids::SERIAL, juce::var ("9999999999") } }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reset ({}, c.storedSerial);
        c.arrange (*unitA, *unitB);

        juce::String taken;
        EXPECT_EQ (runSearch ([&] { return link->finder->searchByBroadcast (taken); }), c.result);
        expectProperties (tree, c.expected);
        // The taken address is filled only on success and then equals the published DEVICE_IP.
        EXPECT_EQ (taken, c.result == 1 ? tree.getProperty (ids::DEVICE_IP).toString() : juce::String());
        if (c.serialArrays)
        {
            EXPECT_EQ (serialArrays(), *c.serialArrays);
        }
        // A search never sets CONNECTION itself.
        EXPECT_FALSE (tree.hasProperty (ids::CONNECTION));
    }
}

// findDevice first tries the stored address and only sweeps by broadcast when that fails. Each
// case reports the result in DEVICE_FINDER_RESULT and logs a code-35 line only when a unit is
// found.
TEST_F (DeviceFinderSearch, FindDeviceReportsItsOutcomeWithoutMarkingAConnection)
{
    TestSupport::ScopedUserFolders folders;

    struct Case
    {
        const char* name;
        Arrange arrange;
        juce::String storedIp, storedSerial;
        int result;
        Expectations expected;
        const char* logLine;  // the code-35 line, or nullptr for none
        bool sweeps;
    };

    // B's page has its serial but no SNR: " marker, so no serial can be read from it.
    const auto noMarker = [] (sim::Unit&, sim::Unit& b) { b.setCustomAnswer ("/dinfo", page ("OVL unit, serial 2222222222")); };

    const Case cases[] = {
        { "the stored address is the right unit", bothAnswer, "192.0.2.3", "2222222222", 1,
          { { ids::DEVICE_IP, juce::var ("192.0.2.3") }, { ids::SERIAL, juce::var ("2222222222") },
            { ids::DEVICE_PORT, juce::var (50001) }, { ids::DEVICE_FINDER, juce::var (false) },
            { ids::DEVICE_CHECKER, juce::var (false) }, { ids::DEVICE_FINDER_RESULT, juce::var (1) } },
          "35:::Device gefunden :::", false },
        { "the stored unit's page has no serial marker: SERIAL is kept", noMarker, "192.0.2.3", "2222222222", 1,
          { { ids::SERIAL, juce::var ("2222222222") }, { ids::DEVICE_PORT, juce::var (50001) },
            { ids::DEVICE_FINDER_RESULT, juce::var (1) } },
          "35:::Device gefunden :::", false },
        { "one unit found by broadcast", onlyAAnswers, "", "", 1,
          { { ids::DEVICE_IP, juce::var ("192.0.2.2") }, { ids::SERIAL, juce::var ("1111111111") },
            { ids::DEVICE_PORT, juce::var (50001) }, { ids::DEVICE_FINDER, juce::var (false) },
            { ids::DEVICE_CHECKER, std::nullopt }, { ids::DEVICE_FINDER_RESULT, juce::var (1) } },
          "35::: Mit Broadcast Device gefunden :::", true },
        { "nobody answers", nobodyAnswers, "", "", -1,
          { { ids::DEVICE_FINDER, juce::var (false) }, { ids::DEVICE_FINDER_RESULT, juce::var (-1) },
            { ids::DEVICE_PORT, std::nullopt } },
          nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reset (c.storedIp, c.storedSerial);
        c.arrange (*unitA, *unitB);
        // Offset into the log, so only this case's lines are examined below.
        const auto logBefore = DiscoveryTestSupport::logText (folders.localData()).length();

        EXPECT_EQ (runSearch ([&] { return link->finder->findDevice(); }), c.result);

        expectProperties (tree, c.expected);
        // Every case ends with SEARCHING_DEVICE_NUMBER at 1, the searching flag off and no
        // CONNECTION property.
        expectProperties (tree, { { ids::SEARCHING_DEVICE_NUMBER, juce::var (1) },
                                  { ids::DEVICE_FINDER_SEARCHING, juce::var (false) },
                                  { ids::CONNECTION, std::nullopt } });
        // Probe counts were cleared by reset, so any probe here means findDevice swept by
        // broadcast.
        EXPECT_EQ (unitA->discoveryProbeCount() + unitB->discoveryProbeCount() > 0, c.sweeps);

        const auto log = DiscoveryTestSupport::logText (folders.localData()).substring (logBefore);
        // A code-35 line appears exactly when the case names one.
        EXPECT_EQ (log.contains ("35:::"), c.logLine != nullptr) << log;

        if (c.logLine != nullptr)
        {
            EXPECT_TRUE (log.contains (juce::String (c.logLine) + "qaw_device_finder/DeviceFinder.cpp:::")) << log;
        }
    }
}

TEST_F (DeviceFinderSearch, SeveralUnitsWithoutTheStoredSerialRaiseTheAlertAndAreListedOnce)
{
    reset ({}, "9999999999");

    // Two searches in a row must still leave just two serial arrays, so units already listed are
    // not added again.
    for (int search = 0; search < 2; ++search)
    {
        SCOPED_TRACE (search);
        EXPECT_EQ (runSearch ([&] { return link->finder->findDevice(); }), 1);
        EXPECT_EQ (serialArrays(), 2);
        expectProperties (tree, { { ids::SERIAL_ALERT_WRONG_SERIAL, juce::var (true) }, { ids::DEVICE_FINDER_RESULT, juce::var (1) },
                                  { ids::DEVICE_FINDER_SEARCHING, juce::var (false) }, { ids::SERIAL, juce::var ("9999999999") },
                                  { ids::DEVICE_PORT, std::nullopt }, { ids::CONNECTION, std::nullopt } });
    }

    juce::StringArray serials;

    for (const auto& child : tree)
        if (child.hasType (ids::SERIAL_ARRAY))
            serials.add (child.getChildWithName (ids::SERIAL_ARRAY_ITEM).getProperty (ids::SERIAL).toString());

    // Sorted because the units may answer in either order.
    serials.sort (false);
    EXPECT_EQ (serials.joinIntoString (","), "1111111111,2222222222");
}
