// The plug-in's window, opened as a host opens it: from the processor's createEditor() (through
// createEditorIfNeeded, as hosts call it) until the host's window with the editor in it has been
// painted once showing all the editor's pictures (EditorWindow.h), for the green and the blue
// front panel:
//  - first open, in a fresh process, a moment after the processor was made (as a host opens a
//    window after loading a session): pictures, fonts and look-and-feel made for the first time;
//  - second open, right after the first editor was closed, in the same process;
//  - a reopen after the image cache let the pictures go, as it does on its own a few seconds
//    after the last editor closed;
//  - first open at once after the processor was made, in a fresh process (as a host that looks
//    for the editor while inserting the plug-in does).
// Each open also gives the longest the message thread was busy in one piece meanwhile.
// Then the resident memory of the process without processor, with 1 and 16 processors, and with
// 1 and 16 open editors (16 processors, each with its editor open), and whether all editors
// draw from one decoded copy of each picture.
//
// Every figure that needs a fresh process comes from a run of this program by itself
// ("open green", "insert blue", "memory blue"...); without arguments it runs them all and sums up.
#include "BenchmarkSupport.h"
#include "EditorMemory.h"
#include "EditorSession.h"
#include "EmbeddedAssets.h"
#include "editor/PictureDecoding.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace
{
using namespace EditorBenchmark;

constexpr int defaultRounds = 12;
constexpr int phases = 4, figuresPerOpen = 3;
const char* const openPhases[phases] = { "first open (fresh process)", "second open (after closing the first)",
                                         "reopen after the image cache let go", "first open as the processor is made" };

void printFigures (const OpenTimes& times)
{
    std::printf (" %.3f %.3f %.3f", times.createdMs, times.paintedMs, times.longestBusyMs);
}

/** One fresh process: a processor, then three opens of its editor. Prints one line of figures. */
int runOpenCase (bool green)
{
    Session session;
    auto processor = makeProcessor (green);
    pumpFor (300);

    if (! warmUpWindowSystem())
        return 1;

    std::printf ("figures");

    for (int open = 0; open < 3; ++open)
    {
        if (open == 2)
            juce::ImageCache::releaseUnusedImages();

        OpenTimes times;
        auto window = openEditor (*processor, { 20, 20 }, times);

        if (window == nullptr)
            return 1;

        printFigures (times);
        window.reset();
        pumpFor (200);
    }

    std::printf ("\n");
    return 0;
}

/** One fresh process: the window system ready, then a processor and at once its editor. */
int runInsertCase (bool green)
{
    Session session;

    if (! warmUpWindowSystem())
        return 1;

    auto processor = makeProcessor (green);
    OpenTimes times;
    auto window = openEditor (*processor, { 20, 20 }, times);

    if (window == nullptr)
        return 1;

    std::printf ("figures");
    printFigures (times);
    std::printf ("\n");
    return 0;
}

//==============================================================================
/** Runs this program again with the arguments; its standard output, or empty when it failed. */
juce::String runSelf (const juce::StringArray& arguments)
{
    juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() };
    command.addArray (arguments);
    juce::ChildProcess child;

    if (! child.start (command, juce::ChildProcess::wantStdOut))
        return {};

    auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    return child.getExitCode() == 0 ? output : juce::String();
}

/** Samples of one phase of one edition. */
struct PhaseFigures
{
    std::vector<double> created, painted, busy;
};

void printOpenTimes (const char* edition, const char* phase, const PhaseFigures& figures)
{
    using BenchmarkSupport::percentile;
    std::printf ("  %-5s %-38s created %6.1f / %6.1f / %6.1f ms, painted %6.1f / %6.1f / %6.1f ms, busy %6.1f / %6.1f ms\n",
                 edition, phase, percentile (figures.created, 0.0), percentile (figures.created, 0.5),
                 percentile (figures.created, 1.0), percentile (figures.painted, 0.0), percentile (figures.painted, 0.5),
                 percentile (figures.painted, 1.0), percentile (figures.busy, 0.5), percentile (figures.busy, 1.0));
}

/** Runs this program again for the case; adds its figures to the phases from firstPhase on.
    False when the run failed. */
bool collect (const char* openCase, int edition, int firstPhase, int phaseCount, PhaseFigures (&figures)[2][phases])
{
    auto numbers = juce::StringArray::fromTokens (
        runSelf ({ openCase, edition == 0 ? "green" : "blue" }).fromFirstOccurrenceOf ("figures", false, false), false);
    numbers.removeEmptyStrings();

    if (numbers.size() != phaseCount * figuresPerOpen)
        return false;

    for (int i = 0; i < phaseCount; ++i)
    {
        auto& phase = figures[edition][firstPhase + i];
        phase.created.push_back (numbers[i * figuresPerOpen].getDoubleValue());
        phase.painted.push_back (numbers[i * figuresPerOpen + 1].getDoubleValue());
        phase.busy.push_back (numbers[i * figuresPerOpen + 2].getDoubleValue());
    }

    return true;
}

/** What decoding costs, now done away from the message thread: each embedded picture decoded
    by the framework's readers and by the window's own decoding (same pixels). */
void measureDecoding (int rounds)
{
    struct Picture
    {
        const char* name;
        const char* data;
        int size;
    };
    const Picture pictures[] = {
        { "green front panel (JPEG)", EmbeddedAssets::frontPanelGreen, EmbeddedAssets::frontPanelGreenSize },
        { "blue front panel (JPEG)", EmbeddedAssets::frontPanelBlue, EmbeddedAssets::frontPanelBlueSize },
        { "knob filmstrip (PNG)", EmbeddedAssets::knobFilmstrip, EmbeddedAssets::knobFilmstripSize },
        { "screen picture (PNG)", EmbeddedAssets::screenPicture, EmbeddedAssets::screenPictureSize },
    };
    using Decoder = std::function<juce::Image (const Picture&)>;
    const std::pair<const char*, Decoder> decoders[] = {
        { "framework", [] (const Picture& p) { return juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size); } },
        { "window's own", [] (const Picture& p)
          {
              const std::atomic<bool> keepGoing { false };
              return PictureDecoding::decode (p.data, (size_t) p.size, keepGoing);
          } },
    };

    std::printf ("decoding one picture (away from the message thread), min / p50 / max of %d:\n", rounds);

    for (const auto& picture : pictures)
    {
        for (const auto& [decoderName, decoder] : decoders)
        {
            std::vector<double> decodingMs;

            for (int round = 0; round < rounds; ++round)
            {
                const auto start = Clock::now();
                const auto image = decoder (picture);
                decodingMs.push_back (milliseconds (Clock::now() - start));

                if (! image.isValid())
                    return;
            }

            using BenchmarkSupport::percentile;
            std::printf ("  %-26s %-13s %6.1f / %6.1f / %6.1f ms\n", picture.name, decoderName,
                         percentile (decodingMs, 0.0), percentile (decodingMs, 0.5), percentile (decodingMs, 1.0));
        }
    }
}

int runAll (int rounds)
{
    BenchmarkSupport::printMachine();
    // [edition][phase]; editions and cases alternate so that all see the same load.
    PhaseFigures figures[2][phases];
    int failures = 0;

    for (int round = 0; round < rounds; ++round)
    {
        for (const int edition : { 0, 1 })
        {
            failures += collect ("open", edition, 0, 3, figures) ? 0 : 1;
            failures += collect ("insert", edition, 3, 1, figures) ? 0 : 1;
        }
    }

    std::printf ("editor open, ms from the createEditor call until it returned (created) and until the host window's first\n"
                 "complete paint with all the editor's pictures (painted), min / p50 / max of %zu fresh processes per front\n"
                 "panel; busy: the longest the message thread was busy in one piece meanwhile, p50 / max:\n",
                 figures[0][0].created.size());

    for (int phase = 0; phase < phases; ++phase)
        for (const int edition : { 0, 1 })
            printOpenTimes (edition == 0 ? "green" : "blue", openPhases[phase], figures[edition][phase]);

    measureDecoding (rounds);

    for (const auto* edition : { "green", "blue" })
    {
        const auto report = runSelf ({ "memory", edition });
        failures += report.isEmpty() ? 1 : 0;
        std::printf ("%s", report.toRawUTF8());
    }

    if (failures > 0)
        std::printf ("%d runs failed\n", failures);

    return failures == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    if (! BenchmarkSupport::enterPrivateNetworkOrRefuse())
        return 2;

    const juce::StringArray arguments (argv + 1, argc - 1);
    const auto green = arguments[1] != "blue";

    if (arguments[0] == "open")
        return runOpenCase (green);

    if (arguments[0] == "insert")
        return runInsertCase (green);

    if (arguments[0] == "memory")
        return EditorBenchmark::runMemoryCase (green);

    return runAll (arguments[0] == "--rounds" ? arguments[1].getIntValue() : defaultRounds);
}
