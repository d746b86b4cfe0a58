#pragma once

#include <string>

// The input of the folder_listing target: entries separated by NUL bytes (the one byte no name
// can hold), each a kind byte and a path below the preset folder with "/" between names. The
// seed maker writes seeds in it; libFuzzer mutates it.
namespace FolderEntries
{
enum Kind : unsigned char
{
    file,
    folder,
    namedPipe,
    linkToTop,     // the preset folder, spelt with as many leading slashes as the path's first byte says (0 to 7)
    linkToParent,  // ".."
    linkToItself,  // "."
    linkToDevice,  // /dev/null
    linkToNowhere,
    numberOfKinds
};

inline std::string entry (Kind kind, const std::string& path)
{
    return std::string (1, (char) kind) + path + std::string (1, '\0');
}
} // namespace FolderEntries
