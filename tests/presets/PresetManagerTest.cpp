/*
 * Exercises the preset manager through PresetFixture. Saving writes the live state, minus its
 * runtime properties and runtime child lists, to .fxb files. Loading replaces parameters and
 * stored properties but keeps the live runtime values and the current unit list. Each failure
 * gives exactly one titled message through onError and leaves the state and the current preset
 * name unchanged. Further tests cover natural-order listing, links that lead out of the folder,
 * clamping, listeners across the tree redirect, hostile and oversized files, names that leave the
 * folder, other encodings, earlier layouts, and a processor without a documents folder.
 */
#include "presets/PresetTestSupport.h"

#include "link/DeviceTreeIdentifiers.h"
#include "presets/PresetFileReading.h"
#include "presets/PresetState.h"
#include "processor/HostStateBlock.h"
#include "support/ForeignContentAtItsLimits.h"
#include "support/HostileText.h"
#include "support/LogFiles.h"
#include "untrusted/XmlShape.h"

namespace PresetTests
{
namespace
{
namespace ids = QAW::DeviceTreeIds;

// This follows the quoted preset name in the message for every load refused for its content,
// hostile files included.
const juce::String corruptText = " could not be loaded. The file may be corrupted or saved by an incompatible version of the plugin.";

juce::ValueTree unitList (std::initializer_list<std::pair<const char*, const char*>> units)
{
    // Builds a DEVICE_IP_LIST with one DEVICE_IP child per pair, each carrying the address and the
    // serial as properties.
    juce::ValueTree list (ids::DEVICE_IP_LIST);

    for (const auto& [address, serial] : units)
        list.appendChild (juce::ValueTree (ids::DEVICE_IP, { { ids::DEVICE_IP, address }, { ids::SERIAL, serial } }), nullptr);

    return list;
}

std::unique_ptr<juce::XmlElement> readXml (const juce::File& file)
{
    // Reads the written file with the framework's parser rather than the manager, so the check
    // does not depend on the code under test. The result is null when the file is not XML.
    return juce::parseXML (file);
}

using PresetManagerTest = PresetFixture;

TEST_F (PresetManagerTest, SavesWithoutTheRuntimePartAndLoadsItBack)
{
    auto& tree = liveTree();
    int counter = 0;

    // Every runtime property and child list is set, with a value a file must never carry.
    for (const auto& property : Service::runtimePropertyIds())
        tree.setProperty (property, "live-" + juce::String (++counter), nullptr);

    // The child is copied out of a new list, so it is appended without already having a parent.
    tree.getChildWithName (ids::DEVICE_IP_LIST).appendChild (unitList ({ { "10.0.0.2", "S2" } }).getChild (0).createCopy(), nullptr);
    // Two of each kind, as a tree loaded from an older program's preset could hold them: none
    // goes into the file.
    for (const auto& type : Service::runtimeChildTypes())
        for (int copies = 0; copies < 2; ++copies)
            tree.appendChild (type == ids::DEVICE_IP_LIST ? unitList ({ { "10.0.0.3", "S3" } }) : juce::ValueTree (type), nullptr);

    for (int copies = 0; copies < 2; ++copies)
        tree.getChildWithProperty ("id", "3").appendChild (juce::ValueTree (ids::MANUAL_OVERRIDE, { { ids::MANUAL_OVERRIDE, true } }), nullptr);
    // COMP and ARBITRATION_REASON are set next to the runtime properties but are not among them,
    // so the file must keep both.
    tree.setProperty (ids::COMP, 7, nullptr);
    tree.setProperty ("ARBITRATION_REASON", "absent unit", nullptr);

    setKnob ("2", 200.0f);
    setKnob ("3", 12.34f);
    setKnob ("0", 1.0f);
    setKnob ("ovl_style_green", 0.0f);

    // The slash in the name places the file in a subfolder, at Live/Hall.fxb.
    ASSERT_TRUE (manager.savePreset ("Live/Hall"));
    EXPECT_EQ (current(), "Live/Hall");
    EXPECT_TRUE (manager.allPresets().contains ("Live/Hall"));

    const auto xml = readXml (folder().getChildFile ("Live/Hall.fxb"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OVL");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Live/Hall");
    // The screen brightness was never set here, so its 0.5 is whatever the starting state holds,
    // and it is still saved.
    EXPECT_EQ (xml->getDoubleAttribute (ids::BRIGHTNESS_SCREEN_LED.toString()), 0.5);
    EXPECT_EQ (xml->getIntAttribute (ids::COMP.toString()), 7);
    EXPECT_EQ (xml->getStringAttribute ("ARBITRATION_REASON"), "absent unit");

    for (const auto& property : Service::runtimePropertyIds())
        EXPECT_FALSE (xml->hasAttribute (property.toString())) << property.toString();

    juce::StringArray writtenIds;

    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumChildElements(), 0) << "override flag kept in " << child->getStringAttribute ("id");
        writtenIds.add (child->getStringAttribute ("id"));
    }

    writtenIds.sort (false);
    // The ids are "0" to "7" only. The colour edition parameter ovl_style_green never reaches the
    // file.
    EXPECT_EQ (writtenIds.joinIntoString (","), "0,1,2,3,4,5,6,7");

    // Everything moves away from the preset; only the parameters come back.
    setKnob ("2", 0.0f);
    setKnob ("3", 0.0f);
    setKnob ("0", 0.0f);
    setKnob ("ovl_style_green", 1.0f);
    // SERIAL changes after the save, so the runtime values after loading must equal this moment's
    // values, not those at save time.
    tree.setProperty (ids::SERIAL, "after-save", nullptr);
    const auto liveBeforeLoad = tree.createCopy();

    ASSERT_TRUE (manager.loadPreset ("Live/Hall"));

    const auto& loaded = liveTree();
    EXPECT_EQ (knob ("2"), 200.0f);
    EXPECT_EQ (knob ("3"), 12.34f);
    EXPECT_EQ (knob ("0"), 1.0f);
    // The colour edition was set to 1 just before loading and stays 1, even though it was 0 when
    // saved.
    EXPECT_EQ (knob ("ovl_style_green"), 1.0f) << "the colour edition is not part of a preset";
    EXPECT_EQ ((int) loaded.getProperty (ids::COMP), 7);
    EXPECT_EQ (current(), "Live/Hall");

    for (const auto& property : Service::runtimePropertyIds())
        EXPECT_EQ (loaded.getProperty (property), liveBeforeLoad.getProperty (property)) << property.toString();
}

TEST_F (PresetManagerTest, ListsPresetsInNaturalOrderIgnoringCase)
{
    // Excluded are notes.txt, Upper.FXB (the extension must be lower case), the nameless .fxb and
    // Live/.fxb, and the folder Folder.fxb. The rest sort naturally and ignoring case, so "Preset
    // 1", "preset 2" and "Preset 10" keep their numeric order.
    for (const auto* path : { "Preset 10.fxb", "preset 2.fxb", "Preset 1.fxb", "b.fxb", "A.fxb", "Live/Hall.fxb",
                              "Hall.v2.fxb", "a\\b.fxb", "notes.txt", "Upper.FXB", ".fxb", "Live/.fxb" })
        writePresetFile (path, "<OVL/>");

    folder().getChildFile ("Folder.fxb").createDirectory();

    EXPECT_EQ (manager.allPresets().joinIntoString ("|"), "A|a\\b|b|Hall.v2|Live/Hall|Preset 1|preset 2|Preset 10");

    // With the whole folder gone, the listing is simply empty rather than an error.
    folder().deleteRecursively();
    EXPECT_TRUE (manager.allPresets().isEmpty());
}

TEST_F (PresetManagerTest, ListsItsOwnPresetsAndLogsOneLineEachTimeALinkLeadsToMoreThanTheWalkLooksAt)
{
    savePresets ({ "A", "Live/Deep/Room" });

    // A preset pack as it came from the internet, first by name, with a link to the whole disk:
    // on any machine that builds the program, far more entries than one walk looks at.
    writePresetFile ("0 Pack/Hall.fxb", "<OVL/>");
    // The link points at the file system root, so walking through it meets more entries than one
    // walk looks at. The test needs the link to be created.
    ASSERT_EQ (::symlink ("/", folder().getChildFile ("0 Pack/extras").getFullPathName().toRawUTF8()), 0);

    for (int listing = 1; listing <= 2; ++listing)
    {
        const auto names = manager.allPresets();

        // The own presets are still found in full even though the walk was cut short inside the
        // link.
        for (const auto* own : { "0 Pack/Hall", "A", "Live/Deep/Room" })
            EXPECT_TRUE (names.contains (own)) << own;

        // The count of logged lines equals the number of listings so far, which means exactly one
        // line per listing and none repeated.
        EXPECT_EQ (TestSupport::loggedLinesHolding (folders.localData(), "Preset list cut short"), listing)
            << "one line for each listing";
    }
}

TEST_F (PresetManagerTest, LoadKeepsTheLiveRuntimeStateAndTheCurrentUnitList)
{
    auto& tree = liveTree();
    tree.setProperty (ids::DEVICE_IP, "10.0.0.5", nullptr);
    tree.setProperty (ids::SERIAL, "LIVESERIAL", nullptr);
    tree.setProperty (ids::UDP_CONNECTED, true, nullptr);
    tree.setProperty ("LIVE_ONLY", "not in the file", nullptr);
    // The colour edition is 0 live and 1 in the file. After loading it must still be 0.
    setKnob ("ovl_style_green", 0.0f);

    // The processor publishes a new list by replacing the child: the list to keep is the one
    // the tree holds at the moment of loading.
    tree.removeChild (tree.getChildWithName (ids::DEVICE_IP_LIST), nullptr);
    tree.appendChild (unitList ({ { "10.0.0.5", "LIVESERIAL" }, { "10.0.0.6", "OTHER" } }), nullptr);

    // The file carries its own runtime values, a non-runtime COMP, override children, duplicated
    // unit, serial and name lists, and stray text. Each of these is judged separately below.
    writePresetFile ("Foreign.fxb",
                     "<OVL presetName=\"Something else\" DEVICE_IP=\"10.9.9.9\" SERIAL=\"FILESERIAL\" CONNECTION=\"1\""
                     " SLAVE_INDEX=\"3\" COMP=\"9\">"
                     "<PARAM id=\"2\" value=\"100\"><MANUAL_OVERRIDE MANUAL_OVERRIDE=\"1\"/><MANUAL_OVERRIDE MANUAL_OVERRIDE=\"1\"/></PARAM>"
                     "<PARAM id=\"ovl_style_green\" value=\"1\"/>"
                     "<DEVICE_IP_LIST><DEVICE_IP DEVICE_IP=\"203.0.113.9\" SERIAL=\"FILESERIAL\"/></DEVICE_IP_LIST>"
                     "<DEVICE_IP_LIST><DEVICE_IP DEVICE_IP=\"203.0.113.9\" SERIAL=\"FILESERIAL\"/></DEVICE_IP_LIST>"
                     "<SERIAL_ARRAY/><SERIAL_ARRAY><SERIAL_ARRAY_ITEM SERIAL=\"SECOND\"/></SERIAL_ARRAY>"
                     "<DNAME_ARRAY/><DNAME_ARRAY/>"
                     "text content that loading ignores"
                     "</OVL>");

    ASSERT_TRUE (manager.loadPreset ("Foreign"));
    // A file with this much foreign content still loads without any message.
    EXPECT_TRUE (messages.empty());

    const auto& loaded = liveTree();
    EXPECT_EQ (loaded.getProperty (ids::DEVICE_IP).toString(), "10.0.0.5");
    EXPECT_EQ (loaded.getProperty (ids::SERIAL).toString(), "LIVESERIAL");
    EXPECT_TRUE (loaded.getProperty (ids::UDP_CONNECTED).isBool());
    // SLAVE_INDEX is in the file but not in the live tree, so it stays absent rather than being
    // taken from the file.
    EXPECT_FALSE (loaded.hasProperty (ids::SLAVE_INDEX)) << "a runtime property the live tree lacks stays out";
    EXPECT_FALSE (loaded.getProperty (ids::CONNECTION)) << "the live value, not the file's";
    // LIVE_ONLY is not a runtime property, so the load clears it along with the rest of the stored
    // part.
    EXPECT_FALSE (loaded.hasProperty ("LIVE_ONLY"));
    EXPECT_EQ ((int) loaded.getProperty (ids::COMP), 9);
    // presetName follows the name the preset was loaded under, not the presetName attribute inside
    // the file.
    EXPECT_EQ (loaded.getProperty ("presetName").toString(), "Foreign");

    EXPECT_EQ (knob ("2"), 100.0f);
    EXPECT_EQ (knob ("ovl_style_green"), 0.0f);
    // Override children in the file are dropped from the loaded parameter.
    EXPECT_FALSE (loaded.getChildWithProperty ("id", "2").getChildWithName (ids::MANUAL_OVERRIDE).isValid());

    // Of the lists of units, serials and names only the live list of units is there: the device
    // menu reads the first list, and lists units this program found, never a file's.
    juce::StringArray childTypes;

    for (const auto& child : loaded)
        if (! child.hasType ("PARAM"))
            childTypes.add (child.getType().toString());

    // Exactly one non-parameter child survives: the live unit list, with no serial or name arrays
    // and no list from the file.
    EXPECT_EQ (childTypes.joinIntoString (","), "DEVICE_IP_LIST");
    const auto units = loaded.getChildWithName (ids::DEVICE_IP_LIST);
    ASSERT_EQ (units.getNumChildren(), 2);
    EXPECT_EQ (units.getChild (0).getProperty (ids::DEVICE_IP).toString(), "10.0.0.5");
    EXPECT_EQ (units.getChild (1).getProperty (ids::SERIAL).toString(), "OTHER");

    // Nor does a save afterwards carry any of them into a file.
    ASSERT_TRUE (manager.savePreset ("Shared"));
    const auto shared = folder().getChildFile ("Shared.fxb").loadFileAsString();
    // The save after this load carries no unit address, no file address and no SERIAL at all.
    EXPECT_FALSE (shared.contains ("10.0.0.") || shared.contains ("203.0.113.9") || shared.contains ("SERIAL")) << shared;
}

TEST_F (PresetManagerTest, ClampsLoadedValuesIntoTheirRange)
{
    // Each value is clamped into its range, and anything that is not a number reads as 0. Ids "1"
    // to "7" run from 0 to 255, so 1e9 and inf give 255. Id "0" runs from 0 to 1, so 7 gives 1.
    const struct
    {
        const char* id;
        const char* text;
        float expected;
    } cases[] = {
        { "1", "nan", 0.0f },   { "2", "1e9", 255.0f }, { "3", "-5", 0.0f },  { "4", "abc", 0.0f },
        { "5", "inf", 255.0f }, { "6", "-inf", 0.0f },  { "7", "128.5", 128.5f }, { "0", "7", 1.0f },
    };

    juce::String params;

    for (const auto& c : cases)
    {
        // Every knob starts at 50, so a value the load failed to set would show as 50.
        setKnob (c.id, 50.0f);
        params << "<PARAM id=\"" << c.id << "\" value=\"" << c.text << "\"/>";
    }

    writePresetFile ("Wild.fxb", "<OVL>" + params + "</OVL>");
    ASSERT_TRUE (manager.loadPreset ("Wild"));

    for (const auto& c : cases)
    {
        EXPECT_EQ (knob (c.id), c.expected) << c.id << " from " << c.text;
        const auto stored = (double) liveTree().getChildWithProperty ("id", c.id).getProperty ("value");
        // The tree itself must hold a finite value too, not only the parameter, so nan and inf
        // never reach a later save.
        EXPECT_TRUE (std::isfinite (stored)) << c.id;
    }
}

TEST_F (PresetManagerTest, RedirectKeepsTheTreeListenersOfTheProcessorWorking)
{
    // Records property changes, tree redirects and parameter changes, to show which listeners
    // still fire after a load swaps the tree.
    struct Recorder final : juce::ValueTree::Listener, juce::AudioProcessorValueTreeState::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override { properties.add (property.toString()); }
        void valueTreeRedirected (juce::ValueTree&) override { ++redirects; }
        void parameterChanged (const juce::String& id, float) override { parameters.add (id); }

        juce::StringArray properties, parameters;
        int redirects = 0;
    } recorder;

    savePresets ({ "A" });
    processor.apvts.state.addListener (&recorder);
    processor.apvts.addParameterListener ("5", &recorder);
    // A load assigns a different tree to the state handle, so a copy of the handle taken now no
    // longer compares equal afterwards.
    const auto treeBefore = processor.apvts.state;

    ASSERT_TRUE (manager.loadPreset ("A"));
    // The load swaps the tree exactly once, with no second redirect.
    EXPECT_EQ (recorder.redirects, 1);
    EXPECT_NE (processor.apvts.state, treeBefore);

    // A listener added before the load still hears changes on the new tree, which the recorded
    // property confirms.
    processor.apvts.state.setProperty (ids::DEVICE_FINDER_SEARCHING, "changed", nullptr);
    EXPECT_TRUE (recorder.properties.contains (ids::DEVICE_FINDER_SEARCHING.toString()));

    setKnob ("5", 99.0f);
    EXPECT_TRUE (recorder.parameters.contains ("5"));
    // The change is visible both to the parameter listener and in the copied state, so parameter
    // and tree stay linked after the swap.
    EXPECT_EQ ((float) processor.apvts.copyState().getChildWithProperty ("id", "5").getProperty ("value"), 99.0f);

    // The manager follows the new tree too: a change of unit clears the loaded preset's name.
    processor.apvts.state.setProperty (ids::DEVICE_IP, "10.1.1.1", nullptr);
    // The manager listens to the new tree as well: a new DEVICE_IP clears the current name and the
    // tree's presetName.
    EXPECT_EQ (current(), "");
    EXPECT_EQ (processor.apvts.state.getProperty ("presetName").toString(), "");

    processor.apvts.removeParameterListener ("5", &recorder);
    processor.apvts.state.removeListener (&recorder);
}

TEST_F (PresetManagerTest, ChangeOfUnitClearsTheCurrentPresetName)
{
    savePresets ({ "A" });
    liveTree().setProperty (ids::DEVICE_IP, "", nullptr);
    // The fixture's DEVICE_IP is already empty, so setting "" again is no change and the current
    // name stays.
    EXPECT_EQ (current(), "A") << "the same address again is no change";

    liveTree().setProperty (ids::DEVICE_IP, "10.0.0.9", nullptr);
    EXPECT_EQ (current(), "");
    EXPECT_EQ (liveTree().getProperty ("presetName").toString(), "");
}

TEST_F (PresetManagerTest, ReportsFailuresWithTheirTitleAndText)
{
    savePresets ({ "Kept" });
    // A plain file named Blocked stands where the save of Blocked/A needs a folder. A folder named
    // Dir.fxb that holds a file stands where the save of Dir needs a file.
    folder().getChildFile ("Blocked").replaceWithText ("a file where a folder would go");
    writePresetFile ("Dir.fxb/inside", "a folder that holds something");
    writePresetFile ("Broken.fxb", "<OVL unclosed");
    writePresetFile ("Other.fxb", "<Other/>");
    // The 11 bytes are the two leading bytes plus nine characters of text. The file's content is
    // not valid text, so the load refuses it.
    folder().getChildFile ("Binary.fxb").replaceWithData ("\xc3\x28 not text", 11);

    const struct
    {
        const char* name;
        bool save;
        Message expected;
    } cases[] = {
        { "Blocked/A", true, { "Preset could not be saved", "\"Blocked/A\" could not be saved. The file could not be written to the presets folder." } },
        { "Dir", true, { "Preset could not be saved", "\"Dir\" could not be saved. The file could not be written to the presets folder." } },
        { "Broken", false, { "Preset could not be loaded", "\"Broken\"" + corruptText } },
        { "Other", false, { "Preset could not be loaded", "\"Other\"" + corruptText } },
        { "Binary", false, { "Preset could not be loaded", "\"Binary\"" + corruptText } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        messages.clear();
        // Parameter "2" is moved before each case, so a failed load that touched the state would
        // show.
        setKnob ("2", 33.0f);

        EXPECT_FALSE (c.save ? manager.savePreset (c.name) : manager.loadPreset (c.name));
        ASSERT_EQ (messages.size(), 1u);
        EXPECT_EQ (messages.front(), c.expected);
        // The name that stays current is the one saved by the setup, whatever each failing case
        // attempts.
        EXPECT_EQ (current(), "Kept") << "a failure never shows as the current preset";
        EXPECT_EQ (knob ("2"), 33.0f) << "a failed load leaves the state alone";
    }

    // A failed save also adds nothing to the listing.
    EXPECT_FALSE (manager.allPresets().contains ("Blocked/A"));

    // Silent cases: a missing preset, an empty name, and no one listening.
    messages.clear();
    EXPECT_FALSE (manager.loadPreset ("Missing"));
    EXPECT_FALSE (manager.loadPreset (""));
    EXPECT_FALSE (manager.savePreset (""));
    // Missing files and empty names fail without any message.
    EXPECT_TRUE (messages.empty());

    // With no one listening, failures are still reported through the return value.
    manager.onError = nullptr;
    EXPECT_FALSE (manager.loadPreset ("Broken"));
}

TEST_F (PresetManagerTest, RefusesHostileFilesAsCorruptedAndLoadsTheNextOne)
{
    using namespace HostileText;
    // Every hostile text holds this Pre-Delay value of 200. A load that got through would move
    // parameter "2" from 33 to 200.
    const juce::String preDelay = "<PARAM id=\"2\" value=\"200\"/>";

    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "elements nested without end", "<OVL>" + preDelay + nestedElements (200000) + "</OVL>" },
        { "an entity loop", entityLoop ("OVL") },
        { "a defined entity", definedEntity ("OVL", preDelay) },
        { "an undefined entity holding a parameter", "<OVL>" + undefinedEntityHolding (preDelay) + "</OVL>" },
        // The parameter would show 10 while every later save wrote 200.
        { "a value twice", "<OVL><PARAM id=\"2\" value=\"10.0\" value=\"200.0\"/></OVL>" },
        // Pre-Delay's value would be saved under Density's id.
        { "an id twice in one element", "<OVL><PARAM id=\"2\" id=\"4\" value=\"200\"/></OVL>" },
        { "one parameter in two elements", "<OVL>" + preDelay + "<PARAM id=\"2\" value=\"10\"/></OVL>" },
        { "one parameter in elements of two kinds", "<OVL><OTHER id=\"2\" value=\"10\"/>" + preDelay + "</OVL>" },
        // What no build writes, and what costs a reader or every later save the square of its size.
        { "more attributes on one element than any build writes",
          "<OVL>" + preDelay + "<PARAM id=\"3\"" + manyAttributes (QAW::maximumXmlAttributesPerElement) + "/></OVL>" },
        { "more names than any build writes", "<OVL>" + preDelay + childrenOfOwnNames (QAW::maximumXmlNames) + "</OVL>" },
        { "more names of its own than a preset carries",
          "<OVL" + manyAttributes (Service::maximumForeignPresetNames + 1) + ">" + preDelay + "</OVL>" },
        { "more elements than any build writes",
          "<OVL>" + preDelay + repeated ("<PARAM/>", QAW::maximumPresetXmlElements) + "</OVL>" },
        { "more elements of its own than a preset carries",
          "<OVL>" + preDelay + repeated ("<Other/>", Service::maximumForeignPresetElements + 1) + "</OVL>" },
        // What would be saved larger than it is read: neither the preset nor the host state
        // saved after it would load again.
        { "a value the program would write six times as large as it is read",
          "<OVL other=\"" + TestSupport::writtenSixTimesOver (700000) + "\">" + preDelay + "</OVL>" },
        { "an element of its own the program would write larger than a preset may carry",
          "<OVL>" + preDelay + "<Other v=\"" + TestSupport::writtenSixTimesOver (360000) + "\"/></OVL>" },
        { "a value of its own on a parameter that the program would write larger than a preset may carry",
          "<OVL><PARAM id=\"2\" value=\"200\" v=\"" + TestSupport::writtenSixTimesOver (360000) + "\"/></OVL>" },
        { "a value of the program's own larger than it writes there",
          "<OVL ARBITRATION_REASON=\"" + repeated ("x", (int) Service::maximumOwnValueBytes) + "\">" + preDelay + "</OVL>" },
        { "a preset file 300 bytes smaller than the largest that is read, whose host state is larger",
          "<OVL other=\"" + repeated ("a", (int) Service::maximumPresetFileBytes - 300 - (int) ("<OVL other=\"\">" + preDelay + "</OVL>").length())
              + "\">" + preDelay + "</OVL>" },
    };

    savePresets ({ "Kept" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        messages.clear();
        setKnob ("2", 33.0f);
        writePresetFile ("Hostile.fxb", c.text);

        EXPECT_FALSE (manager.loadPreset ("Hostile"));
        // Every refusal, whatever its cause, gives the same single message that calls the file
        // corrupted.
        EXPECT_EQ (messages, (std::vector<Message> { { "Preset could not be loaded", "\"Hostile\"" + corruptText } }));
        EXPECT_EQ (knob ("2"), 33.0f);
        EXPECT_EQ (current(), "Kept");
    }

    // The same file name with only the parameter loads at once, so a refused file leaves nothing
    // that blocks the next load.
    writePresetFile ("Hostile.fxb", "<OVL>" + preDelay + "</OVL>");
    ASSERT_TRUE (manager.loadPreset ("Hostile"));
    EXPECT_EQ (knob ("2"), 200.0f);

    // What the window shows is what the next save writes.
    setKnob ("2", 100.0f);
    ASSERT_TRUE (manager.savePreset ("Turned"));
    const auto saved = readXml (folder().getChildFile ("Turned.fxb"));
    ASSERT_NE (saved, nullptr);
    // The saved value is the knob's current 100, not the 200 the preset was loaded with.
    EXPECT_EQ (saved->getChildByAttribute ("id", "2")->getDoubleAttribute ("value"), 100.0);
}

TEST_F (PresetManagerTest, NamesThatLookLikeNumbersComeBackFromPresetsAndHostStates)
{
    // Names are text: only the parameter values are ever read as numbers.
    const juce::String names[] = {
        "Take1e2023121415", "2023121415", "1.2.3", "e", "1e2023121415e2023121415",
        juce::String::fromUTF8 ("Hall\xc3\xa9 3e1234567890 \xe2\x9c\x93"),
        // The longest that saves: the file is written beside its place first, under the name with
        // "_temp" and eight more characters, and a folder takes names of 255 bytes.
        juce::String::repeatedString ("7", 238),
    };

    // A second processor opens each saved session, as a host reopening it would.
    QAW::PluginProcessor restored;
    // A serial that looks like a number must also come back from the session as the text "77".
    liveTree().setProperty (ids::SERIAL, "77", nullptr);
    float value = 1.0f;

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        // Each name stores a different value, so loading the wrong file would be noticed.
        setKnob ("2", ++value);
        ASSERT_TRUE (manager.savePreset (name));

        setKnob ("2", 0.0f);
        EXPECT_TRUE (manager.loadPreset (name));
        EXPECT_EQ (knob ("2"), value);
        EXPECT_EQ (current(), name);
        EXPECT_TRUE (messages.empty());

        // The host saves the session with this preset current and opens it again.
        juce::MemoryBlock session;
        processor.getStateInformation (session);
        restored.setStateInformation (session.getData(), (int) session.getSize());
        EXPECT_EQ (restored.apvts.getRawParameterValue ("2")->load(), value);
        EXPECT_EQ (restored.getHeldSerial(), "77");
    }
}

TEST_F (PresetManagerTest, WhatIsSavedAfterAPresetOfForeignContentLoadsAgain)
{
    // Presets of another build at the limits of what the program does not know.
    using namespace TestSupport;
    // The first foreign case spends exactly this budget: 120 names on the root, one more element,
    // and 7 names on that element.
    static_assert (Service::maximumForeignPresetNames == 120 + 1 + 7);
    const auto largestValue = largestUnknownValue();

    const struct
    {
        const char* what;
        juce::String text;
    } foreign[] = {
        { "120 names on its root, one more element with 7, and as many elements as it carries",
          "<OVL" + HostileText::manyAttributes (120, "other") + "><PARAM id=\"2\" value=\"9\"/>" + "<Extra" + HostileText::manyAttributes (7)
              + "/>" + HostileText::repeated ("<Extra/>", Service::maximumForeignPresetElements - 1) + "</OVL>" },
        { "a value as large as the program writes, of characters it writes as references", presetOfUnknownValue (largestValue) },
    };

    for (const auto& f : foreign)
    {
        SCOPED_TRACE (f.what);
        writePresetFile ("Foreign.fxb", f.text);
        ASSERT_TRUE (manager.loadPreset ("Foreign"));

        // Every value of the program's own is filled to its largest, so the next save is as large
        // as the program ever writes.
        setEverythingAtItsLargest (liveTree());

        ASSERT_TRUE (manager.savePreset ("Foreign again"));
        // A save larger than the reading limit could never be loaded again.
        EXPECT_LE (folder().getChildFile ("Foreign again.fxb").getSize(), Service::maximumPresetFileBytes);
        setKnob ("2", 0.0f);
        EXPECT_TRUE (manager.loadPreset ("Foreign again"));
        EXPECT_EQ (knob ("2"), 9.0f);

        juce::MemoryBlock session;
        processor.getStateInformation (session);
        // The host state has to stay within the block size the processor reads back, so the
        // session restores.
        EXPECT_LE (session.getSize(), (size_t) QAW::maximumHostStateBlockBytes);
        setKnob ("2", 0.0f);
        processor.setStateInformation (session.getData(), (int) session.getSize());
        EXPECT_EQ (knob ("2"), 9.0f);
        EXPECT_TRUE (processor.isLinkReady());
    }

    // One character more costs every later save more than any build writes.
    writePresetFile ("Foreign.fxb", presetOfUnknownValue (largestValue + 1));
    EXPECT_FALSE (manager.loadPreset ("Foreign"));
}

TEST_F (PresetManagerTest, PresetsInAnotherEncodingKeepTheirValuesThroughEverySave)
{
    // Presets from elsewhere whose text is not UTF-8: each such byte is a character of its own,
    // as the framework's reader kept the values around it. It read text behind a UTF-16
    // byte-order mark as UTF-16, as tools elsewhere may save a preset.
    const auto utf16 = [] (const char* utf8, bool bigEndian)
    {
        // A UTF-16 file starts with the byte-order mark for its byte order, FE FF for most
        // significant first and FF FE for least significant first.
        std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
        const auto text = juce::String::fromUTF8 (utf8);

        // Characters outside the basic plane are already two surrogate units here, and each unit
        // is written as two bytes.
        for (auto* unit = text.toUTF16().getAddress(); *unit != 0; ++unit)
        {
            const auto high = (char) (*unit >> 8), low = (char) (*unit & 0xff);
            bytes += bigEndian ? std::string { high, low } : std::string { low, high };
        }

        return bytes;
    };
    const auto* inUtf16 = "<OVL presetName=\"Caf\xc3\xa9\" other=\"na\xc3\xafve \xf0\x9f\x8e\xb9\"><PARAM id=\"2\" value=\"9\"/></OVL>";

    // In the single-byte case, each byte that is not UTF-8 becomes the character with the same
    // code. The byte 0xef is read as the character 0xef, for example.
    const struct
    {
        const char* what;
        std::string bytes;
        float preDelay;
        juce::String other;
    } cases[] = {
        { "a preset with its name and a value of its own in a single-byte encoding",
          "<OVL presetName=\"Caf\xe9\" other=\"na\xefve \xff\"><PARAM id=\"2\" value=\"9\"/></OVL>", 9.0f,
          "na" + juce::String::charToString (0xef) + "ve " + juce::String::charToString (0xff) },
        { "a preset of the older layout with its name in a single-byte encoding",
          "<Root><Name>Caf\xe9 au lait</Name><Knob0>0.5</Knob0></Root>", 127.5f, {} },
        { "a preset in UTF-16, least significant byte first", utf16 (inUtf16, false), 9.0f,
          juce::String::fromUTF8 ("na\xc3\xafve \xf0\x9f\x8e\xb9") },
        { "a preset in UTF-16, most significant byte first", utf16 (inUtf16, true), 9.0f,
          juce::String::fromUTF8 ("na\xc3\xafve \xf0\x9f\x8e\xb9") },
    };

    QAW::PluginProcessor restored;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder().getChildFile ("Single.fxb").replaceWithData (c.bytes.data(), c.bytes.size()));
        setKnob ("2", 0.0f);
        ASSERT_TRUE (manager.loadPreset ("Single"));
        EXPECT_EQ (knob ("2"), c.preDelay);

        // The case of the older layout has no "other" value, so only the parameter is checked for
        // it.
        if (c.other.isNotEmpty())
        {
            EXPECT_EQ (liveTree()["other"].toString(), c.other);
        }

        // What is saved of it is UTF-8, and loads again to the same values.
        const auto loaded = liveTree()["other"].toString();
        ASSERT_TRUE (manager.savePreset ("Single again"));
        setKnob ("2", 0.0f);
        ASSERT_TRUE (manager.loadPreset ("Single again"));
        EXPECT_EQ (knob ("2"), c.preDelay);
        EXPECT_EQ (liveTree()["other"].toString(), loaded);

        juce::MemoryBlock session;
        processor.getStateInformation (session);
        restored.setStateInformation (session.getData(), (int) session.getSize());
        EXPECT_EQ (restored.apvts.getRawParameterValue ("2")->load(), c.preDelay);
    }
}

TEST_F (PresetManagerTest, FilesOfEveryEarlierLayoutStillLoad)
{
    // The files earlier builds wrote that the tests hold: presets, presets of the older layout,
    // and host states (written by the seed maker from the processor of their day).
    const juce::File corpus (ORVALITH_FUZZ_CORPUS);

    // The corpus folder comes from a build setting. Its presets of both layouts must load without
    // any message.
    for (const auto* kind : { "preset_file", "legacy_preset" })
    {
        for (const auto& file : corpus.getChildFile (kind).findChildFiles (juce::File::findFiles, false))
        {
            SCOPED_TRACE (file.getFullPathName());
            // Every corpus file is copied under one name, replacing the previous copy, so each
            // load reads just one file.
            ASSERT_TRUE (file.copyFileTo (folder().getChildFile ("Earlier.fxb")));
            EXPECT_TRUE (manager.loadPreset ("Earlier"));
            EXPECT_TRUE (messages.empty());
        }
    }

    for (const auto& file : corpus.getChildFile ("host_state").findChildFiles (juce::File::findFiles, false))
    {
        SCOPED_TRACE (file.getFullPathName());
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        setKnob ("2", 3.0f);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        // The block is parsed with the framework's own reader, so the expected values do not come
        // from the processor under test.
        const auto saved = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (knob ("2"), (float) saved->getChildByAttribute ("id", "2")->getDoubleAttribute ("value"));
        EXPECT_EQ (processor.getHeldSerial(), saved->getStringAttribute ("SERIAL"));
    }
}

TEST_F (PresetManagerTest, RefusesNamesThatLeaveThePresetFolder)
{
    const auto home = folders.home();
    const auto outsideFile = home.getChildFile ("outside.fxb");
    outsideFile.replaceWithText ("<OVL><PARAM id=\"2\" value=\"77\"/></OVL>");

    const juce::String escaping[] = {
        outsideFile.getFullPathName().dropLastCharacters (4), // absolute
        "~/outside", "~", "../outside", "../../../outside", "Live/../../outside", "a//b", "Live/", ".", "..", "./x", "x/./y",
    };

    for (const auto& name : escaping)
    {
        SCOPED_TRACE (name.toStdString());
        messages.clear();

        EXPECT_FALSE (manager.savePreset (name));
        EXPECT_FALSE (manager.loadPreset (name));
        // A refused name has no file at all, shown as an empty File rather than a path outside the
        // folder.
        EXPECT_EQ (manager.presetFile (name), juce::File());

        const Message expected[] = {
            { "Preset could not be saved", "\"" + name + "\" could not be saved. A preset name must stay inside the presets folder." },
            { "Preset could not be loaded", "\"" + name + "\" could not be loaded. A preset name must stay inside the presets folder." },
        };
        // The save and the load each report once, in that order, with the reason that the name
        // leaves the folder.
        EXPECT_EQ (messages, std::vector<Message> (std::begin (expected), std::end (expected)));
    }

    EXPECT_EQ (knob ("2"), 0.0f) << "nothing was read from outside";
    EXPECT_EQ (outsideFile.loadFileAsString(), "<OVL><PARAM id=\"2\" value=\"77\"/></OVL>");
    // The only .fxb anywhere under the home folder is the outside file written at the start.
    EXPECT_EQ (home.findChildFiles (juce::File::findFiles, true, "*.fxb").size(), 1) << "nothing was written";

    // Dots and other characters inside a name are part of it.
    for (const auto* name : { "Hall.v2", "..Hall", "a\\b", "Live/Hall.old" })
    {
        EXPECT_TRUE (manager.savePreset (name)) << name;
        EXPECT_TRUE (manager.presetFile (name).isAChildOf (folder())) << name;
    }
}

TEST_F (PresetManagerTest, MigratesAnOlderLayoutFileBesideIt)
{
    const auto old = writePresetFile ("Old.fxb", "header of another format <Root><Knob0>0.5</Knob0></Root> trailer");

    // The second load finds its migrated copy already present, and still loads from Old with the
    // same result.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        setKnob ("2", 1.0f);
        ASSERT_TRUE (manager.loadPreset ("Old"));
        EXPECT_EQ (knob ("2"), 127.5f);
        // Migration always sets parameter "1" to 255, along with Knob0's 0.5 scaled to 127.5.
        EXPECT_EQ (knob ("1"), 255.0f);
        EXPECT_EQ (current(), "Old");
    }

    // The old file is left byte for byte as it was, while a separate migrated copy is written
    // beside it.
    EXPECT_EQ (old.loadFileAsString(), "header of another format <Root><Knob0>0.5</Knob0></Root> trailer");
    const auto migrated = readXml (folder().getChildFile ("Old (migrated).fxb"));
    ASSERT_NE (migrated, nullptr);
    EXPECT_EQ (migrated->getStringAttribute ("presetName"), "Old (migrated)");
    // The migrated copy carries no SERIAL, like any other saved preset.
    EXPECT_FALSE (migrated->hasAttribute (ids::SERIAL.toString()));
    // Even after two loads, exactly one migrated copy is listed.
    EXPECT_EQ (manager.allPresets().joinIntoString ("|"), "Old|Old (migrated)");

    // Without a loader the older layout is just a file that cannot be loaded.
    manager.loader = nullptr;
    // Without a loader, the old layout fails with the same corrupted message as any unreadable
    // preset.
    EXPECT_FALSE (manager.loadPreset ("Old"));
    EXPECT_EQ (messages, (std::vector<Message> { { "Preset could not be loaded", "\"Old\"" + corruptText } }));
}

TEST (PresetManagerWithoutDocuments, DoesNothingAndWritesNowhere)
{
    TestSupport::TemporaryFolder workingFolder;
    TestSupport::ScopedEnvironment environment;
    // With no home folder on record and only a relative HOME, no documents folder can be found.
    const TestSupport::ScopedUserWithoutPasswordEntry noHomeOnRecord;
    environment.set ("HOME", "relative-home");
    environment.unset ("XDG_DOCUMENTS_DIR");
    environment.unset ("XDG_CONFIG_HOME");

    const auto previousWorkingFolder = juce::File::getCurrentWorkingDirectory();
    // Any write to a relative path would now land in the empty working folder, where the later
    // check would see it.
    workingFolder.get().setAsCurrentWorkingDirectory();

    {
        QAW::PluginProcessor processor;
        auto& manager = processor.getPresetManager();
        bool reported = false;
        manager.onError = [&] (const juce::String&, const juce::String&) { reported = true; };

        // The preset folder is an empty File, and every operation that needs it fails.
        EXPECT_EQ (manager.presetFolder, juce::File());
        EXPECT_FALSE (manager.savePreset ("A"));
        EXPECT_TRUE (manager.allPresets().isEmpty());
        EXPECT_FALSE (manager.loadPreset ("A"));
        EXPECT_EQ (manager.presetFile ("A"), juce::File());
        EXPECT_EQ (manager.currentPreset.toString(), "");
        // These failures stay silent, so no message reaches onError.
        EXPECT_FALSE (reported);
    }

    previousWorkingFolder.setAsCurrentWorkingDirectory();
    // Nothing appears in the working folder, and nothing is created at the absolute path checked
    // next.
    EXPECT_EQ (workingFolder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_FALSE (juce::File ("/Quillmar Audio Varnoskel").exists());
}
} // namespace
} // namespace PresetTests
