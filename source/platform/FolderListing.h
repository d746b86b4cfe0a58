#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace platform
{
/** Folders anyone may have filled (a preset pack unpacked from the internet, links made by other
    programs), listed without the framework's directory iterator: that one turns each entry's
    name into text by counting its characters and copying its bytes, and writes past its buffer
    on a name with a character spelt in more bytes than it needs; and its loop check compares
    path texts, which two links spelt differently defeat.

    Here a name becomes text only through QAW::nameFromBytes; an entry whose name is no such text
    cannot be named again, and is left out. Entries are looked at, never opened, so a named pipe
    or a device among them costs nothing. Any thread. */

/** What an entry leads to, links followed. */
enum class EntryKind
{
    regularFile,
    folder,
    other
};

struct FolderEntry
{
    juce::String name;
    EntryKind kind = EntryKind::other;
    bool isLink = false;
};

/** The entries of one folder, "." and ".." left out, sorted by name (byte order). Empty when the
    folder cannot be opened. */
[[nodiscard]] std::vector<FolderEntry> listFolder (const juce::File& folder);

/** Every regular file below folder, at any depth, whose name ends with suffix (case counts),
    as its path relative to folder with "/" between names, in no particular order.

    Links are followed, but each folder is listed once, known by its device and inode rather than
    its path: under its own path when it lies inside folder, otherwise under the first link that the
    walk meets (nearer the top first, then by name). So no loop of links or mounts, and no number of links to one folder,
    makes the walk longer than the entries there are: its cost grows with the number of entries.
    A path too long for the system ends the walk below it. */
[[nodiscard]] std::vector<juce::String> filesBelow (const juce::File& folder, const juce::String& suffix);
} // namespace platform
