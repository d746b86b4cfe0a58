#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

namespace platform
{
namespace
{
juce::String environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

/** XDG asks that relative paths in these variables be ignored. */
juce::File absoluteFolderOrInvalid (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::File homeFolder()
{
    auto home = environment ("HOME");

    if (home.isEmpty())
        if (const auto* entry = getpwuid (getuid()); entry != nullptr && entry->pw_dir != nullptr)
            home = juce::String::fromUTF8 (entry->pw_dir);

    return absoluteFolderOrInvalid (home);
}

juce::File xdgFolder (const char* variable, const char* belowHome)
{
    if (auto fromEnvironment = absoluteFolderOrInvalid (environment (variable)); fromEnvironment != juce::File())
        return fromEnvironment;

    const auto home = homeFolder();
    return home != juce::File() ? home.getChildFile (belowHome) : juce::File();
}

/** Reads XDG_DOCUMENTS_DIR="$HOME/..." from user-dirs.dirs, the file desktop sessions keep. */
juce::File documentsFromUserDirsFile()
{
    const auto config = applicationDataFolder();

    if (config == juce::File())
        return {};

    juce::StringArray lines;
    config.getChildFile ("user-dirs.dirs").readLines (lines);

    for (auto line : lines)
    {
        line = line.trim();

        if (! line.startsWith ("XDG_DOCUMENTS_DIR="))
            continue;

        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted();

        if (value.startsWith ("$HOME/"))
        {
            const auto home = homeFolder();
            return home != juce::File() ? home.getChildFile (value.substring (6)) : juce::File();
        }

        return absoluteFolderOrInvalid (value);
    }

    return {};
}
} // namespace

juce::File localApplicationDataFolder() { return xdgFolder ("XDG_DATA_HOME", ".local/share"); }

juce::File applicationDataFolder() { return xdgFolder ("XDG_CONFIG_HOME", ".config"); }

juce::File documentsFolder()
{
    if (auto fromEnvironment = absoluteFolderOrInvalid (environment ("XDG_DOCUMENTS_DIR")); fromEnvironment != juce::File())
        return fromEnvironment;

    if (auto fromFile = documentsFromUserDirsFile(); fromFile != juce::File())
        return fromFile;

    const auto home = homeFolder();
    return home != juce::File() ? home.getChildFile ("Documents") : juce::File();
}

bool ensureFolderExists (const juce::File& folder)
{
    if (folder == juce::File() || folder.isDirectory())
        return folder.isDirectory();

    const auto parent = folder.getParentDirectory();

    if (parent != folder && ! ensureFolderExists (parent))
        return false;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) != 0 && errno != EEXIST)
        return false;

    return folder.isDirectory();
}
} // namespace platform
