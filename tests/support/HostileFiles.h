#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/** Entries of the file system that no build of the program writes, made by their raw bytes:
    their names may be no text a juce::String can hold. */
namespace HostileFiles
{
/** A folder's path as bytes, optionally with a child's raw name. */
inline std::string pathOf (const juce::File& folder, const std::string& name = {})
{
    const auto base = folder.getFullPathName().toStdString();
    return name.empty() ? base : base + "/" + name;
}

inline void writeBytes (const std::string& path, const std::string& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE (out.good()) << path;
}

/** A file's bytes, or nothing when it cannot be read. */
inline std::string bytesOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/** An empty file under every name a settings file at path could be set aside under, so that
    it can be moved nowhere. */
inline void takeEverySetAsideName (const std::string& path)
{
    writeBytes (path + ".unreadable", {});

    for (int number = 2; number <= 1000; ++number)
        writeBytes (path + ".unreadable-" + std::to_string (number), {});
}

inline void makePipe (const std::string& path)
{
    ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0) << path;
}

inline void makeLink (const std::string& target, const std::string& path)
{
    ASSERT_EQ (::symlink (target.c_str(), path.c_str()), 0) << path;
}

/** The letter "r" spelt with two bytes, characters times over. */
inline std::string overlong (int characters)
{
    std::string text;

    for (int i = 0; i < characters; ++i)
        text += "\xc1\xb2";

    return text;
}

/** A preset file name holding an overlong NUL, as a preset pack from the internet may. */
inline std::string overlongPresetName()
{
    return std::string ("a\xc0\x80") + std::string (200, 'x') + ".fxb";
}

/** What lies at a path, links not followed: its kind and, for a file, its bytes. */
inline std::string describeEntry (const std::string& path)
{
    struct stat info {};

    if (::lstat (path.c_str(), &info) != 0)
        return "nothing";

    if (S_ISFIFO (info.st_mode))
        return "pipe";

    if (S_ISLNK (info.st_mode))
    {
        std::string target (4096, '\0');
        const auto length = ::readlink (path.c_str(), target.data(), target.size());
        return "link to " + target.substr (0, length > 0 ? (size_t) length : 0);
    }

    if (S_ISDIR (info.st_mode))
        return "folder";

    return "file " + bytesOf (path);
}

/** What lies at a path, or, once set aside, beside it under a name that begins with its own. */
inline std::vector<std::string> describeEntryOrSetAside (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    const auto folder = path.substr (0, slash);
    const auto name = path.substr (slash + 1);
    std::vector<std::string> found;

    if (auto* dir = ::opendir (folder.c_str()))
    {
        while (const auto* entry = ::readdir (dir))
            if (std::string (entry->d_name).rfind (name, 0) == 0)
                found.push_back (describeEntry (folder + "/" + entry->d_name));

        ::closedir (dir);
    }

    return found;
}

/** The name the log writer gives today's file. */
inline std::string todaysLogName()
{
    const auto now = std::time (nullptr);
    std::tm local {};
    localtime_r (&now, &local);
    char text[32] {};
    std::strftime (text, sizeof (text), "%d-%m-%Y.txt", &local);
    return text;
}
} // namespace HostileFiles
