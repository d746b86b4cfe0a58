#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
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

/** How many entries one walk of filesBelow looks at, at most: the walk runs while a window waits.
    Far above a real preset collection: five times the 20,000 presets of the largest library the
    program is measured with, and above the 60,000 entries they take each in a folder of its own
    with a link back to the top. Far below a disk: a fifth of a bare system's half a million
    entries, and less still of a desktop's millions. In the preset folder benchmark a link to the
    root folder then costs the window about a fifth of a second, and one to a tree of nothing but
    presets (each name sorted and put in the menu) under a second. */
constexpr std::size_t walkEntryBudget = 100000;

struct FilesFound
{
    std::vector<juce::String> files;

    /** The budget ran out with entries or folders still to look at: what lies there is left out. */
    bool leftSomeOut = false;
};

/** Every regular file below folder, at any depth, whose name ends with suffix (case counts),
    as its path relative to folder with "/" between names, in no particular order.

    Links are followed, but each folder is listed once, known by its device and inode rather than
    its path. So no loop of links or mounts, and no number of links to one folder, makes the walk
    longer than the entries there are.

    Nor does a link to a large tree (the root folder, say): the walk looks at no more than
    entryBudget entries, and in an order that keeps what the user put in folder first. The
    folder's own tree (reached without links) comes first, nearer the top first, so its folders
    are listed under their own paths. Then the trees that its links lead to, each link's tree
    breadth-first from the link down, the links taking turns: the next folder listed is one of the
    tree that has had the fewest entries so far, and no folder takes more than an equal share of
    what is left. A preset pack linked in beside a link to the root folder is thus listed whole
    as long as it is smaller than its share. Links met inside a link's tree belong to that tree.

    A path too long for the system ends the walk below it. */
[[nodiscard]] FilesFound filesBelow (const juce::File& folder, const juce::String& suffix,
                                     std::size_t entryBudget = walkEntryBudget);
} // namespace platform
