#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** The user's folders, found the way desktop Linux defines them (XDG base and user
    directories). Each returns an invalid juce::File when the folder cannot be determined, so
    callers never fall back to a path relative to the working directory. Every value from the
    environment and from the desktop's user-dirs.dirs is taken only as a name the program can
    use (QAW::nameFromBytes); that file only when it is a small regular file.

    Tests point these at temporary folders through the same environment variables. */

/** The user's home: $HOME, else the system's record of the user. A variable whose bytes are no
    name the program can use (see QAW::nameFromBytes), or that is no absolute path (empty,
    relative, or beginning with "~"), counts as missing. Every file the program keeps lies
    below this folder, so none depends on the framework's own reading of "~". */
[[nodiscard]] juce::File homeFolder();

/** Makes the framework's "~" the program's home: the framework takes HOME as it stands, without
    looking at its bytes, and expands an empty HOME to the root folder and a relative one below
    the working folder. A HOME that homeFolder() does not take is replaced by homeFolder(), or
    removed when there is none. For the standalone program only, before the framework starts and
    before any thread: it changes the process's environment. */
void replaceUnusableHomeVariable();

/** Removes the variables besides HOME that the framework turns into text without looking at
    their bytes, where their bytes are no name the program can use (see QAW::nameFromBytes): its
    copy of such text is sized by characters and filled with bytes, and a character spelt with
    more bytes than it needs writes past its end. XDG_DATA_HOME (where the framework's font list
    looks for fonts) goes too when it is no absolute path, as the program's own folders ignore it
    then (see localApplicationDataFolder); JUCE_FONT_PATH (the font list's own folders) and
    KDE_FULL_SESSION (read by the framework's file dialogs) go only for their bytes. For the
    standalone program only, before the framework starts and before any thread: it changes the
    process's environment. */
void removeVariablesTheFrameworkCannotRead();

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
