/*
 * Covers saving and restoring through the host, and the device settings file. The UnitNetwork
 * scenarios run instances against units A and B to check that the serial in a restored state
 * decides which unit gets the held values, and that a restore never blocks on the network. The
 * standalone tests hand setStateInformation blocks they build themselves. A malformed or oversized
 * block must be refused whole, leaving the parameters, the held serial and the link readiness as
 * they were, while values are read as numbers the way the framework reads them.
 * writeDeviceSettingsFile is called directly on a bare tree.
 */
#include "processor/ConnectionScenarioSupport.h"
#include "processor/DeviceSettingsFile.h"
#include "support/HostileText.h"
#include "untrusted/XmlShape.h"

#include <future>

// Saving and restoring through the host, with the device settings file.

namespace
{
using namespace Scenario;

// Where the settings file lands below the scoped home; the path must match the one the processor
// derives from its environment.
juce::File settingsFile (const TestSupport::ScopedUserFolders& folders)
{
    return folders.home().getChildFile ("config/Quillmar/OVL").getChildFile (QAW::deviceSettingsFileName);
}

// Connects, changes one parameter and saves from another thread. Then checks the saved block, the
// settings file on disk, and that a new instance restored from the block holds the same serial and
// value and has its link ready.
TEST_F (UnitNetwork, SaveWritesTheSettingsFileAndARestoreHoldsTheSavedUnit)
{
    // One instance alone finds both units by broadcast and takes the first.
    auto& instance = addInstance();
    instance.openEditor();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.connected(); }, connectTimeoutMs));
    // Both units must be listed before saving, because the file's DEVICE_IP_LIST below is expected
    // to hold two entries.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.tree().getChildWithName (ids::DEVICE_IP_LIST).getNumChildren() == 2; }));
    const auto inUse = instance.tree()[ids::SERIAL].toString();

    // Set only once the unit's values were taken over, which would otherwise overwrite it.
    ASSERT_TRUE (instance.waitUntilSynchronised());
    instance.setValue ("3", 77.0f);

    // A host may save from another thread: it gets the same content, from a copy.
    auto offThread = std::async (std::launch::async, [&] { return instance.state(); });
    // The future is polled while messages are pumped rather than waited on directly, so any work
    // the save posts to the message thread can still run.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return offThread.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    const auto saved = offThread.get();

    // getXmlFromBinary undoes the framing of copyXmlToBinary; a null result means the block held
    // no readable state.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("SERIAL"), inUse);

    const auto file = juce::parseXML (settingsFile (folders));
    ASSERT_NE (file, nullptr);
    EXPECT_TRUE (file->hasTagName ("QAWState"));
    EXPECT_EQ (file->getStringAttribute ("SERIAL"), inUse);
    EXPECT_EQ (file->getStringAttribute ("DEVICE_IP"), instance.deviceIp());
    ASSERT_NE (file->getChildByName ("DEVICE_IP_LIST"), nullptr);
    EXPECT_EQ (file->getChildByName ("DEVICE_IP_LIST")->getNumChildElements(), 2);

    // This instance never connects; the restored block alone has to bring back the serial, the
    // value and the link readiness.
    Instance fresh;
    fresh.restore (saved);
    EXPECT_EQ (fresh.processor->getHeldSerial(), inUse);
    EXPECT_EQ (fresh.value ("3"), 77.0f);
    EXPECT_TRUE (fresh.processor->isLinkReady());
}

// Restoring a state whose serial names the unit already in use sends all eight values to that unit
// straight away, in one batch.
TEST_F (UnitNetwork, AStateForTheUnitInUseIsPushedAtOnce)
{
    auto& instance = connectOneInstanceToA();
    instance.restore (savedState (serialA, 90.0f));

    ASSERT_TRUE (waitForKnobRequests (*unitA, 1, 5000));
    // The pause gives a second batch time to arrive, so the size check below proves there was only
    // one.
    TestSupport::pumpFor (200);
    const auto batches = knobBatches (*unitA);
    ASSERT_EQ (batches.size(), 1u);
    EXPECT_EQ (batches[0].size(), 8u);
    EXPECT_TRUE (instance.appliedTo (addressA));
}

// While connected to B, a restore naming the absent A must let B go, hold the restored values, and
// send them only to A once A appears.
TEST_F (UnitNetwork, AStateForAnotherUnitLetsTheUnitInUseGoAndNeverReachesIt)
{
    // What happens between the restore and A coming back.
    enum class Then
    {
        nothing,
        rescan,
        savedUnitNamesItsDataPortLate
    };

    struct Case
    {
        const char* what;
        Then then;
    };

    // With a rescan in between, the search must still wait for the saved unit: the unit let go
    // is not taken back for it. Found first without a data port, the saved unit still gets the
    // restored values, and none of its own are taken over meanwhile, though the unit let go
    // streamed to the very port the saved one streams to.
    const Case cases[] = {
        { "no rescan", Then::nothing },
        { "rescan after the restore", Then::rescan },
        { "the saved unit naming its data port late", Then::savedUnitNamesItsDataPortLate },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clearing the instances and powering A off resets the fixture, so every case starts with
        // only B reachable.
        instances.clear();
        unitA->powerOff();
        unitB->clearObservations();
        auto& instance = addInstance();
        instance.openEditor();
        ASSERT_TRUE (instance.waitUntilAppliedTo (addressB));
        ASSERT_TRUE (instance.waitUntilSynchronised());

        instance.restore (savedState (serialA, 60.0f));
        // B let go shows as an empty device address and no connection. The restored values stay:
        // parameter 1 holds 61 from the state built on 60.
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.deviceIp().isEmpty() && ! instance.connected(); }));
        EXPECT_EQ (instance.value ("1"), 61.0f);

        if (c.then == Then::rescan)
        {
            instance.processor->rescanDevices();
            // The rescan keeps the held serial, so the search that follows still looks only for A.
            EXPECT_EQ (instance.processor->getHeldSerial(), juce::String (serialA));

            // B answers the search and is turned down.
            ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.arbitration().isNotEmpty(); }, connectTimeoutMs));
        }

        const auto portLate = c.then == Then::savedUnitNamesItsDataPortLate;

        // A's /info answers with port 0, so A is found before it has named a data port.
        if (portLate)
            unitA->setCustomAnswer ("/info", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"port\": 0, \"name\": \"OVL\"}");

        unitA->powerOn();

        if (portLate)
        {
            ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.deviceIp() == juce::String (addressA); }, connectTimeoutMs));
            EXPECT_FALSE (instance.connected());
            // The port stays 0 rather than taking B's. PLUGIN_INIT stays false, so none of A's
            // values replace the restored ones while the connection waits.
            EXPECT_EQ ((int) instance.tree()[ids::DEVICE_PORT], 0) << "no data port of the unit let go";
            EXPECT_FALSE ((bool) instance.tree()[ids::PLUGIN_INIT]) << "the unit's values are not taken over";
            TestSupport::pumpFor (500);
            EXPECT_EQ (instance.value ("1"), 61.0f);
            // With the custom answer removed, A reports its real port and the connection can
            // complete.
            unitA->clearCustomAnswer ("/info");
        }

        ASSERT_TRUE (instance.waitUntilAppliedTo (addressA));
        ASSERT_TRUE (waitForKnobRequests (*unitA, 1, 5000));
        // The eight restored values arrive as one batch, and parameter 1 still holds 61
        // afterwards.
        EXPECT_EQ (knobBatches (*unitA).front().size(), 8u);
        EXPECT_EQ (unitB->requestCount ("/knob"), 0) << "the values of A never went to B";
        EXPECT_EQ (instance.value ("1"), 61.0f);
    }
}

// A state is held for A, which is powered off. The user then picks B, whose own settings must
// replace the held ones and never receive them.
TEST_F (UnitNetwork, ChoosingAnotherUnitReplacesTheValuesHeldForAnAbsentOne)
{
    unitA->powerOff();
    auto& instance = addInstance();
    instance.restore (savedState (serialA, 60.0f));
    instance.openEditor();

    // B answers the search and is turned down; the user chooses it anyway.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return instance.arbitration().isNotEmpty(); }, connectTimeoutMs));
    // Chosen while the search still waits for A, after B has been turned down once.
    ASSERT_TRUE (instance.processor->switchToUnit (addressB, serialB));

    ASSERT_TRUE (instance.waitUntilAppliedTo (addressB));
    ASSERT_TRUE (instance.waitUntilSynchronised());
    EXPECT_EQ (instance.processor->getHeldSerial(), juce::String (serialB));
    EXPECT_EQ (instance.value ("1"), 11.0f) << "B's settings replace the held ones";

    // The first request B ever gets is the next change, not the values held for A.
    instance.setValue ("4", 200.0f);
    ASSERT_TRUE (waitForKnobRequests (*unitB, 1));
    // Exactly one batch holding one pair, knob 4 at 200: none of the values held for A went out
    // before it.
    EXPECT_EQ (knobBatches (*unitB), (std::vector<std::vector<sim::KnobPair>> { { { 4, 200.0 } } }));
}

// A restore on another thread has to finish while the unit in use answers with one byte every 300
// ms and never ends its reply.
TEST_F (UnitNetwork, ARestoreNeverWaitsOnTheUnitInUse)
{
    auto& instance = connectOneInstanceToA();

    // The unit in use takes connections and answers forever, a byte at a time.
    unitA->setTrickle ({ 1, std::chrono::milliseconds (300), true });
    unitA->setHttpMode (sim::HttpMode::Trickle);

    // An empty serial names no unit; serialA names the unit in use. Both paths must return without
    // waiting on A.
    for (const auto& serial : { std::string(), serialA })
    {
        SCOPED_TRACE (serial.empty() ? "a state that names no unit" : "a state that names the unit in use");

        // On the host's own thread, as hosts restore.
        auto restored = std::async (std::launch::async, [&] { instance.restore (savedState (serial, 70.0f)); });
        // pumpUntil gives up at its timeout, so a restore that blocks on the network fails here
        // instead of hanging the test.
        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return restored.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }))
            << "the host's thread waits on the network";
        // Waited on in any case, so the lambda's reference to the instance does not outlive this
        // loop pass.
        restored.wait();
        EXPECT_EQ (instance.value ("1"), 71.0f);
    }
}

// Loading a preset replaces the parameter state's tree. A save made afterwards from another thread
// must reflect properties set on the new tree.
TEST (HostState, ASaveOffTheMessageThreadFollowsTheTreeAfterAPresetLoad)
{
    TestSupport::ScopedUserFolders folders;
    QAW::PluginProcessor processor;
    auto& presets = processor.getPresetManager();
    ASSERT_TRUE (presets.savePreset ("Hall"));

    // Whatever a change of the tree posted has run by the time this marker has.
    const auto flushMessages = []
    {
        // Held in a shared_ptr so the posted callback still owns the flag if it runs after
        // pumpUntil has timed out and the lambda has returned.
        auto flushed = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([flushed] { *flushed = true; });
        return TestSupport::pumpUntil ([&] { return *flushed; });
    };

    // A load replaces the parameter state's tree; what follows happens in the new one.
    ASSERT_TRUE (presets.loadPreset ("Hall"));
    // Lets whatever the load posted run first, so the properties below are set on the tree that is
    // current.
    ASSERT_TRUE (flushMessages());
    auto& tree = processor.apvts.state;
    tree.setProperty (ids::COMP, 2, nullptr);
    tree.setProperty (ids::DEVICE_IP, "192.0.2.9", nullptr);
    // Flushed again so whatever these property changes posted has run before the save starts.
    ASSERT_TRUE (flushMessages());

    auto offThread = std::async (std::launch::async, [&]
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    });
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return offThread.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    const auto saved = offThread.get();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute (ids::COMP.toString()), 2);
    EXPECT_EQ (xml->getStringAttribute (ids::DEVICE_IP.toString()), "192.0.2.9");
}

/** A state block as copyXmlToBinary makes it, around any text: the magic number, the text's
    length, the text and its terminating zero. */
juce::MemoryBlock stateBlock (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length counts the UTF-8 bytes plus the terminating zero, so a text of 10 bytes is
    // recorded as 11.
    out.writeInt ((int) xmlText.getNumBytesAsUTF8() + 1);
    out << xmlText;
    // The terminating zero that the length above includes.
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Each block is malformed, needlessly costly to read, or larger than any saved state. It must be
// refused outright: parameter 2 stays at 100, no serial is held and the link is not ready. A sound
// block afterwards must still restore.
TEST (HostState, RefusesAHostileStateAndRestoresTheNextOne)
{
    using namespace HostileText;
    // The value every block carries, 200 for parameter 2, so applying any part of a refused block
    // would show as a change from 100.
    const juce::String preDelay = "<PARAM id=\"2\" value=\"200\"/>";

    const struct
    {
        const char* what;
        juce::String xml;
    } cases[] = {
        { "elements nested without end", "<OVL SERIAL=\"77\">" + preDelay + nestedElements (200000) + "</OVL>" },
        { "an entity loop", entityLoop ("OVL") },
        { "a defined entity", definedEntity ("OVL", preDelay) },
        { "an undefined entity holding a parameter", "<OVL SERIAL=\"77\">" + undefinedEntityHolding (preDelay) + "</OVL>" },
        { "a value twice", "<OVL SERIAL=\"77\"><PARAM id=\"2\" value=\"200\" value=\"10\"/></OVL>" },
        { "a serial twice", "<OVL SERIAL=\"77\" SERIAL=\"78\">" + preDelay + "</OVL>" },
        { "an id twice in one element", "<OVL SERIAL=\"77\"><PARAM id=\"4\" id=\"2\" value=\"200\"/></OVL>" },
        { "one parameter in two elements", "<OVL SERIAL=\"77\">" + preDelay + "<PARAM id=\"2\" value=\"10\"/></OVL>" },
        // What no build writes, and what costs a reader the square of its size.
        { "more attributes on one element than any build writes",
          "<OVL SERIAL=\"77\"" + manyAttributes (QAW::maximumXmlAttributesPerElement) + ">" + preDelay + "</OVL>" },
        { "more names than any build writes",
          "<OVL SERIAL=\"77\">" + preDelay + childrenOfOwnNames (QAW::maximumXmlNames) + "</OVL>" },
        { "a serial longer than any unit's, which every later save would carry",
          "<OVL SERIAL=\"" + repeated ("7", QAW::maximumSerialLength + 1) + "\">" + preDelay + "</OVL>" },
        { "a block larger than any state",
          "<OVL SERIAL=\"77\">" + preDelay + "<!--" + repeated ("x", QAW::maximumSavedXmlBytes) + "--></OVL>" },
    };

    QAW::PluginProcessor processor;
    auto* parameter = processor.apvts.getParameter ("2");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Reset to 100 before each case, so a refusal shows as 100 surviving.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (100.0f));

        const auto hostile = stateBlock (c.xml);
        processor.setStateInformation (hostile.getData(), (int) hostile.getSize());

        // Refused as a block that is no state of this program: nothing changed.
        EXPECT_EQ (processor.apvts.getRawParameterValue ("2")->load(), 100.0f);
        // The serial stays empty across every case, so no refused block left even its SERIAL
        // attribute behind.
        EXPECT_EQ (processor.getHeldSerial(), "");
        EXPECT_FALSE (processor.isLinkReady());
    }

    // The same root and parameter as the refused blocks, without the extra content, so the
    // refusals above came from what was added.
    const auto sound = stateBlock ("<OVL SERIAL=\"77\">" + preDelay + "</OVL>");
    processor.setStateInformation (sound.getData(), (int) sound.getSize());
    EXPECT_EQ (processor.apvts.getRawParameterValue ("2")->load(), 200.0f);
    EXPECT_EQ (processor.getHeldSerial(), "77");
    EXPECT_TRUE (processor.isLinkReady());
}

// A value is read as a number: leading white space is skipped, trailing text is ignored and
// exponents are read. No number, an empty value, a missing attribute and an exponent too large to
// hold all give 0.
TEST (HostState, RestoresAValueAsTheFrameworkReadsANumberAndZeroWhereThereIsNone)
{
    const struct
    {
        const char* what;
        const char* attributes;
        float restored;
    } cases[] = {
        { "a plain value", "value=\"12.5\"", 12.5f },
        { "white space before it", "value=\"  7\"", 7.0f },
        { "text after the number", "value=\"42dB\"", 42.0f },
        { "an exponent", "value=\"1.5e2\"", 150.0f },
        { "no number", "value=\"loud\"", 0.0f },
        { "an empty value", "value=\"\"", 0.0f },
        { "no value", "", 0.0f },
        { "an exponent no number holds", "value=\"1e2147483648\"", 0.0f },
    };

    QAW::PluginProcessor processor;
    auto* parameter = processor.apvts.getParameter ("2");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (100.0f));

        // No SERIAL attribute, so these restores concern only the parameter value.
        const auto block = stateBlock ("<OVL><PARAM id=\"2\" " + juce::String (c.attributes) + "/></OVL>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (processor.apvts.getRawParameterValue ("2")->load(), c.restored);
    }
}

// listedUnits entries go into DEVICE_IP_LIST, absoluteFolder picks an absolute or relative
// APPDATA_PATH, and written is the expected result.
struct SettingsFileCase
{
    const char* name;
    int listedUnits;
    bool absoluteFolder;
    bool written;
};

// The file is written only when units are listed and the folder is absolute. The folder, missing
// from the temporary folder, must be created by the write.
TEST (DeviceSettingsFile, IsWrittenOnlyForFoundUnitsIntoAnAbsoluteFolderThatItCreates)
{
    const SettingsFileCase cases[] = {
        { "two units, folder missing", 2, true, true },
        { "no unit found", 0, true, false },
        { "no settings folder", 2, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSupport::TemporaryFolder temporary;
        const auto folder = temporary.get().getChildFile ("deep/Quillmar/OVL");

        juce::ValueTree tree { "OVL" };
        // A relative path, which must not be resolved against the working directory.
        tree.setProperty (ids::APPDATA_PATH, c.absoluteFolder ? folder.getFullPathName() : juce::String ("Quillmar/OVL"), nullptr);
        tree.setProperty (ids::DEVICE_IP, "192.0.2.2", nullptr);
        tree.setProperty (ids::SERIAL, "1111111111", nullptr);
        juce::ValueTree list { ids::DEVICE_IP_LIST };

        for (int i = 0; i < c.listedUnits; ++i)
        {
            juce::ValueTree entry { ids::DEVICE_IP };
            entry.setProperty (ids::DEVICE_IP, "192.0.2." + juce::String (2 + i), nullptr);
            entry.setProperty (ids::SERIAL, juce::String (i), nullptr);
            list.appendChild (entry, nullptr);
        }

        tree.appendChild (list, nullptr);
        // The return value and the file on disk must agree in every case.
        EXPECT_EQ (QAW::writeDeviceSettingsFile (tree), c.written);
        EXPECT_EQ (folder.getChildFile (QAW::deviceSettingsFileName).existsAsFile(), c.written);

        if (c.written)
        {
            const auto text = folder.getChildFile (QAW::deviceSettingsFileName).loadFileAsString();
            // The XML declaration comes first, followed by a CRLF line end.
            EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
            // DEVICE_IP and SERIAL are written as attributes of the root, taken from the tree's
            // own properties rather than from the list's entries.
            EXPECT_TRUE (text.contains ("<QAWState DEVICE_IP=\"192.0.2.2\" SERIAL=\"1111111111\">"));
        }
    }
}
} // namespace
