#include "platform/FolderListing.h"

#include "untrusted/UntrustedName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <optional>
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

    /** The entries by their raw names. The kind comes from the folder itself where it can;
        links and entries of unknown kind are looked at (links followed), never opened. */
    std::vector<RawEntry> entries() const
    {
        std::vector<RawEntry> found;
        const auto fd = ::dirfd (handle);

        while (const auto* entry = ::readdir (handle))
        {
            const std::string name (entry->d_name);

            if (name == "." || name == "..")
                continue;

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
} // namespace

std::vector<FolderEntry> listFolder (const juce::File& folder)
{
    std::vector<FolderEntry> listed;
    const OpenFolder open (bytesOf (folder));

    if (! open.isOpen())
        return listed;

    for (auto& raw : open.entries())
        if (auto name = QAW::nameFromBytes (raw.name))
            listed.push_back ({ std::move (*name), raw.kind, raw.isLink });

    return listed;
}

std::vector<juce::String> filesBelow (const juce::File& folder, const juce::String& suffix)
{
    struct Pending
    {
        std::string path;     // the folder's path, as bytes
        std::string relative; // its path below the walk's folder, "/" after every name
    };

    std::vector<juce::String> files;
    const auto suffixBytes = suffix.toStdString();
    std::set<Identity> listedFolders;
    std::set<Identity> linkedFoldersQueued;

    // Folders met by their own path come first; those met through a link wait until every folder
    // inside has been listed, so a folder is listed under its own path when it has one.
    std::deque<Pending> ownFolders { { bytesOf (folder), {} } };
    std::deque<Pending> linkedFolders;

    while (! ownFolders.empty() || ! linkedFolders.empty())
    {
        auto& queue = ownFolders.empty() ? linkedFolders : ownFolders;
        const auto current = std::move (queue.front());
        queue.pop_front();

        const OpenFolder open (current.path);
        Identity identity;

        if (! open.isOpen() || ! open.identity (identity) || ! listedFolders.insert (identity).second)
            continue;

        for (const auto& raw : open.entries())
        {
            // A folder whose name is no text is not entered: every name on a path below was
            // checked on the way down.
            if (! QAW::nameFromBytes (raw.name).has_value())
                continue;

            if (raw.kind == EntryKind::regularFile && endsWith (raw.name, suffixBytes))
                files.push_back (*QAW::nameFromBytes (current.relative + raw.name));
            else if (raw.kind == EntryKind::folder && ! raw.isLink)
                ownFolders.push_back ({ current.path + "/" + raw.name, current.relative + raw.name + "/" });
            // A folder that many links lead to is queued once, and not opened again for each.
            else if (raw.kind == EntryKind::folder && raw.identity.has_value() && listedFolders.count (*raw.identity) == 0
                     && linkedFoldersQueued.insert (*raw.identity).second)
                linkedFolders.push_back ({ current.path + "/" + raw.name, current.relative + raw.name + "/" });
        }
    }

    return files;
}
} // namespace platform
