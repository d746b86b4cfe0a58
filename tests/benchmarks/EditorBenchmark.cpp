// The plug-in's window, opened as a host opens it: from the processor's createEditor() (through
// createEditorIfNeeded, as hosts call it) until the host's window with the editor in it has been
// painted once (EditorWindow.h), for the green and the blue front panel:
//  - first open, in a fresh process: the pictures are decoded, fonts and look-and-feel made;
//  - second open, right after the first editor was closed, in the same process;
//  - a reopen after the image cache let the pictures go, as it does on its own a few seconds
//    after the last editor closed.
// Then the resident memory of 1 and of 16 open editors (16 processors, each with its editor open)
// over the same process with the processors only, and whether all editors draw from one decoded
// copy of each picture.
//
// Every figure that needs a fresh process comes from a run of this program by itself
// ("open green", "memory blue"...); without arguments it runs them all and sums up.
#include "BenchmarkSupport.h"
#include "EditorMemory.h"
#include "EditorSession.h"
#include "EmbeddedAssets.h"

#include <cstdio>
#include <vector>

namespace
{
using namespace EditorBenchmark;

constexpr int defaultRounds = 12;
const char* const openPhases[] = { "first open (fresh process)", "second open (after closing the first)",
                                   "reopen after the image cache let go" };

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

        std::printf (" %.3f %.3f", times.createdMs, times.paintedMs);
        window.reset();
        pumpFor (200);
    }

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

void printOpenTimes (const char* edition, const char* phase, const std::vector<double>& created, const std::vector<double>& painted)
{
    using BenchmarkSupport::percentile;
    std::printf ("  %-5s %-38s created %6.1f / %6.1f / %6.1f ms, painted %6.1f / %6.1f / %6.1f ms\n",
                 edition, phase, percentile (created, 0.0), percentile (created, 0.5), percentile (created, 1.0),
                 percentile (painted, 0.0), percentile (painted, 0.5), percentile (painted, 1.0));
}

/** What the first open spends decoding: each embedded picture decoded without the cache. */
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

    std::printf ("decoding one picture, min / p50 / max of %d:\n", rounds);

    for (const auto& picture : pictures)
    {
        std::vector<double> decodingMs;

        for (int round = 0; round < rounds; ++round)
        {
            const auto start = Clock::now();
            const auto image = juce::ImageFileFormat::loadFrom (picture.data, (size_t) picture.size);
            decodingMs.push_back (milliseconds (Clock::now() - start));

            if (! image.isValid())
                return;
        }

        using BenchmarkSupport::percentile;
        std::printf ("  %-26s %6.1f / %6.1f / %6.1f ms\n", picture.name, percentile (decodingMs, 0.0),
                     percentile (decodingMs, 0.5), percentile (decodingMs, 1.0));
    }
}

int runAll (int rounds)
{
    BenchmarkSupport::printMachine();
    // [edition][phase] -> samples; editions alternate so that both see the same load.
    std::vector<double> created[2][3], painted[2][3];
    int failures = 0;

    for (int round = 0; round < rounds; ++round)
    {
        for (const int edition : { 0, 1 })
        {
            auto figures = juce::StringArray::fromTokens (
                runSelf ({ "open", edition == 0 ? "green" : "blue" }).fromFirstOccurrenceOf ("figures", false, false), false);
            figures.removeEmptyStrings();

            if (figures.size() != 6)
            {
                ++failures;
                continue;
            }

            for (int phase = 0; phase < 3; ++phase)
            {
                created[edition][phase].push_back (figures[phase * 2].getDoubleValue());
                painted[edition][phase].push_back (figures[phase * 2 + 1].getDoubleValue());
            }
        }
    }

    std::printf ("editor open, ms from the createEditor call until it returned (created) and until the host window's first\n"
                 "complete paint (painted), min / p50 / max of %zu fresh processes per front panel:\n", created[0][0].size());

    for (int phase = 0; phase < 3; ++phase)
        for (const int edition : { 0, 1 })
            printOpenTimes (edition == 0 ? "green" : "blue", openPhases[phase], created[edition][phase], painted[edition][phase]);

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

    if (arguments[0] == "memory")
        return EditorBenchmark::runMemoryCase (green);

    return runAll (arguments[0] == "--rounds" ? arguments[1].getIntValue() : defaultRounds);
}
