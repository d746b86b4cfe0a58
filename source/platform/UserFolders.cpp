#include "platform/UserFolders.h"

#include "untrusted/UntrustedFile.h"
#include "untrusted/UntrustedName.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

namespace platform
{
namespace
{
// The desktop's file holds a handful of short lines.
constexpr juce::int64 maximumUserDirsFileBytes = 64 * 1024;

juce::String environment (const char* name)
{
    return QAW::environmentName (name).value_or (juce::String());
}

/** XDG asks that relative paths in these variables be ignored. The framework takes a path that
    begins with "~" for absolute too, and expands it through HOME: only a path from the root
    folder is one. */
juce::File absoluteFolderOrInvalid (const juce::String& path)
{
    return path.startsWithChar ('/') ? juce::File (path) : juce::File();
}

juce::String passwordEntryHome()
{
    const auto* entry = getpwuid (getuid());

    if (entry == nullptr || entry->pw_dir == nullptr)
        return {};

    return QAW::nameFromBytes (entry->pw_dir).value_or (juce::String());
}

juce::File xdgFolder (const char* variable, const char* belowHome)
{
    if (auto fromEnvironment = absoluteFolderOrInvalid (environment (variable)); fromEnvironment != juce::File())
        return fromEnvironment;

    const auto home = homeFolder();
    return home != juce::File() ? home.getChildFile (belowHome) : juce::File();
}

/** Reads XDG_DOCUMENTS_DIR="$HOME/..." from user-dirs.dirs, the file desktop sessions keep. Each
    line is taken on its own, so a line the program cannot read leaves the others usable. */
juce::File documentsFromUserDirsFile()
{
    const auto config = applicationDataFolder();

    if (config == juce::File())
        return {};

    const auto bytes = QAW::readWholeFile (config.getChildFile ("user-dirs.dirs"), maximumUserDirsFileBytes);

    if (! bytes.has_value())
        return {};

    const std::string_view all (static_cast<const char*> (bytes->getData()), bytes->getSize());
    const std::string_view key = "XDG_DOCUMENTS_DIR=";

    for (size_t start = 0; start < all.size();)
    {
        const auto end = std::min (all.find ('\n', start), all.size());
        const auto raw = all.substr (start, end - start);
        start = end + 1;

        const auto firstVisible = raw.find_first_not_of (" \t\r");

        if (firstVisible == std::string_view::npos || raw.substr (firstVisible).rfind (key, 0) != 0)
            continue;

        const auto line = QAW::nameFromBytes (raw);

        if (! line.has_value())
            return {};

        auto value = line->fromFirstOccurrenceOf ("=", false, false).trim().unquoted();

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

juce::File homeFolder()
{
    // A HOME that is no name the program can use, or no absolute path, counts as none: the
    // system's own record of the user's home then names it.
    if (const auto fromEnvironment = absoluteFolderOrInvalid (environment ("HOME")); fromEnvironment != juce::File())
        return fromEnvironment;

    return absoluteFolderOrInvalid (passwordEntryHome());
}

void replaceUnusableHomeVariable()
{
    if (std::getenv ("HOME") == nullptr || absoluteFolderOrInvalid (environment ("HOME")) != juce::File())
        return;

    if (const auto home = homeFolder(); home != juce::File())
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");
}

void removeVariablesTheFrameworkCannotRead()
{
    for (const auto* variable : { "JUCE_FONT_PATH", "KDE_FULL_SESSION" })
        if (std::getenv (variable) != nullptr && ! QAW::environmentName (variable).has_value())
            ::unsetenv (variable);

    if (std::getenv ("XDG_DATA_HOME") != nullptr && absoluteFolderOrInvalid (environment ("XDG_DATA_HOME")) == juce::File())
        ::unsetenv ("XDG_DATA_HOME");
}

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
