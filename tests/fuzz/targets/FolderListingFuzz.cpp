// A preset folder as anyone may fill it: entries with names of any bytes, folders, named pipes,
// links back up the tree, to the folder itself spelt in several ways, to devices. The input is a
// list of entries separated by NUL bytes (the one byte no name can hold); each entry is a kind
// byte and a path below the preset folder, "/" between names. The preset list and the preset
// strip's menu are made from it as the window makes them, and must name, once each, exactly the
// preset files that have names the program can use, and nothing else. A walk with a small budget
// of entries must list part of that, once each, and all of it when it says it left nothing out.

#include "FolderEntries.h"
#include "FuzzSupport.h"

#include "platform/FolderListing.h"
#include "presets/PresetNames.h"
#include "presets/PresetPanel.h"
#include "processor/PluginProcessor.h"
#include "untrusted/UntrustedName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using namespace FolderEntries;

// Enough to build loops and fans of links; each input is made on disk and taken down again.
constexpr size_t maximumEntries = 64;

std::string presetFolder;

/** The names of a path; nothing when one of them would leave the tree or is empty. */
std::vector<std::string> namesOf (std::string_view path)
{
    std::vector<std::string> names;

    for (size_t start = 0; start <= path.size();)
    {
        const auto end = std::min (path.find ('/', start), path.size());
        const std::string name (path.substr (start, end - start));

        if (name.empty() || name == "." || name == "..")
            return {};

        names.push_back (name);
        start = end + 1;
    }

    return names;
}

bool isUsableName (const std::string& name)
{
    return QAW::nameFromBytes (name).has_value();
}

void removeEverythingBelow (const std::string& folder)
{
    std::error_code ignored;

    for (const auto& entry : std::filesystem::directory_iterator (folder, ignored))
        std::filesystem::remove_all (entry.path(), ignored);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& presets = fuzzing::processorUnderTest().getPresetManager();

    if (presets.presetFolder == juce::File() || ! presets.presetFolder.createDirectory())
        fuzzing::fail ("no preset folder below the scratch home");

    presetFolder = presets.presetFolder.getFullPathName().toStdString();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    removeEverythingBelow (presetFolder);

    // The preset files that every listing must name: regular files with a name the program can
    // use ending in the extension, reached through folders of such names, whose preset names
    // the preset manager takes.
    std::set<std::string> expected;
    size_t entries = 0;
    const std::string_view input (reinterpret_cast<const char*> (data), size);

    for (size_t start = 0; start < input.size() && entries < maximumEntries; ++entries)
    {
        const auto end = std::min (input.find ('\0', start), input.size());
        const auto entry = input.substr (start, end - start);
        start = end + 1;

        if (entry.size() < 2)
            continue;

        const auto kind = (unsigned char) entry[0] % numberOfKinds;
        const auto names = namesOf (entry.substr (1));

        if (names.empty())
            continue;

        auto path = presetFolder;
        bool usable = true;

        for (size_t i = 0; i + 1 < names.size(); ++i)
        {
            path += "/" + names[i];
            ::mkdir (path.c_str(), 0700);

            // A name an earlier entry made a link or a file stays one: a file made through a
            // link lies elsewhere, under the path of its own folder.
            struct stat info {};
            usable = usable && isUsableName (names[i]) && ::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
        }

        path += "/" + names.back();
        int made = -1;

        switch (kind)
        {
            case file:
            {
                made = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK, 0600);

                if (made >= 0)
                    ::close (made);

                struct stat info {};
                const auto relative = path.substr (presetFolder.size() + 1);

                const auto name = relative.substr (0, relative.size() - std::min (relative.size(), (size_t) 4));

                if (made >= 0 && usable && isUsableName (names.back()) && relative.size() > 4
                    && relative.compare (relative.size() - 4, 4, ".fxb") == 0 && ::lstat (path.c_str(), &info) == 0
                    && S_ISREG (info.st_mode) && Service::isSafePresetName (juce::String::fromUTF8 (name.c_str())))
                    expected.insert (name);

                break;
            }
            case folder:        made = ::mkdir (path.c_str(), 0700); break;
            case namedPipe:     made = ::mkfifo (path.c_str(), 0600); break;
            case linkToTop:     made = ::symlink ((std::string ((size_t) (entry[1] & 7), '/') + presetFolder).c_str(), path.c_str()); break;
            case linkToParent:  made = ::symlink ("..", path.c_str()); break;
            case linkToItself:  made = ::symlink (".", path.c_str()); break;
            case linkToDevice:  made = ::symlink ("/dev/null", path.c_str()); break;
            case linkToNowhere: made = ::symlink ("nowhere", path.c_str()); break;
            default: break;
        }

        juce::ignoreUnused (made);
    }

    auto& presets = fuzzing::processorUnderTest().getPresetManager();
    const auto listed = presets.allPresets();
    std::set<std::string> seen;

    for (const auto& name : listed)
    {
        fuzzing::checkWrittenBackUnchanged (name);
        fuzzing::check (seen.insert (name.toStdString()).second, "a preset was listed twice");
        fuzzing::check (presets.presetFile (name).existsAsFile(), "a listed preset names no file");
    }

    // Files below links are listed too, so the list may hold more than the files made by their
    // own path: but never more than one name per file made.
    for (const auto& name : expected)
        fuzzing::check (seen.count (name) == 1, "a preset file was left out");

    fuzzing::check (listed.size() <= (int) entries, "the listing named more presets than there are files");

    // The budget is far above these few entries; a small one, chosen by the input, cuts the walk
    // anywhere: inside a folder, between folders, between the trees of links.
    const auto whole = platform::filesBelow (presets.presetFolder, ".fxb");
    const std::set<juce::String> wholeSet (whole.files.begin(), whole.files.end());
    const auto budget = 1 + size % (2 * maximumEntries);
    const auto part = platform::filesBelow (presets.presetFolder, ".fxb", budget);
    const std::set<juce::String> partSet (part.files.begin(), part.files.end());

    fuzzing::check (! whole.leftSomeOut, "the whole walk left something out");
    fuzzing::check (partSet.size() == part.files.size(), "a walk with a budget listed a file twice");
    fuzzing::check (part.files.size() <= budget, "a walk listed more files than its budget of entries");
    fuzzing::check (std::includes (wholeSet.begin(), wholeSet.end(), partSet.begin(), partSet.end()),
                    "a walk with a budget listed a file the whole walk does not");
    fuzzing::check (part.leftSomeOut || partSet == wholeSet, "a walk with a budget left files out without saying so");

    // The strip's menu is made from the same list, as the window makes it.
    {
        Gui::PresetPanel strip (presets);
    }

    removeEverythingBelow (presetFolder);
    fuzzing::settleAfterInput();
    return 0;
}
