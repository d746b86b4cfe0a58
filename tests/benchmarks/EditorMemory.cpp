/*
 * Measures what processors and open editors add to the process's resident memory, read from
 * /proc/self/status at fixed moments between runs of the message loop. runMemoryCase takes three
 * baselines (no processor, one, sixteen), then opens the sixteen editors one after another and
 * reads memory after the first and after all of them, each time while painted and again once idle.
 * Every editor figure is a difference against the sixteen-processor baseline. reportSharing then
 * counts, through the pixel-data pointers of the pictures each editor draws, how many decoded
 * copies they share.
 */
#include "EditorMemory.h"

#include "EditorSession.h"
#include "editor/PalettePixelData.h"
#include "editor/WrappedOVLEditor.h"

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace EditorBenchmark
{
namespace
{
// Both the number of processors made and the number of editors opened; the per-editor figure
// divides by one less than it.
constexpr int editorsAtOnce = 16;
constexpr double mebibyte = 1024.0 * 1024.0;

/** VmRSS and its parts from /proc/self/status, in bytes. */
struct ResidentMemory
{
    // All in bytes; a field the status file lacks stays at zero, so its differences read zero too.
    double total = 0.0, anonymous = 0.0, files = 0.0, shared = 0.0;

    static ResidentMemory now()
    {
        ResidentMemory memory;
        const auto lines = juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString());
        const std::map<juce::String, double*> fields { { "VmRSS:", &memory.total }, { "RssAnon:", &memory.anonymous },
                                                        { "RssFile:", &memory.files }, { "RssShmem:", &memory.shared } };

        // The key keeps its colon, so only whole names such as "VmRSS:" match; values are in kB,
        // so "VmRSS:   51200 kB" gives 51200 × 1024 = 52,428,800 bytes, printed as 50.0 MiB.
        for (const auto& line : lines)
            if (const auto field = fields.find (line.upToFirstOccurrenceOf (":", true, false)); field != fields.end())
                *field->second = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() * 1024.0;

        return memory;
    }

    // Field by field, so a delta keeps its anonymous, file and shared parts apart.
    ResidentMemory operator- (const ResidentMemory& other) const
    {
        return { total - other.total, anonymous - other.anonymous, files - other.files, shared - other.shared };
    }
};

void printMemory (const char* what, const ResidentMemory& delta)
{
    // Signed figures, since a delta can shrink as well as grow.
    std::printf ("  %-34s %+7.1f MiB (anon %+.1f, file %+.1f, shmem %+.1f)\n", what, delta.total / mebibyte,
                 delta.anonymous / mebibyte, delta.files / mebibyte, delta.shared / mebibyte);
}

void printWhole (const char* what, const ResidentMemory& memory)
{
    std::printf ("  %-34s %7.1f MiB (anon %.1f, file %.1f, shmem %.1f)\n", what, memory.total / mebibyte,
                 memory.anonymous / mebibyte, memory.files / mebibyte, memory.shared / mebibyte);
}

juce::String describe (const juce::Image& image)
{
    // A 256-colour picture keeps one byte per pixel; any other as many as its format needs.
    const auto* palette = dynamic_cast<const PalettePixelData*> (image.getPixelData());
    // The byte count drives the decoded size: a 1000 x 500 ARGB picture counts 4 × 500,000 =
    // 2,000,000 bytes, printed as 1.9 MiB, and the same picture held as 256 colours counts 0.5
    // MiB.
    const auto bytesPerPixel = palette != nullptr ? 1 : image.getFormat() == juce::Image::RGB ? 3 : image.getFormat() == juce::Image::ARGB ? 4 : 1;
    const auto format = palette != nullptr ? "256 colours" : image.getFormat() == juce::Image::RGB ? "RGB" : image.getFormat() == juce::Image::ARGB ? "ARGB" : "1 channel";
    return juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()) + " " + format + ", "
         + juce::String ((double) bytesPerPixel * image.getWidth() * image.getHeight() / mebibyte, 1) + " MiB decoded";
}

/** Prints, per picture, how many distinct decoded copies the open editors draw from. */
void reportSharing (const std::vector<std::unique_ptr<HostWindow>>& windows)
{
    using PictureOf = std::function<juce::Image (OVLEditor&)>;
    const std::pair<const char*, PictureOf> pictures[] = {
        { "front panel", [] (OVLEditor& e)
          {
              const auto* shown = e.getBackground().getImage();
              return shown != nullptr ? *shown : juce::Image();
          } },
        { "knob filmstrip", [] (OVLEditor& e)
          {
              const auto* lookAndFeel = dynamic_cast<LookAndFeelSlider*> (&e.getKnobs().getFirst()->slider.getLookAndFeel());
              return lookAndFeel != nullptr ? lookAndFeel->getFilmstrip() : juce::Image();
          } },
        { "Bypass button", [] (OVLEditor& e) { return e.getButtons().getFirst()->getNormalImage(); } },
    };

    for (const auto& [name, pictureOf] : pictures)
    {
        // Editors drawing from one decoded copy hold the same ImagePixelData, so the set's size
        // counts copies: sixteen editors sharing one copy give 1, and sixteen that each have their
        // own give 16.
        std::set<const juce::ImagePixelData*> copies;
        juce::String description;

        for (const auto& window : windows)
        {
            // Each window's content is the wrapper that openEditor already checked, so this cast
            // reaches the inner editor that holds the pictures.
            auto& editor = dynamic_cast<WrappedOVLEditor&> (window->getContent()).getInnerEditor();

            // An invalid picture adds nothing; the description is taken from the last editor that
            // had a valid one, and stays empty if none did.
            if (const auto picture = pictureOf (editor); picture.isValid())
            {
                copies.insert (picture.getPixelData());
                description = describe (picture);
            }
        }

        std::printf ("  %s (%s): %zu editors draw from %zu decoded cop%s\n", name, description.toRawUTF8(),
                     windows.size(), copies.size(), copies.size() == 1 ? "y" : "ies");
    }
}
} // namespace

int runMemoryCase (bool green)
{
    Session session;
    std::vector<std::unique_ptr<QAW::PluginProcessor>> processors;

    if (! warmUpWindowSystem())
        return 1;

    // A window keeps the picture it paints into (in memory shared with the display) until 3 s
    // after its last paint: "painted" is measured while the editors' windows still hold it,
    // "idle" once the framework has let it go. Whatever a processor starts on its own has
    // finished by then too.
    constexpr int paintedMs = 500, idleMs = 6000;
    // The first reading waits the same idle time as the others, so what the framework and display
    // start on their own has settled before the baseline.
    pumpFor (idleMs);
    const auto withoutProcessor = ResidentMemory::now();

    processors.push_back (makeProcessor (green));
    pumpFor (idleMs);
    const auto oneProcessor = ResidentMemory::now();

    while ((int) processors.size() < editorsAtOnce)
        processors.push_back (makeProcessor (green));

    pumpFor (idleMs);
    const auto withoutEditor = ResidentMemory::now();

    std::printf ("%s front panel, resident memory (VmRSS) of the whole process:\n", green ? "green" : "blue");
    printWhole ("framework and display, no processor", withoutProcessor);
    printWhole ("1 processor without editor", oneProcessor);
    printWhole ("16 processors without editor", withoutEditor);
    std::printf ("  over the framework and display alone:\n");
    printMemory ("1 processor without editor", oneProcessor - withoutProcessor);
    printMemory ("16 processors without editor", withoutEditor - withoutProcessor);
    std::printf ("  over %d processors without editor:\n", editorsAtOnce);

    std::vector<std::unique_ptr<HostWindow>> windows;
    ResidentMemory oneIdle;

    for (int i = 0; i < editorsAtOnce; ++i)
    {
        OpenTimes times;
        // Windows are tiled four to a column, 260 px apart down and 20 px across per column:
        // editor 5 sits at (40, 280).
        windows.push_back (openEditor (*processors[(size_t) i], { 20 + 20 * (i / 4), 20 + 260 * (i % 4) }, times));

        if (windows.back() == nullptr)
            return 1;

        // Only the first editor is read on its own; the readings after the loop cover all sixteen.
        if (i == 0)
        {
            pumpFor (paintedMs);
            printMemory ("1 open editor, painted", ResidentMemory::now() - withoutEditor);
            pumpFor (idleMs);
            oneIdle = ResidentMemory::now() - withoutEditor;
            printMemory ("1 open editor, idle", oneIdle);
        }
    }

    pumpFor (paintedMs);
    printMemory ("16 open editors, painted", ResidentMemory::now() - withoutEditor);
    pumpFor (idleMs);
    const auto sixteenIdle = ResidentMemory::now() - withoutEditor;
    printMemory ("16 open editors, idle", sixteenIdle);
    // Spreads the growth from one idle editor to sixteen over the fifteen added: 30 MiB more gives
    // +2.00 MiB each.
    std::printf ("  each editor after the first, idle: %+.2f MiB\n",
                 (sixteenIdle.total - oneIdle.total) / mebibyte / (editorsAtOnce - 1));
    reportSharing (windows);

    // Editors close before the processors they belong to, and the loop gets 200 ms to handle what
    // closing posted.
    windows.clear();
    pumpFor (200);
    processors.clear();
    return 0;
}
} // namespace EditorBenchmark
