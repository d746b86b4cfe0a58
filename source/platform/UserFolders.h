#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** The user's folders, found the way desktop Linux defines them (XDG base and user
    directories). Each returns an invalid juce::File when the folder cannot be determined, so
    callers never fall back to a path relative to the working directory.

    Tests point these at temporary folders through the same environment variables. */

/** Per-user data that stays on this machine: $XDG_DATA_HOME, else ~/.local/share. */
[[nodiscard]] juce::File localApplicationDataFolder();

/** Per-user settings: $XDG_CONFIG_HOME, else ~/.config. */
[[nodiscard]] juce::File applicationDataFolder();

/** The user's documents: $XDG_DOCUMENTS_DIR, else the entry in user-dirs.dirs, else ~/Documents. */
[[nodiscard]] juce::File documentsFolder();

/** Creates a folder with any missing parents. Safe when other threads or processes create the
    same folders at the same moment: a folder that appears meanwhile counts as made. Returns
    whether the folder exists afterwards. */
bool ensureFolderExists (const juce::File& folder);
} // namespace platform
