#include "processor/ConnectionScenarioSupport.h"

#include <algorithm>
#include <functional>

// One instance against simulated units: how it finds, keeps, loses and finds again its unit.

namespace
{
using namespace Scenario;

TEST_F (UnitNetwork, WithoutAnEditorNothingTouchesTheNetworkThenAFreshInstanceAdoptsTheUnit)
{
    unitB->powerOff();
    auto& instance = addInstance();

    // Several timer ticks pass, and with them the moments a kick would come.
    TestSupport::pumpFor (1500);
    EXPECT_EQ (unitA->connectionCount(), 0);
    EXPECT_EQ (unitA->discoveryProbeCount(), 0);
    EXPECT_FALSE (instance.connected());

    instance.openEditor();
    ASSERT_TRUE (instance.waitUntilAppliedTo (addressA));
    EXPECT_EQ (instance.tree()[ids::SERIAL].toString(), juce::String (serialA));
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return instance.value ("5") == 55.0f; }));
    EXPECT_EQ (instance.value ("1"), 11.0f);
    EXPECT_FALSE ((bool) instance.tree()[ids::PLUGIN_INIT]);
    EXPECT_EQ (instance.processor->getHeldSerial(), juce::String (serialA));

    TestSupport::pumpFor (300);
    EXPECT_EQ (unitA->requestCount ("/knob"), 0) << "adopting the unit's values sends nothing back";
}

TEST_F (UnitNetwork, ARestoredUnitIsFoundAmongOthersAndGetsTheValuesInOneRequest)
{
    // Only B answers the broadcast search; A is heard by the listening probe.
    unitA->setDiscoveryMode (sim::DiscoveryMode::Silent);
    auto& instance = addInstance();
    instance.restore (savedState (serialA, 100.0f));
    instance.openEditor();

    ASSERT_TRUE (instance.waitUntilAppliedTo (addressA));
    ASSERT_TRUE (waitForKnobRequests (*unitA, 1, 5000));
    TestSupport::pumpFor (300);

    const auto batches = knobBatches (*unitA);
    ASSERT_EQ (batches.size(), 1u);
    ASSERT_EQ (batches[0].size(), 8u);

    for (const auto& pair : batches[0])
        EXPECT_EQ (pair.value, pair.id == 0 ? 0.0 : 100.0 + pair.id) << "knob " << pair.id;

    EXPECT_EQ (unitB->requestCount ("/knob"), 0);
    EXPECT_EQ (instance.value ("3"), 103.0f) << "the unit's data does not overwrite the restored values";
}

TEST_F (UnitNetwork, AnAbsentHeldUnitIsWaitedForWhileAnotherAnswers)
{
    unitA->powerOff();
    auto& instance = addInstance();
    instance.restore (savedState (serialA, 50.0f));

    int reasonChanges = 0;
    struct ReasonCounter final : juce::ValueTree::Listener
    {
        explicit ReasonCounter (int& c) : count (c) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { count += id == ids::ARBITRATION_REASON; }
        int& count;
    } counter { reasonChanges };
    auto tree = instance.tree();
    tree.addListener (&counter);

    instance.openEditor();

    // Two attempts ask B for its serial over the listening probe, and turn it down.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitB->requestCount ("/dinfo") >= 2 && instance.arbitration().isNotEmpty(); },
                                         connectTimeoutMs));
    EXPECT_TRUE (instance.arbitration().contains (serialA));
    EXPECT_EQ (reasonChanges, 1);
    EXPECT_TRUE (instance.deviceIp().isEmpty());
    EXPECT_FALSE (instance.connected());
    EXPECT_TRUE (instance.tree()[ids::SERIAL].toString().isEmpty()) << "B's serial must not become the saved one";
    EXPECT_EQ (unitB->requestCount ("/knob"), 0);
    EXPECT_EQ (instance.value ("2"), 52.0f);

    // A streams nothing until the values have gone, so nothing it sends can end the initial
    // synchronisation in their place.
    unitA->pauseStream();
    unitA->powerOn();
    ASSERT_TRUE (instance.waitUntilAppliedTo (addressA));
    ASSERT_TRUE (waitForKnobRequests (*unitA, 1, 5000));
    EXPECT_EQ (knobBatches (*unitA)[0].size(), 8u);
    EXPECT_TRUE (instance.arbitration().isEmpty());
    EXPECT_EQ (unitB->requestCount ("/knob"), 0);
    tree.removeListener (&counter);

    // The unit's values that arrive after the push are not taken over.
    EXPECT_FALSE ((bool) instance.tree()[ids::PLUGIN_INIT]);
    unitA->setKnob (2, 9.0);
    unitA->resumeStream();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.tree()[ids::UDP_JSON_DATA_KNOBS].toString().isNotEmpty(); }));
    EXPECT_EQ (instance.value ("2"), 52.0f);
}

TEST_F (UnitNetwork, APortlessInfoAnswerConnectsNothingUntilTheUnitNamesItsPort)
{
    unitB->powerOff();
    unitA->setCustomAnswer ("/info", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"port\": 0, \"name\": \"OVL\"}");
    auto& instance = addInstance();
    instance.openEditor();

    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.deviceIp() == juce::String (addressA); }, connectTimeoutMs));
    EXPECT_FALSE (instance.connected());
    EXPECT_NE ((int) instance.tree()[ids::DEVICE_PORT], QAW::PluginProcessor::probePort);

    unitA->clearCustomAnswer ("/info");
    ASSERT_TRUE (instance.waitUntilAppliedTo (addressA));
    EXPECT_EQ ((int) instance.tree()[ids::DEVICE_PORT], QAW::PluginProcessor::probePort);
}

/** Every unit address written into an instance's tree. */
struct AppliedAddresses final : juce::ValueTree::Listener
{
    explicit AppliedAddresses (juce::ValueTree treeToWatch) : tree (treeToWatch) { tree.addListener (this); }
    ~AppliedAddresses() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
    {
        if (changed == tree && property == ids::DEVICE_IP && changed[property].toString().isNotEmpty())
            addresses.add (changed[property].toString());
    }

    juce::ValueTree tree;
    juce::StringArray addresses;
};

/** The order in which the connection's properties of an instance's tree change. */
struct ConnectionWrites final : juce::ValueTree::Listener
{
    explicit ConnectionWrites (juce::ValueTree treeToWatch) : tree (treeToWatch) { tree.addListener (this); }
    ~ConnectionWrites() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
    {
        for (const auto& watched : { ids::DEVICE_FINDER_SEARCHING, ids::DEVICE_IP, ids::DEVICE_PORT, ids::CONNECTION })
            if (changed == tree && property == watched)
                order.add (property.toString() + "=" + changed[property].toString());
    }

    juce::ValueTree tree;
    juce::StringArray order;
};

TEST_F (UnitNetwork, AnAttemptsUnitIsNotAppliedOnceARestoreOrTheHostBypassSaysOtherwise)
{
    struct Case
    {
        const char* what;
        std::function<void (Instance&)> meanwhile, afterwards;
        std::string finallyOn;
    };

    const Case cases[] = {
        { "a restore names another unit", [] (Instance& i) { i.restore (savedState (serialA, 40.0f)); },
          [this] (Instance&) { unitA->powerOn(); }, addressA },
        { "the host bypass begins",
          [] (Instance& i)
          {
              i.process (true);
              ASSERT_TRUE (TestSupport::pumpUntil ([&] { return i.processor->isHostReleased(); }));
          },
          [] (Instance& i) { i.process (false); }, addressB },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        instances.clear();
        unitA->powerOff();

        // Every answer of B takes a while, so the attempt that finds it is long on its way.
        unitB->setHttpDelay (std::chrono::milliseconds (300));
        unitB->clearObservations();
        auto& instance = addInstance();
        const AppliedAddresses applied (instance.tree());
        instance.openEditor();
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitB->requestCount ("/dinfo") >= 1; }, connectTimeoutMs));
        ASSERT_TRUE (instance.processor->isAttemptInFlight());

        c.meanwhile (instance);
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! instance.processor->isAttemptInFlight(); }, connectTimeoutMs));
        EXPECT_TRUE (applied.addresses.isEmpty()) << applied.addresses.joinIntoString (" ");
        EXPECT_FALSE (instance.connected());

        unitB->setHttpDelay (std::chrono::milliseconds (0));
        c.afterwards (instance);
        EXPECT_TRUE (instance.waitUntilAppliedTo (c.finallyOn));
    }
}

TEST_F (UnitNetwork, AUnitThatStopsTakingConnectionsBeforeItIsAppliedIsNotMarkedConnected)
{
    unitA->powerOff();
    unitB->setHttpDelay (std::chrono::milliseconds (300));
    auto& instance = addInstance();
    instance.openEditor();

    // The attempt's own "/info" question is the second one (the device finder's search asks
    // first); while B answers it, B stops taking connections, so the attempt's TCP test fails.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitB->requestCount ("/info") >= 2; }, connectTimeoutMs));
    unitB->setHttpMode (sim::HttpMode::Refuse);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitB->requestCount ("/info") >= 2 && ! instance.processor->isAttemptInFlight(); },
                                         connectTimeoutMs));
    EXPECT_FALSE (instance.connected());
    EXPECT_TRUE (instance.deviceIp().isEmpty());

    unitB->setHttpDelay (std::chrono::milliseconds (0));
    unitB->setHttpMode (sim::HttpMode::Normal);
    EXPECT_TRUE (instance.waitUntilAppliedTo (addressB));
}

TEST_F (UnitNetwork, AStreamThatPausesWhileTheUnitAnswersKeepsTheConnection)
{
    auto& instance = connectOneInstanceToA();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return (bool) instance.tree()[ids::UDP_CONNECTED]; }));

    unitA->pauseStream();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! (bool) instance.tree()[ids::UDP_CONNECTED]; }, 10000));
    TestSupport::pumpFor (1000);
    EXPECT_TRUE (instance.appliedTo (addressA));

    unitA->resumeStream();
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return (bool) instance.tree()[ids::UDP_CONNECTED]; }));
    EXPECT_TRUE (instance.appliedTo (addressA));
}

TEST_F (UnitNetwork, AFailedInfoQuestionAfterABroadcastProbeLeavesTheStreamRunning)
{
    auto& instance = connectOneInstanceToA();
    // The web server is briefly away; the data stream is not.
    unitA->setHttpMode (sim::HttpMode::Refuse);

    // What the end of one probe of a routine sweep looks like to the processor.
    instance.tree().setProperty (ids::BROADCAST, true, nullptr);
    instance.tree().setProperty (ids::BROADCAST, false, nullptr);
    TestSupport::pumpFor (1000);
    EXPECT_EQ ((int) instance.tree()[ids::DEVICE_PORT], QAW::PluginProcessor::probePort);
    EXPECT_TRUE ((bool) instance.tree()[ids::UDP_CONNECTED]);
    EXPECT_TRUE (instance.appliedTo (addressA));
}

TEST_F (UnitNetwork, AUnitThatGoesAwayIsFoundAgainAtItsNewAddress)
{
    auto& instance = connectOneInstanceToA();
    instance.setValue ("4", 200.0f);
    ASSERT_TRUE (waitForKnobRequests (*unitA, 1, 5000));

    unitA->powerOff();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! instance.connected(); }, 10000));
    EXPECT_TRUE (instance.processor->currentDeviceIp.isEmpty());
    EXPECT_TRUE ((bool) instance.tree()[ids::DEVICE_FINDER_SEARCHING]);

    unitA->moveTo (spareAddress);
    ASSERT_TRUE (instance.waitUntilAppliedTo (spareAddress));
    EXPECT_EQ (instance.tree()[ids::SERIAL].toString(), juce::String (serialA));
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return (bool) instance.tree()[ids::UDP_CONNECTED]; }));
}

TEST_F (UnitNetwork, AUnitThatNeverStreamedIsFoundAgainAtItsNewAddress)
{
    unitB->powerOff();
    unitA->pauseStream();
    auto& instance = addInstance();
    instance.openEditor();
    ASSERT_TRUE (instance.waitUntilAppliedTo (addressA));

    // Gone before its first datagram: only its silence tells.
    unitA->moveTo (spareAddress);
    ASSERT_TRUE (instance.waitUntilAppliedTo (spareAddress));
    EXPECT_EQ (instance.tree()[ids::SERIAL].toString(), juce::String (serialA));
}

TEST_F (UnitNetwork, AUnitKnownOnlyByItsAddressIsFoundThereAgainAfterAPowerCycle)
{
    // Neither unit of the LAN may be taken in its place.
    unitA->powerOff();
    unitB->powerOff();

    // A unit no search can find: it answers no discovery probe, and streams only to whoever
    // asked it for "/info", on a port the listening probe does not watch.
    auto config = TestSupport::quietUnitConfig (spareAddress, "3333333333", httpPort);
    config.dataPort = QAW::PluginProcessor::probePort - 1;
    config.streamRunning = true;
    const auto unit = TestSupport::startUnit (config);

    auto& instance = addInstance();
    instance.openEditor();
    instance.processor->connectToDevice (spareAddress);
    ASSERT_EQ (instance.processor->currentDeviceIp, juce::String (spareAddress));
    ASSERT_TRUE (instance.waitUntilAppliedTo (spareAddress));
    ASSERT_TRUE (instance.waitUntilSynchronised());

    const juce::Identifier presetName ("presetName");
    instance.tree().setProperty (presetName, "Warm Hall", nullptr);

    unit->powerOff();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! instance.connected(); }, 10000));
    EXPECT_TRUE ((bool) instance.tree()[ids::DEVICE_FINDER_SEARCHING]);
    EXPECT_TRUE (instance.processor->currentDeviceIp.isEmpty());
    EXPECT_EQ (instance.deviceIp(), juce::String (spareAddress)) << "the address is all there is to find the unit by";
    EXPECT_EQ ((int) instance.tree()[ids::DEVICE_PORT], config.dataPort);
    EXPECT_EQ (instance.tree()[presetName].toString(), "Warm Hall");

    unit->powerOn();
    ASSERT_TRUE (instance.waitUntilAppliedTo (spareAddress));
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return (bool) instance.tree()[ids::UDP_CONNECTED]; }));
    EXPECT_EQ (instance.tree()[presetName].toString(), "Warm Hall");
}

TEST_F (UnitNetwork, AHostBypassReleasesTheUnitAndItsEndTakesItBack)
{
    auto& instance = connectOneInstanceToA();
    ConnectionWrites writes (instance.tree());

    instance.process (true);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.deviceIp().isEmpty(); }));
    // The release's own writes; the search flag was already off, and the stopped stream's
    // reaction may by now have set it again.
    EXPECT_EQ (writes.order.joinIntoString (" ", 0, 3), "DEVICE_IP= DEVICE_PORT=0 CONNECTION=0");
    EXPECT_FALSE (instance.connected());
    EXPECT_EQ ((int) instance.tree()[ids::DEVICE_PORT], 0);
    EXPECT_TRUE (instance.arbitration().isEmpty());
    EXPECT_EQ (instance.processor->getHeldSerial(), juce::String (serialA));

    // The stream stops, its reaction marks the search again, and the refused kicks start nothing.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return (bool) instance.tree()[ids::DEVICE_FINDER_SEARCHING]; }, 10000));
    const auto questions = unitA->requestCount ("/dinfo");
    TestSupport::pumpFor (1500);
    EXPECT_EQ (unitA->requestCount ("/dinfo"), questions);

    instance.process (false);
    ASSERT_TRUE (instance.waitUntilAppliedTo (addressA));
    EXPECT_EQ (unitA->requestCount ("/knob"), 0);
}

TEST_F (UnitNetwork, RescanDropsTheUnitAndTakesItBack)
{
    auto& instance = connectOneInstanceToA();
    ConnectionWrites writes (instance.tree());
    instance.processor->rescanDevices();

    // The search shows before the unit goes.
    EXPECT_EQ (writes.order.joinIntoString (" "), "DEVICE_FINDER_SEARCHING=1 DEVICE_IP= DEVICE_PORT=0 CONNECTION=0");
    EXPECT_TRUE (instance.deviceIp().isEmpty());
    EXPECT_FALSE (instance.connected());
    EXPECT_TRUE ((bool) instance.tree()[ids::DEVICE_FINDER_SEARCHING]);

    EXPECT_TRUE (instance.waitUntilAppliedTo (addressA));
    EXPECT_EQ (instance.processor->getHeldSerial(), juce::String (serialA));
}

TEST_F (UnitNetwork, IdentifyBlinksTwentyTimesAndEndsOnTheBypassValueOfThatMoment)
{
    auto& instance = connectOneInstanceToA();
    unitA->clearObservations();
    const auto start = std::chrono::steady_clock::now();
    instance.processor->startIdentify();

    // Bypass switched on in the middle of the blink: sent at once, and the blink ends on it.
    ASSERT_TRUE (waitForKnobRequests (*unitA, 6, 5000));
    instance.setValue ("0", 1.0f);

    ASSERT_TRUE (waitForKnobRequests (*unitA, 22, 10000));
    TestSupport::pumpFor (400);
    const auto requests = unitA->knobRequests();
    ASSERT_EQ (requests.size(), 22u);

    std::vector<double> blinks;

    for (const auto& request : requests)
    {
        ASSERT_EQ (request.pairs.size(), 1u);
        EXPECT_EQ (request.pairs[0].id, 0);
        blinks.push_back (request.pairs[0].value);
    }

    // Drop the one the parameter sent itself; what remains is the blink.
    blinks.erase (blinks.begin() + 6);
    std::vector<double> expected;

    for (int i = 0; i < 20; ++i)
        expected.push_back (i % 2 == 0 ? 1.0 : 0.0);

    expected.push_back (1.0);
    EXPECT_EQ (blinks, expected);

    // One send every 300 ms: the 21 blink sends span 20 periods. (The framework's timer may fire
    // a few tens of milliseconds early or late, so single gaps are not pinned.)
    const auto span = requests.back().arrival - requests.front().arrival;
    EXPECT_GE (span, std::chrono::milliseconds (20 * 300 - 250));
    EXPECT_GE (requests.front().arrival - start, std::chrono::milliseconds (150));

    EXPECT_EQ (instance.value ("0"), 1.0f);
}

TEST_F (UnitNetwork, IdentifyWithoutAUnitSendsNothing)
{
    auto& instance = addInstance();
    instance.processor->startIdentify();
    TestSupport::pumpFor (700);
    EXPECT_EQ (unitA->requestCount ("/knob") + unitB->requestCount ("/knob"), 0);
}
} // namespace

namespace
{
using namespace Scenario;

TEST_F (UnitNetwork, ASwitchThatIsRefusedLeavesTheInstanceOnItsUnitWithItsValues)
{
    auto& instance = connectOneInstanceToA();
    auto& processor = *instance.processor;

    struct Case
    {
        const char* what;
        std::function<bool()> switchAway;
    };

    // Nothing listens at the spare address: the connection is refused at once.
    const Case cases[] = {
        { "an address typed by hand", [&] { processor.connectToDevice (spareAddress); return processor.currentDeviceIp.isNotEmpty(); } },
        { "a unit chosen from the list", [&] { return processor.switchToUnit (spareAddress, "9999999999"); } },
    };

    float value = 140.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        instance.setValue ("2", ++value);
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitA->knobs()[2].value == value; }));
        unitA->clearObservations();

        EXPECT_FALSE (c.switchAway());
        EXPECT_TRUE (processor.currentDeviceIp.isEmpty());

        // The refusal changes nothing about the unit in use: neither its address and data port,
        // nor the connection, nor the search, nor which unit is held; and nothing is kicked.
        EXPECT_TRUE (instance.appliedTo (addressA));
        EXPECT_EQ ((int) instance.tree()[ids::DEVICE_PORT], QAW::PluginProcessor::probePort);
        EXPECT_FALSE ((bool) instance.tree()[ids::DEVICE_FINDER_SEARCHING]);
        EXPECT_FALSE (processor.isAttemptInFlight());
        EXPECT_EQ (instance.tree()[ids::SERIAL].toString(), juce::String (serialA));
        EXPECT_EQ (processor.getHeldSerial(), juce::String (serialA));

        // The unit in use keeps its values and its stream, and takes the next change as before.
        TestSupport::pumpFor (500);
        EXPECT_TRUE ((bool) instance.tree()[ids::UDP_CONNECTED]);
        EXPECT_EQ (instance.value ("2"), value);
        instance.setValue ("5", value);
        ASSERT_TRUE (waitForKnobRequests (*unitA, 1));
        EXPECT_EQ (knobBatches (*unitA), (std::vector<std::vector<sim::KnobPair>> { { { 5, value } } }));
    }
}

TEST_F (UnitNetwork, AfterARefusedAddressTheInstanceStaysOnItsUnitAndNeverShowsAConnectionToNothing)
{
    auto& instance = connectByAddressToUnitAUnheard();
    ASSERT_TRUE (instance.appliedTo (addressA));

    /** Every moment, property change by property change, at which the instance says it is
        connected and names no unit. */
    struct ConnectedToNothing final : juce::ValueTree::Listener
    {
        explicit ConnectedToNothing (juce::ValueTree treeToWatch) : tree (treeToWatch) { tree.addListener (this); }
        ~ConnectedToNothing() override { tree.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if ((bool) tree[ids::CONNECTION] && tree[ids::DEVICE_IP].toString().isEmpty())
                moments.add (property.toString());
        }

        juce::ValueTree tree;
        juce::StringArray moments;
    } watched (instance.tree());

    // The one check of a unit never heard has run by now; another typed address is refused.
    TestSupport::pumpFor (5000);
    const auto portQuestions = unitA->requestCount ("/info");
    instance.processor->connectToDevice (spareAddress);
    EXPECT_TRUE (instance.processor->currentDeviceIp.isEmpty());

    // From here on only the timer's sweeps, every 15 to 20 s, can still change anything (the
    // unit streams nothing whose loss could be noticed); each ends by asking the unit in use for
    // its data port. Watched until one of them has done so.
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return unitA->requestCount ("/info") > portQuestions; }, connectTimeoutMs))
        << "no sweep asked the unit in use";
    TestSupport::pumpFor (500);
    EXPECT_TRUE (watched.moments.isEmpty()) << "connected to no unit at the change of " << watched.moments.joinIntoString (", ");

    EXPECT_TRUE (instance.appliedTo (addressA));
    EXPECT_EQ ((int) instance.tree()[ids::DEVICE_PORT], QAW::PluginProcessor::probePort);
    EXPECT_FALSE ((bool) instance.tree()[ids::DEVICE_FINDER_SEARCHING]);
    EXPECT_FALSE (instance.processor->isAttemptInFlight());
}

TEST_F (UnitNetwork, AnAddressThatNoSearchConfirmsLeavesTheInstanceSearchingNotConnected)
{
    // The address typed takes connections, but what answers there is not the unit the instance
    // holds, and the held one is found nowhere else. Nothing is applied, so the instance drives
    // no unit: it must say so and go on searching, not show the connection it had to the unit
    // it left while sending nothing anywhere.
    struct Case
    {
        const char* what;
        sim::HttpMode there;
    };

    const Case cases[] = {
        { "no unit at the address", sim::HttpMode::NotFound },
        { "another unit, in no list, at the address", sim::HttpMode::Normal },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        instances.clear();
        auto& instance = connectByAddressToUnitAUnheard();
        ASSERT_TRUE (instance.appliedTo (addressA));
        unitB->powerOn();
        unitB->setDiscoveryMode (sim::DiscoveryMode::Silent);
        unitB->pauseStream();
        unitB->setHttpMode (c.there);

        instance.processor->connectToDevice (addressB);
        ASSERT_EQ (instance.processor->currentDeviceIp, juce::String (addressB));

        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return ! instance.connected() && (bool) instance.tree()[ids::DEVICE_FINDER_SEARCHING]; },
                                             connectTimeoutMs))
            << "still connected to " << instance.deviceIp();
        EXPECT_EQ (instance.processor->getHeldSerial(), juce::String (serialA));
        EXPECT_EQ (unitB->requestCount ("/knob"), 0);
    }
}

TEST_F (UnitNetwork, AnAddressThatNoSearchConfirmsWhileTheUnitLeftIsFoundLeavesTheInstanceDrivingOnlyThatUnit)
{
    // As above, but the unit the instance held streams and answers searches at its own address.
    // The instance ends either searching or back on that unit, which then gets the next change;
    // the address typed never gets one.
    auto& instance = connectOneInstanceToA();
    unitB->powerOn();
    unitB->setDiscoveryMode (sim::DiscoveryMode::Silent);
    unitB->pauseStream();
    unitB->setHttpMode (sim::HttpMode::NotFound);

    instance.processor->connectToDevice (addressB);
    ASSERT_EQ (instance.processor->currentDeviceIp, juce::String (addressB));
    TestSupport::pumpFor (200);
    ASSERT_TRUE (TestSupport::pumpUntil ([&]
    {
        return ! instance.processor->isAttemptInFlight()
               && (instance.appliedTo (addressA) || (! instance.connected() && (bool) instance.tree()[ids::DEVICE_FINDER_SEARCHING]));
    }, connectTimeoutMs)) << "connected: " << (int) instance.connected() << " to " << instance.deviceIp();

    if (instance.appliedTo (addressA))
    {
        ASSERT_TRUE (instance.waitUntilSynchronised());
        instance.setValue ("4", 201.0f);
        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return unitA->knobs()[4].value == 201.0; }));
    }
    else
    {
        instance.setValue ("4", 201.0f);
        TestSupport::pumpFor (500);
    }

    EXPECT_EQ (unitB->requestCount ("/knob"), 0);
}

TEST_F (UnitNetwork, ASearchBegunBeforeTheUserTypedAnAddressNeverOverridesIt)
{
    // The first search finds only B, which answers slowly, so it is still busy with B when the
    // user types A's address.
    unitA->powerOff();
    unitB->setHttpDelay (std::chrono::milliseconds (400));
    auto& instance = addInstance();
    const AppliedAddresses applied (instance.tree());
    instance.openEditor();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitB->requestCount ("/dinfo") >= 1; }, connectTimeoutMs));
    ASSERT_TRUE (instance.processor->isAttemptInFlight());

    unitA->powerOn();
    instance.processor->connectToDevice (addressA);
    ASSERT_EQ (instance.processor->currentDeviceIp, juce::String (addressA));

    ASSERT_TRUE (instance.waitUntilAppliedTo (addressA));
    ASSERT_TRUE (instance.waitUntilSynchronised());

    // Long after the first search has had time to end.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return unitB->requestCount ("/info") >= 2 && ! instance.processor->isAttemptInFlight(); },
                                         connectTimeoutMs));
    TestSupport::pumpFor (500);
    EXPECT_EQ (applied.addresses, juce::StringArray (juce::String (addressA))) << applied.addresses.joinIntoString (" ");
    EXPECT_TRUE (instance.appliedTo (addressA));

    instance.setValue ("4", 200.0f);
    ASSERT_TRUE (waitForKnobRequests (*unitA, 1));
    EXPECT_EQ (unitB->requestCount ("/knob"), 0);
}

TEST_F (UnitNetwork, AUnitChosenFromTheListBecomesTheHeldOne)
{
    auto& instance = addInstance();
    instance.openEditor();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.connected() && instance.tree().getChildWithName (ids::DEVICE_IP_LIST).getNumChildren() == 2; },
                                         connectTimeoutMs));
    const bool onA = instance.deviceIp() == juce::String (addressA);
    const auto other = onA ? addressB : addressA;

    instance.processor->connectToDevice (other);
    EXPECT_EQ (instance.processor->currentDeviceIp, juce::String (other));
    ASSERT_TRUE (instance.waitUntilAppliedTo (other));
    EXPECT_EQ (instance.processor->getHeldSerial(), juce::String (onA ? serialB : serialA));
}
} // namespace
