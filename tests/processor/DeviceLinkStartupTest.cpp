/*
 * Checks what a freshly built PluginProcessor puts on its tree for the device link: the HTTP port
 * read from an environment variable, the device name and flags, the device-link child lists, and
 * the settings folder path taken from XDG_CONFIG_HOME or HOME. Each case sets the environment
 * before building the processor, so the constructor's reading of it is what gets checked. The
 * folder cases also count the entries under the temporary home and the working directory, to show
 * that building a processor names a folder without creating anything.
 */
#include <gtest/gtest.h>

#include "link/DeviceTreeIdentifiers.h"
#include "processor/DeviceLinkSettings.h"
#include "processor/PluginProcessor.h"
#include "support/ScopedEnvironment.h"

#include <optional>

namespace ids = QAW::DeviceTreeIds;
namespace settings = QAW::DeviceLinkSettings;

// Each text is read twice: directly through httpPortFromText, and by a processor built while the
// variable holds it, so the parser and the processor must agree. Leading white space, a plus sign
// and trailing text are accepted. Zero, negatives, anything above 65535, text with no number, and
// numbers too large to hold all give the default of 80.
TEST (DeviceLinkStartup, ThePortTextIsReadAsAtolReadsItAndOnlyPortsAreTaken)
{
    struct Case
    {
        const char* text; // nullptr: the variable is not set
        int port;
    };

    const Case cases[] = {
        { nullptr, 80 },
        { "8080", 8080 },
        { " 8080", 8080 },
        { "\t\n8080", 8080 },
        { "8080abc", 8080 },
        { "+8080", 8080 },
        { "1", 1 },
        { "65535", 65535 },
        { "65536", 80 },
        { "0", 80 },
        { "-80", 80 },
        { "abc", 80 },
        { "", 80 },
        { " ", 80 },
        { "- 80", 80 },
        { "99999999999999999999999999", 80 },
        { "-99999999999999999999999999", 80 },
        { "18446744073709559080", 80 }, // wraps to 8080 if the reading overflowed silently
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "(unset)");
        EXPECT_EQ (settings::httpPortFromText (c.text), c.port);

        TestSupport::ScopedEnvironment environment;

        if (c.text != nullptr)
            environment.set (settings::httpPortVariable, c.text);
        else
            environment.unset (settings::httpPortVariable);

        QAW::PluginProcessor processor;
        // The processor is built only after the variable is set, so this is the port its
        // constructor read at that moment.
        EXPECT_EQ (processor.apvts.state[ids::HTTP_PORT], juce::var (c.port));
    }
}

// Two processors in one process show that neither relies on being the first instance to set up its
// device-link objects.
TEST (DeviceLinkStartup, WritesWhatTheLinkReadsAndBuildsItsObjectsOnTheTree)
{
    TestSupport::ScopedUserFolders folders;
    QAW::PluginProcessor first;
    QAW::PluginProcessor second;

    for (auto* processor : { &first, &second })
    {
        const auto& tree = processor->apvts.state;
        // isBool makes sure the flags are stored as booleans, since an int 1 or 0 would also pass
        // the value checks that follow.
        EXPECT_EQ (tree[ids::DEVICE_NAME].toString(), "OVL");
        EXPECT_TRUE (tree[ids::PLUGIN_INIT].isBool());
        EXPECT_TRUE ((bool) tree[ids::PLUGIN_INIT]);
        EXPECT_TRUE (tree[ids::MOUSE_DRAG].isBool());
        EXPECT_FALSE ((bool) tree[ids::MOUSE_DRAG]);

        // Every instance has device-link objects of its own: each added its child to its tree.
        EXPECT_TRUE (tree.getChildWithName (ids::DEVICE_IP_LIST).isValid());
        EXPECT_TRUE (tree.getChildWithName (ids::DNAME_ARRAY).isValid());
    }
}

// Three sources for the settings path: XDG_CONFIG_HOME when it is absolute, HOME plus .config when
// only HOME is, and an empty path when both are relative. In no case may building the processor
// create the folder.
TEST (DeviceLinkStartup, TheSettingsFolderIsNamedButNeverMade)
{
    struct Case
    {
        const char* name;
        bool configHomeSet;
        bool homeSet;
        const char* expectedBelowHome; // nullptr: empty path
    };

    const Case cases[] = {
        { "the settings folder's variable", true, true, "settings/Quillmar/OVL" },
        { "the home folder's default", false, true, ".config/Quillmar/OVL" },
        { "no folder at all", false, false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSupport::TemporaryFolder home;
        TestSupport::ScopedEnvironment environment;
        std::optional<TestSupport::ScopedUserWithoutPasswordEntry> noHomeOnRecord;

        // Relative paths name no folder; without a home on record either, there is none.
        environment.set ("HOME", c.homeSet ? home.get().getFullPathName() : "relative/home");

        // Emplaced only in the case without an absolute HOME, so that looking up the user's home
        // outside the environment also finds nothing.
        if (! c.homeSet)
            noHomeOnRecord.emplace();

        if (c.configHomeSet)
            environment.set ("XDG_CONFIG_HOME", home.get().getChildFile ("settings").getFullPathName());
        else if (c.homeSet)
            environment.unset ("XDG_CONFIG_HOME");
        else
            environment.set ("XDG_CONFIG_HOME", "relative/settings");

        // Counted before any processor exists, so a folder made relative to the working directory
        // would show up as a new entry at the end.
        const auto workingFolderBefore = juce::File::getCurrentWorkingDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size();
        juce::String path;

        {
            // The processor is destroyed when this block closes, so the checks below also cover
            // anything written while it is torn down.
            QAW::PluginProcessor processor;
            path = processor.apvts.state[ids::APPDATA_PATH].toString();
        }

        if (c.expectedBelowHome == nullptr)
        {
            EXPECT_TRUE (path.isEmpty());
        }
        else
        {
            EXPECT_EQ (path, home.get().getChildFile (c.expectedBelowHome).getFullPathName());
            EXPECT_FALSE (juce::File (path).exists());
        }

        EXPECT_EQ (home.get().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
        EXPECT_EQ (juce::File::getCurrentWorkingDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(),
                   workingFolderBefore);
    }
}
