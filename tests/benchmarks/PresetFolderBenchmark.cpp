// The preset folder as a large library fills it, at 1x, 4x and 16x a base size, in three shapes:
//  - sub-folders of one preset each (a pack sorted by name),
//  - presets side by side in one folder,
//  - sub-folders of one preset each, every one with a link back to the top (the walk must list
//    each folder once however many links lead there).
// For each: the listing (PresetManager::allPresets), the drop-down's menu made from it
// (PresetPanel::buildPresetMenu), and the whole strip as the window makes it (list and menu).
// The times must grow at most in step with the size, and stay under a second at every size.
//
// Then a link out of the preset folder, beside a user's own presets: to a generated tree of 1x,
// 4x and 16x a base number of entries, and to the root folder. For each: the listing and the
// window as the host opens it (createEditor, whose preset strip lists the folder). However many
// entries the link leads to, the window may wait for no more than the walk's budget: past it the
// time stays flat, the user's own presets are all listed, and every size stays under a second.
//
// Needs a display for the strip's components: run under xvfb-run, as root (private namespace).

#include "BenchmarkSupport.h"
#include "editor/WrappedOVLEditor.h"
#include "presets/PresetPanel.h"
#include "processor/PluginProcessor.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int baseSize = 1250; // 16x is 20,000, the library size that once took half a minute
constexpr double limitMs = 1000.0;

const std::string presetText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                               "<OVL presetName=\"x\">\r\n  <PARAM id=\"2\" value=\"10.0\"/>\r\n</OVL>\r\n";

double millisecondsOf (const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** The fastest of a few runs: what the work costs, not what else the machine did meanwhile. */
double bestOf (int runs, const std::function<void()>& work)
{
    auto best = millisecondsOf (work);

    for (int i = 1; i < runs; ++i)
        best = std::min (best, millisecondsOf (work));

    return best;
}

void writePreset (const std::string& path)
{
    std::ofstream (path, std::ios::binary) << presetText;
}

struct Shape
{
    const char* name;
    std::function<void (const std::string& folder, int count)> fill;
};

const Shape shapes[] = {
    { "sub-folders of one preset",
      [] (const std::string& folder, int count)
      {
          for (int i = 0; i < count; ++i)
          {
              const auto sub = folder + "/Folder " + std::to_string (i);
              ::mkdir (sub.c_str(), 0700);
              writePreset (sub + "/Preset.fxb");
          }
      } },
    { "presets in one folder",
      [] (const std::string& folder, int count)
      {
          for (int i = 0; i < count; ++i)
              writePreset (folder + "/Preset " + std::to_string (i) + ".fxb");
      } },
    { "sub-folders with links to the top",
      [] (const std::string& folder, int count)
      {
          for (int i = 0; i < count; ++i)
          {
              const auto sub = folder + "/Folder " + std::to_string (i);
              ::mkdir (sub.c_str(), 0700);
              writePreset (sub + "/Preset.fxb");
              ::symlink (folder.c_str(), (sub + "/top").c_str());
          }
      } },
};

constexpr int ownPresets = 100;
constexpr int linkedBaseEntries = 25000; // 16x is 400,000, most of a bare system's disk
constexpr int entriesPerLinkedFolder = 100;

/** Grows a tree of folders of presets to the given number of entries. In each folder the presets
    are hard links to its first one: the tree costs the walk as many entries as files would, but
    few inodes, and takes seconds rather than minutes to make. */
void growLinkedTree (const std::string& tree, int entries)
{
    for (int made = 0; made < entries; made += entriesPerLinkedFolder)
    {
        const auto folder = tree + "/Pack " + std::to_string (made / entriesPerLinkedFolder);

        if (::mkdir (folder.c_str(), 0700) != 0)
            continue; // made for a smaller size already

        const auto first = folder + "/Preset 1.fxb";
        writePreset (first);

        for (int i = 2; i < entriesPerLinkedFolder; ++i)
            ::link (first.c_str(), (folder + "/Preset " + std::to_string (i) + ".fxb").c_str());
    }
}

/** Own presets plus a link out of the folder, at several sizes of what the link leads to. */
bool measureLinkOut (QAW::PluginProcessor& processor, const std::string& home)
{
    auto& presets = processor.getPresetManager();
    const auto folder = presets.presetFolder.getFullPathName().toStdString();
    const auto tree = home + "/linked tree";
    std::filesystem::remove_all (folder);
    std::filesystem::create_directories (folder);
    std::filesystem::create_directories (tree);

    for (int i = 0; i < ownPresets; ++i)
        writePreset (folder + "/Own " + std::to_string (i) + ".fxb");

    std::printf ("\na link out of the preset folder, beside %d own presets\n%-22s %12s %12s %12s   %s\n", ownPresets,
                 "the link leads to", "listed", "listing ms", "window ms", "own presets listed");

    bool fine = true;
    double windowAt4x = 0.0;

    const auto measure = [&] (const std::string& what, const std::string& target, int factor)
    {
        std::filesystem::remove (folder + "/extras");

        if (! target.empty())
            ::symlink (target.c_str(), (folder + "/extras").c_str());

        juce::StringArray names;
        const auto listing = bestOf (3, [&] { names = presets.allPresets(); });
        const auto window = bestOf (3, [&] { std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor()); });

        int own = 0;
        for (const auto& name : names)
            own += name.startsWith ("Own ") ? 1 : 0;

        std::printf ("%-22s %12d %12.1f %12.1f   %d\n", what.c_str(), names.size(), listing, window, own);

        if (factor == 4)
            windowAt4x = window;

        // Past the budget the walk looks at no more entries: from 4x (just past it) to 16x the
        // window's time may not follow the size. Half as much again leaves room for the noise.
        if (factor == 16)
        {
            std::printf ("  window grew %.1f times from 4x to 16x\n", window / windowAt4x);
            fine = fine && window <= 1.5 * windowAt4x;
        }

        fine = fine && own == ownPresets && window < limitMs && listing < limitMs;
    };

    measure ("no link", {}, 0);
    // Before the generated tree is made, which would lie below it.
    measure ("the root folder", "/", 0);

    for (const auto factor : { 1, 4, 16 })
    {
        growLinkedTree (tree, linkedBaseEntries * factor);
        measure (std::to_string (factor) + "x: " + std::to_string (linkedBaseEntries * factor) + " entries", tree, factor);
    }

    // The link goes first and by itself: nothing below it is ever removed.
    std::filesystem::remove (folder + "/extras");
    std::filesystem::remove_all (folder);
    std::filesystem::remove_all (tree);
    return fine;
}
} // namespace

int main()
{
    if (! BenchmarkSupport::enterPrivateNetworkOrRefuse())
        return 1;

    BenchmarkSupport::printMachine();

    // Memory freed after one run stays with the process for the next: handed back to the system,
    // each run would pay again for touching fresh pages, a cost that follows how much memory the
    // run takes (and how the heap happened to lie) rather than how the work grows.
    ::mallopt (M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt (M_MMAP_THRESHOLD, 1 << 30);

    // A home of the benchmark's own; it is removed at the end, links never followed.
    char homeTemplate[] = "/tmp/orvalith-preset-benchmark-XXXXXX";
    const std::string home = ::mkdtemp (homeTemplate);
    ::setenv ("HOME", home.c_str(), 1);
    ::setenv ("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

    bool allFine = true;

    {
        juce::ScopedJuceInitialiser_GUI framework;
        QAW::PluginProcessor processor;
        auto& presets = processor.getPresetManager();
        const auto folder = presets.presetFolder.getFullPathName().toStdString();

        for (const auto& shape : shapes)
        {
            std::printf ("\n%s\n%8s %12s %12s %12s   %s\n", shape.name, "presets", "listing ms", "menu ms", "strip ms",
                         "each: time per preset in microseconds");
            double previous[3] {};

            for (const auto factor : { 1, 4, 16 })
            {
                const auto count = baseSize * factor;
                std::filesystem::remove_all (folder);
                std::filesystem::create_directories (folder);
                shape.fill (folder, count);

                juce::StringArray names;
                const auto listing = bestOf (3, [&] { names = presets.allPresets(); });

                Gui::PresetPanel strip (presets);
                const auto menu = bestOf (3, [&] { juce::PopupMenu m; strip.buildPresetMenu (m, {}); });
                const auto whole = bestOf (3, [&] { Gui::PresetPanel another (presets); });
                const double times[] = { listing, menu, whole };

                std::printf ("%8d %12.1f %12.1f %12.1f   %.2f / %.2f / %.2f%s\n", names.size(), listing, menu, whole,
                             1000.0 * listing / count, 1000.0 * menu / count, 1000.0 * whole / count,
                             names.size() == count ? "" : "  (not every preset listed)");

                const char* measures[] = { "listing", "menu", "strip" };

                for (int i = 0; i < 3; ++i)
                {
                    // From 4x to 16x a cost in step with the size grows four times, one that
                    // grows with the square sixteen times. Up to eight times leaves room for
                    // sorting, for data that no longer fits a cache, and for the machine's noise.
                    // Below 50 ms nobody notices, and the caches rather than the work decide how
                    // such a time grows (the menu's few milliseconds at 4x fit them, not at 16x).
                    if (factor == 16)
                    {
                        const auto growth = times[i] / previous[i];
                        std::printf ("  %s grew %.1f times from 4x to 16x\n", measures[i], growth);
                        allFine = allFine && (growth <= 8.0 || times[i] < 50.0);
                    }

                    if (times[i] >= limitMs)
                    {
                        std::printf ("  %s took a second or more\n", measures[i]);
                        allFine = false;
                    }

                    previous[i] = times[i];
                }

                allFine = allFine && names.size() == count;
            }
        }

        allFine = measureLinkOut (processor, home) && allFine;
    }

    std::filesystem::remove_all (home);
    std::printf ("\n%s\n", allFine ? "growth at most linear, every size under 1 s, a link out bounded" : "TOO SLOW: see the figures above");
    return allFine ? 0 : 1;
}
