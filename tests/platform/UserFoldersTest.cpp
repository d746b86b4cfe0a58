#include <gtest/gtest.h>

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
