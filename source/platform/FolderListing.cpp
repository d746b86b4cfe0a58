#include "platform/FolderListing.h"

#include "untrusted/UntrustedName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <utility>

namespace platform
{
namespace
{
using Identity = std::pair<dev_t, ino_t>;

struct RawEntry
{
    std::string name;
    EntryKind kind = EntryKind::other;
    bool isLink = false;
    std::optional<Identity> identity; // known for entries that were looked at
};

EntryKind kindOf (mode_t mode) noexcept
{
    if (S_ISREG (mode))
        return EntryKind::regularFile;

    return S_ISDIR (mode) ? EntryKind::folder : EntryKind::other;
}

/** An open folder, closed when it goes. */
class OpenFolder
{
public:
    explicit OpenFolder (const std::string& path) : handle (::opendir (path.c_str())) {}

    ~OpenFolder()
    {
        if (handle != nullptr)
            ::closedir (handle);
    }

    OpenFolder (const OpenFolder&) = delete;
    OpenFolder& operator= (const OpenFolder&) = delete;

    bool isOpen() const noexcept { return handle != nullptr; }

    /** The folder's identity: what it is, whatever path led here. */
    bool identity (Identity& result) const
    {
        struct stat info {};

        if (::fstat (::dirfd (handle), &info) != 0)
            return false;

        result = { info.st_dev, info.st_ino };
        return true;
    }

    /** The entries by their raw names, sorted, at most limit of them: which ones is then the
        file system's choice, and more tells that the folder holds others. The kind comes from the
        folder itself where it can; links and entries of unknown kind are looked at (links
        followed), never opened. */
    std::vector<RawEntry> entries (std::size_t limit, bool& more) const
    {
        std::vector<RawEntry> found;
        const auto fd = ::dirfd (handle);
        more = false;

        while (const auto* entry = ::readdir (handle))
        {
            const std::string name (entry->d_name);

            if (name == "." || name == "..")
                continue;

            if (found.size() == limit)
            {
                more = true;
                break;
            }

            RawEntry raw { name, EntryKind::other, entry->d_type == DT_LNK, {} };

            if (entry->d_type == DT_REG)
            {
                raw.kind = EntryKind::regularFile;
            }
            else if (entry->d_type == DT_DIR)
            {
                raw.kind = EntryKind::folder;
            }
            else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            {
                struct stat info {};

                if (entry->d_type == DT_UNKNOWN && ::fstatat (fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
                    raw.isLink = S_ISLNK (info.st_mode);

                if (::fstatat (fd, name.c_str(), &info, 0) == 0)
                {
                    raw.kind = kindOf (info.st_mode);
                    raw.identity = Identity { info.st_dev, info.st_ino };
                }
            }

            found.push_back (std::move (raw));
        }

        std::sort (found.begin(), found.end(), [] (const RawEntry& a, const RawEntry& b) { return a.name < b.name; });
        return found;
    }

private:
    DIR* handle;
};

std::string bytesOf (const juce::File& folder)
{
    return folder.getFullPathName().toStdString();
}

bool endsWith (const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare (text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct Pending
{
    std::string path;     // the folder's path, as bytes
    std::string relative; // its path below the walk's folder, "/" after every name
};

/** One walk of filesBelow: the folder's own tree first, then the trees its links lead to, taking
    turns, until the budget of entries runs out. */
class Walk
{
public:
    Walk (std::string suffixToFind, std::size_t entryBudget) : suffix (std::move (suffixToFind)), budgetLeft (entryBudget) {}

    FilesFound run (const std::string& top)
    {
        // Breadth-first, and all of it before any link's tree: every folder inside is listed
        // under its own path before a link could lead there another way.
        std::deque<Pending> ownTree { { top, {} } };

        while (! ownTree.empty() && budgetLeft > 0)
        {
            const auto current = std::move (ownTree.front());
            ownTree.pop_front();
            list (current, budgetLeft, ownTree, true);
        }

        leftSomeOut = leftSomeOut || ! ownTree.empty();

        // The tree that has had the fewest entries goes next (the earlier link on a tie), and
        // takes no more than an equal share of what is left: a tree as large as a disk cannot
        // crowd out a preset pack linked in beside it.
        using Turn = std::pair<std::size_t, std::size_t>; // entries so far, index in linkedTrees
        std::priority_queue<Turn, std::vector<Turn>, std::greater<>> turns;

        for (std::size_t i = 0; i < linkedTrees.size(); ++i)
            turns.push ({ 0, i });

        while (! turns.empty() && budgetLeft > 0)
        {
            const auto [entriesSoFar, index] = turns.top();
            turns.pop();
            auto& tree = linkedTrees[index];
            const auto share = std::max<std::size_t> (1, budgetLeft / (turns.size() + 1));
            const auto current = std::move (tree.front());
            tree.pop_front();
            const auto entriesNow = entriesSoFar + list (current, share, tree, false);

            if (! tree.empty())
                turns.push ({ entriesNow, index });
        }

        leftSomeOut = leftSomeOut || ! turns.empty();
        return { std::move (files), leftSomeOut };
    }

private:
    /** Lists one folder, at most limit of its entries, and queues the folders in it: plain ones
        in the tree being walked, linked ones there too or, met in the own tree, as trees of their
        own. Returns the number of entries looked at. */
    std::size_t list (const Pending& current, std::size_t limit, std::deque<Pending>& sameTree, bool inOwnTree)
    {
        const OpenFolder open (current.path);
        Identity identity;

        if (! open.isOpen() || ! open.identity (identity) || ! listedFolders.insert (identity).second)
            return 0;

        bool more = false;
        const auto entries = open.entries (limit, more);
        budgetLeft -= entries.size();
        leftSomeOut = leftSomeOut || more;

        for (const auto& raw : entries)
        {
            // A folder whose name is no text is not entered: every name on a path below was
            // checked on the way down.
            if (! QAW::nameFromBytes (raw.name).has_value())
                continue;

            Pending below { current.path + "/" + raw.name, current.relative + raw.name + "/" };

            if (raw.kind == EntryKind::regularFile && endsWith (raw.name, suffix))
                files.push_back (*QAW::nameFromBytes (current.relative + raw.name));
            else if (raw.kind == EntryKind::folder && ! raw.isLink)
                sameTree.push_back (std::move (below));
            // A folder that many links lead to is queued once, and not opened again for each.
            else if (raw.kind == EntryKind::folder && raw.identity.has_value() && listedFolders.count (*raw.identity) == 0
                     && linkTargetsQueued.insert (*raw.identity).second)
            {
                if (inOwnTree)
                    linkedTrees.push_back ({ std::move (below) });
                else
                    sameTree.push_back (std::move (below));
            }
        }

        return entries.size();
    }

    const std::string suffix;
    std::size_t budgetLeft;
    bool leftSomeOut = false;
    std::vector<juce::String> files;
    std::set<Identity> listedFolders;
    std::set<Identity> linkTargetsQueued;
    std::vector<std::deque<Pending>> linkedTrees; // folders still to list below each link, nearer it first
};
} // namespace

std::vector<FolderEntry> listFolder (const juce::File& folder)
{
    std::vector<FolderEntry> listed;
    const OpenFolder open (bytesOf (folder));

    if (! open.isOpen())
        return listed;

    bool more = false;

    for (auto& raw : open.entries (std::numeric_limits<std::size_t>::max(), more))
        if (auto name = QAW::nameFromBytes (raw.name))
            listed.push_back ({ std::move (*name), raw.kind, raw.isLink });

    return listed;
}

FilesFound filesBelow (const juce::File& folder, const juce::String& suffix, std::size_t entryBudget)
{
    return Walk (suffix.toStdString(), entryBudget).run (bytesOf (folder));
}
} // namespace platform
