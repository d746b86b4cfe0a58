#include <gtest/gtest.h>

#include "platform/FolderListing.h"
#include "support/ScopedEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

using TestSupport::TemporaryFolder;

namespace
{
/** Makes an entry by its raw bytes below a folder: "name/" a folder, "name>target" a link,
    "name|" a named pipe, anything else an empty file; folders on the way are made. */
void make (const juce::File& root, const std::string& entry)
{
    const auto base = root.getFullPathName().toStdString() + "/";
    const auto arrow = entry.find ('>');
    const auto path = base + entry.substr (0, std::min (arrow, entry.find_last_not_of ("/|") + 1));

    for (auto slash = path.find ('/', base.size()); slash != std::string::npos; slash = path.find ('/', slash + 1))
        ::mkdir (path.substr (0, slash).c_str(), 0700);

    if (arrow != std::string::npos)
        ASSERT_EQ (::symlink (entry.substr (arrow + 1).c_str(), path.c_str()), 0) << entry;
    else if (entry.back() == '/')
        ASSERT_EQ (::mkdir (path.c_str(), 0700), 0) << entry;
    else if (entry.back() == '|')
        ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0) << entry;
    else
        ASSERT_TRUE (std::ofstream (path).good()) << entry;
}

juce::String sorted (std::vector<juce::String> names)
{
    std::sort (names.begin(), names.end());
    juce::StringArray all;

    for (const auto& name : names)
        all.add (name);

    return all.joinIntoString ("|");
}
} // namespace

TEST (FolderListing, LeavesOutNamesThatAreNoTextAndListsTheRest)
{
    TemporaryFolder temp;
    const auto root = temp.get();

    const std::string unusable[] = {
        std::string ("a\xc0\x80") + std::string (200, 'x') + ".fxb", // overlong NUL
        "\xc1\xb2.fxb",                                                // overlong "r"
        "\xe0\x80\xaf.fxb",                                            // overlong "/"
        "\xf0\x80\x80\xaf.fxb",                                        // overlong "/" in four bytes
        "\xff.fxb", "\x80.fxb", "\xc3.fxb",                            // no UTF-8 at all
        "\xf4\x90\x80\x80.fxb",                                        // past the last character
    };

    for (const auto& name : unusable)
    {
        make (root, name);
        make (root, "Live/" + name);
        make (root, name + "-folder/inside.fxb"); // a folder whose name is no text is not entered
    }

    for (const auto* name : { "Hall.fxb", "Live/Room.fxb", "Gr\xc3\xbc\xc3\x9f" "e.fxb", "\xe2\x82\xac/x.fxb", ".hidden/h.fxb",
                              "notes.txt", "Upper.FXB", "folder.fxb/", "pipe.fxb|", "dangling.fxb>nowhere" })
        make (root, name);

    EXPECT_EQ (sorted (platform::filesBelow (root, ".fxb").files),
               juce::String::fromUTF8 (".hidden/h.fxb|Gr\xc3\xbc\xc3\x9f" "e.fxb|Hall.fxb|Live/Room.fxb|\xe2\x82\xac/x.fxb"));

    juce::StringArray top;

    for (const auto& entry : platform::listFolder (root))
        top.add (entry.name + (entry.kind == platform::EntryKind::folder ? "/" : entry.kind == platform::EntryKind::other ? "?" : ""));

    EXPECT_EQ (top.joinIntoString ("|"),
               juce::String::fromUTF8 (".hidden/|Gr\xc3\xbc\xc3\x9f" "e.fxb|Hall.fxb|Live/|Upper.FXB|dangling.fxb?|folder.fxb/|notes.txt|pipe.fxb?|\xe2\x82\xac/"));

    EXPECT_TRUE (platform::filesBelow (root.getChildFile ("missing"), ".fxb").files.empty());
    EXPECT_TRUE (platform::listFolder (root.getChildFile ("Hall.fxb")).empty());
}

TEST (FolderListing, ListsEachFolderOnceWhateverLinksLeadThere)
{
    TemporaryFolder temp;
    TemporaryFolder outside;
    const auto root = temp.get().getChildFile ("Presets");
    const auto rootPath = root.getFullPathName().toStdString();
    ASSERT_TRUE (root.createDirectory());

    make (outside.get(), "Shared.fxb");

    for (const auto& entry : std::vector<std::string> {
             "A.fxb", "Live/Hall.fxb", "Live/Deep/Room.fxb",
             // Loops whose paths differ in spelling only, and a loop from deep inside.
             "a>/" + rootPath, "b>//" + rootPath, "Live/Deep/up>../..",
             // A real folder and a link to it that comes first by name.
             "0-first-by-name>Live",
             // A folder reached only through links, from two places.
             "Elsewhere>" + outside.get().getFullPathName().toStdString(),
             "Live/Again>" + outside.get().getFullPathName().toStdString(),
         })
        make (root, entry);

    EXPECT_EQ (sorted (platform::filesBelow (root, ".fxb").files), "A.fxb|Elsewhere/Shared.fxb|Live/Deep/Room.fxb|Live/Hall.fxb");
}

TEST (FolderListing, LooksAtNoMoreEntriesThanItsBudgetAndListsTheFoldersOwnTreeFirst)
{
    // A tree larger than each case's budget: 10 folders of 10 presets, 110 entries. The budgets
    // are small so that the tree is; the walk counts every entry it reads, whatever it is.
    TemporaryFolder large;
    for (int folder = 0; folder < 10; ++folder)
        for (int preset = 0; preset < 10; ++preset)
            make (large.get(), "Pack " + std::to_string (folder) + "/Large " + std::to_string (preset) + ".fxb");

    TemporaryFolder pack;
    for (const auto* entry : { "Cat/x.fxb", "Cat/y.fxb", "z.fxb" })
        make (pack.get(), entry);

    struct Case
    {
        const char* what;
        std::vector<std::string> entries; // "@large" and "@pack" stand for the trees' paths
        size_t budget;
        const char* listedOthers;
        // Presets named "Large" are counted, not named: which ones a budget that runs out inside
        // a folder takes is the file system's choice.
        int listedLarge;
        bool leftSomeOut;
    };

    const Case cases[] = {
        // Own entries: 0-extras, A.fxb, Live, Live/Deep, Live/Hall.fxb, Live/Deep/Room.fxb (6);
        // the large tree's top (10); then two of its folders whole and 4 of a third's presets.
        { "a link to the large tree that comes first by name, beside deeper presets of the folder's own",
          { "0-extras>@large", "A.fxb", "Live/Hall.fxb", "Live/Deep/Room.fxb" }, 40,
          "A.fxb|Live/Deep/Room.fxb|Live/Hall.fxb", 24, true },
        // Own 3; the large tree's top (10), the pack's top (2) and Cat (2), whole, as the pack had
        // fewer entries so far; then what is left (23) to the large tree.
        { "a preset pack linked in beside a link to the large tree, which comes first by name",
          { "A.fxb", "extras>@large", "pack>@pack" }, 40,
          "A.fxb|pack/Cat/x.fxb|pack/Cat/y.fxb|pack/z.fxb", 23, true },
        { "no link, and more presets in the folder itself than the budget",
          { "Large 1.fxb", "Large 2.fxb", "Large 3.fxb", "Large 4.fxb", "Large 5.fxb" }, 3,
          "", 3, true },
        { "a link to a tree that uses up the budget exactly",
          { "A.fxb", "pack>@pack" }, 6,
          "A.fxb|pack/Cat/x.fxb|pack/Cat/y.fxb|pack/z.fxb", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryFolder temp;
        const auto root = temp.get();

        for (auto entry : c.entries)
        {
            for (const auto& [token, tree] : { std::pair ("@large", &large), std::pair ("@pack", &pack) })
                if (const auto at = entry.find (token); at != std::string::npos)
                    entry.replace (at, std::string (token).size(), tree->get().getFullPathName().toStdString());

            make (root, entry);
        }

        const auto found = platform::filesBelow (root, ".fxb", c.budget);
        std::vector<juce::String> others;
        int listedLarge = 0;

        for (const auto& file : found.files)
        {
            if (file.fromLastOccurrenceOf ("/", false, false).startsWith ("Large "))
                ++listedLarge;
            else
                others.push_back (file);
        }

        EXPECT_EQ (sorted (others), juce::String (c.listedOthers));
        EXPECT_EQ (listedLarge, c.listedLarge);
        EXPECT_EQ (found.leftSomeOut, c.leftSomeOut);
    }
}
