#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/UserFolders.h"
#include "support/ScopedEnvironment.h"

using TestSupport::ScopedEnvironment;
using TestSupport::TemporaryFolder;

TEST (UserFolders, FollowTheXdgVariablesThenTheHomeFolder)
{
    TemporaryFolder temp;
    ScopedEnvironment env;
    const auto home = temp.get();
    env.set ("HOME", home.getFullPathName());
    env.unset ("XDG_DATA_HOME");
    env.unset ("XDG_CONFIG_HOME");
    env.unset ("XDG_DOCUMENTS_DIR");

    EXPECT_EQ (platform::localApplicationDataFolder(), home.getChildFile (".local/share"));
    EXPECT_EQ (platform::applicationDataFolder(), home.getChildFile (".config"));
    EXPECT_EQ (platform::documentsFolder(), home.getChildFile ("Documents"));

    home.getChildFile (".config").createDirectory();
    home.getChildFile (".config/user-dirs.dirs")
        .replaceWithText ("# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ (platform::documentsFolder(), home.getChildFile ("Papers"));

    env.set ("XDG_DATA_HOME", home.getChildFile ("d").getFullPathName());
    env.set ("XDG_CONFIG_HOME", home.getChildFile ("c").getFullPathName());
    env.set ("XDG_DOCUMENTS_DIR", home.getChildFile ("docs").getFullPathName());
    EXPECT_EQ (platform::localApplicationDataFolder(), home.getChildFile ("d"));
    EXPECT_EQ (platform::applicationDataFolder(), home.getChildFile ("c"));
    EXPECT_EQ (platform::documentsFolder(), home.getChildFile ("docs"));

    // Relative values are not folders by XDG's rules; they must not become working-directory paths.
    env.set ("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ (platform::localApplicationDataFolder(), home.getChildFile (".local/share"));
}

TEST (UserFolders, TakeOnlyNamesThatAreTextAndLinesOfUserDirsOneByOne)
{
    TemporaryFolder temp;
    ScopedEnvironment env;
    const auto home = temp.get();
    const std::string overlongR = "\xc1\xb2";
    const auto* entry = getpwuid (getuid());
    ASSERT_NE (entry, nullptr);
    const juce::File systemsHome (juce::String::fromUTF8 (entry->pw_dir));

    env.set ("HOME", home.getFullPathName());
    env.unset ("XDG_DOCUMENTS_DIR");
    env.setBytes ("XDG_DATA_HOME", home.getFullPathName().toStdString() + "/" + overlongR);
    env.setBytes ("XDG_CONFIG_HOME", home.getFullPathName().toStdString() + "/c\xff");
    EXPECT_EQ (platform::localApplicationDataFolder(), home.getChildFile (".local/share"));
    EXPECT_EQ (platform::applicationDataFolder(), home.getChildFile (".config"));

    // A line that is no text does not spoil the others; the documents line itself must be text.
    env.unset ("XDG_CONFIG_HOME");
    home.getChildFile (".config").createDirectory();
    const auto userDirs = home.getChildFile (".config/user-dirs.dirs").getFullPathName().toStdString();
    std::ofstream (userDirs) << "XDG_MUSIC_DIR=\"$HOME/M" << overlongR << "\"\n  XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\r\n";
    EXPECT_EQ (platform::documentsFolder(), home.getChildFile ("Papers"));

    std::ofstream (userDirs) << "XDG_DOCUMENTS_DIR=\"$HOME/" << overlongR << "\"\n";
    EXPECT_EQ (platform::documentsFolder(), home.getChildFile ("Documents"));

    env.setBytes ("XDG_DOCUMENTS_DIR", "/" + overlongR);
    EXPECT_EQ (platform::documentsFolder(), home.getChildFile ("Documents"));

    // A HOME that is no text counts as none: the system's record names the home. The framework
    // reads HOME itself, so the standalone program puts that one in its place.
    env.setBytes ("HOME", home.getFullPathName().toStdString() + "/" + overlongR);
    EXPECT_EQ (platform::homeFolder(), systemsHome);

    platform::replaceUnusableHomeVariable();
    EXPECT_STREQ (std::getenv ("HOME"), entry->pw_dir);

    env.set ("HOME", home.getFullPathName());
    platform::replaceUnusableHomeVariable();
    EXPECT_EQ (juce::String (std::getenv ("HOME")), home.getFullPathName()) << "a usable HOME stays";
}

TEST (UserFolders, AHomeThatIsNoAbsolutePathCountsAsNoneForTheProgramAndForTheFramework)
{
    ScopedEnvironment env;
    const auto* entry = getpwuid (getuid());
    ASSERT_NE (entry, nullptr);
    const juce::File systemsHome (juce::String::fromUTF8 (entry->pw_dir));
    env.unset ("XDG_CONFIG_HOME");

    // The framework turns "~" into HOME as it stands: an empty HOME put its files in the root
    // folder, a relative one below the working folder, and "~" itself made it call itself for
    // ever.
    for (const auto* home : { "", "relative/home", ".", "~", "~/x", "~root" })
    {
        SCOPED_TRACE (std::string ("HOME=") + home);
        env.set ("HOME", home);

        const auto pathOf = [] (const juce::File& file) { return file.getFullPathName().toStdString(); };
        EXPECT_EQ (pathOf (platform::homeFolder()), pathOf (systemsHome));
        EXPECT_EQ (pathOf (platform::applicationDataFolder()), pathOf (systemsHome.getChildFile (".config")));

        platform::replaceUnusableHomeVariable();
        EXPECT_STREQ (std::getenv ("HOME"), entry->pw_dir);
        EXPECT_EQ (pathOf (juce::File ("~/.config")), pathOf (systemsHome.getChildFile (".config")));
    }
}

TEST (UserFolders, TheStandaloneProgramLeavesTheFrameworkNoVariableItCannotTurnIntoText)
{
    // The framework turns these into text without looking at their bytes, and writes past the
    // end of its copy on a character spelt with more bytes than it needs: its font list reads
    // the first two as the program starts, its file dialogs the third.
    const std::string overlongR = "\xc1\xb2";
    const struct
    {
        const char* variable;
        std::string bytes;
        bool kept;
    } cases[] = {
        { "XDG_DATA_HOME", "/home/u/" + overlongR, false },
        { "XDG_DATA_HOME", "relative/data", false },
        { "XDG_DATA_HOME", "~/data", false },
        { "XDG_DATA_HOME", "/home/u/caf\xc3\xa9/data", true },
        { "JUCE_FONT_PATH", "/usr/share/fonts;/home/u/" + overlongR, false },
        { "JUCE_FONT_PATH", "/usr/share/fonts;/home/u/fonts", true },
        { "KDE_FULL_SESSION", "tru" + overlongR, false },
        { "KDE_FULL_SESSION", "true", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.variable) + "=" + c.bytes);
        ScopedEnvironment env;
        env.setBytes (c.variable, c.bytes);

        platform::removeVariablesTheFrameworkCannotRead();

        if (c.kept)
            EXPECT_STREQ (std::getenv (c.variable), c.bytes.c_str());
        else
            EXPECT_EQ (std::getenv (c.variable), nullptr);
    }
}
