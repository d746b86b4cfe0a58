// The demo's camera (scripts/run-demo.sh): waits until the standalone program's window shows
// what it is asked to look for, saves a picture of the window, and prints one line saying what
// that very picture shows, read off its pixels. It never talks to the program or the unit.

#include "demo/WindowReader.h"
#include "editor/StatusLabels.h"
#include "hosting/desktop/EditorOnScreen.h"
#include "support/PluginExpectations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace
{
using namespace HostedTests;
using PluginExpectations::productName;
using DemoCamera::EditorPixels;
using DemoCamera::WindowReader;

// Printed after the message of any exception thrown by parse or run, just before main returns 2.
constexpr const char* usage =
    "usage: orvalith_window_camera PICTURE.png [--searching] [--address ADDRESS] [--knob ID=VALUE]...\n"
    "                              [--to-corner] [--timeout-ms MS]\n"
    "Waits until the standalone program's window shows all that is asked (the search notice, the\n"
    "unit's address, knob ID at VALUE), writes the window's picture and prints what it shows.\n"
    "--to-corner moves the window to the screen's top-left corner first, away from the program's\n"
    "messages, which open in the middle of the screen. Exit status: 0 it shows all of it;\n"
    "1 it did not within the time (the picture and the line say what it does show); 2 no window.\n";

// What the command line asks for. Only the picture path is required, and describe checks nothing
// for an item left unset (searching false, an empty address, no knobs).
struct Wanted
{
    juce::String picture;
    bool searching = false;
    juce::String address;
    std::vector<std::pair<juce::String, float>> knobs; // parameter id, value
    bool toCorner = false;
    // Milliseconds for one deadline set in run. The wait for the window and the wait for two
    // matching looks both count against it.
    int timeoutMs = 30000;
};

// Reads arguments left to right and takes the first one without "--" as the picture. A second such
// argument, an unknown flag or a flag with no value throws, and main turns that into the usage
// text and status 2.
Wanted parse (int argc, char** argv)
{
    Wanted wanted;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        // Takes the following argument by advancing i, so the loop does not read it again as a
        // flag. A flag given last throws instead.
        const auto next = [&] { return i + 1 < argc ? juce::String (argv[++i]) : throw std::invalid_argument ("missing value"); };

        if (argument == "--searching")
            wanted.searching = true;
        else if (argument == "--to-corner")
            wanted.toCorner = true;
        else if (argument == "--address")
            wanted.address = next();
        else if (argument == "--timeout-ms")
            wanted.timeoutMs = next().getIntValue();
        else if (argument == "--knob")
        {
            const auto knob = next();
            if (! knob.containsChar ('='))
                throw std::invalid_argument ("a knob is ID=VALUE");
            // Splits at the first '=', so "3=0.5" gives id "3" and value 0.5, and any later '='
            // stays in the value text.
            wanted.knobs.emplace_back (knob.upToFirstOccurrenceOf ("=", false, false),
                                       knob.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        }
        else if (! argument.startsWith ("--") && wanted.picture.isEmpty())
            wanted.picture = argument;
        else
            throw std::invalid_argument ("unknown argument " + argument.toStdString());
    }

    if (wanted.picture.isEmpty())
        throw std::invalid_argument ("no picture named");

    return wanted;
}

/** One look at the window: all of its pixels, and the editor's part of them when the window is
    at scale 1. */
struct Look
{
    Picture window;
    int width = 0;
    std::optional<EditorPixels> editor;
};

// Keeps the whole capture for the picture. It copies the editor's block out only when
// editorInStandaloneWindow gives an origin and the capture holds exactly width × height pixels.
Look lookAt (const Desktop& desktop, ScreenArea area)
{
    Look look { desktop.pixels (area), area.width, std::nullopt };
    const auto origin = editorInStandaloneWindow (area);

    // Without the editor block, describe reports the window as unread, and the picture is still
    // written from look.window.
    if (! origin || look.window.size() != (size_t) (area.width * area.height))
        return look;

    EditorPixels editor { {}, EditorLayout::width, EditorLayout::height };
    editor.pixels.reserve ((size_t) (editor.width * editor.height));

    // Indexes rows in window coordinates. An editor at screen (110, 140) in a window at (100, 100)
    // starts at row 40, column 10.
    for (int y = origin->y - area.y; y < origin->y - area.y + editor.height; ++y)
    {
        const auto row = look.window.begin() + (long) y * area.width + (origin->x - area.x);
        editor.pixels.insert (editor.pixels.end(), row, row + editor.width);
    }

    look.editor = std::move (editor);
    return look;
}

/** What the look shows of what is wanted, as one line; and whether it shows all of it. */
std::pair<bool, std::string> describe (const Look& look, const Wanted& wanted, const WindowReader& reader)
{
    if (! look.editor)
        return { false, "the window is not at its usual size (scale 1), so what it shows is not read" };

    const auto& editor = *look.editor;
    auto all = true;
    juce::StringArray parts;

    if (wanted.searching)
    {
        const auto shown = reader.showsSearchNotice (editor);
        all = all && shown;
        parts.add (juce::String (shown ? "says \"" : "does not say \"") + StatusLabels::searchingText() + "\"");
    }

    if (wanted.address.isNotEmpty())
    {
        const auto shown = reader.namesAddress (editor, wanted.address);
        all = all && shown;
        parts.add ((shown ? "names " : "does not name ") + wanted.address);
    }

    juce::StringArray knobs;

    // An id the reader does not know throws, so main prints that message with the usage.
    for (const auto& [id, value] : wanted.knobs)
    {
        const auto* knob = reader.knobFor (id);

        if (knob == nullptr)
            throw std::invalid_argument ("the window has no knob " + id.toStdString());

        // Gives no frame when no drawn frame is close enough. That is how a dimmed or covered knob
        // is told apart from one at another value.
        const auto frame = reader.frameShownBy (editor, *knob);
        // An empty optional never equals a frame index, so an unread knob counts as not wanted.
        const auto asWanted = frame == reader.frameFor (value);
        all = all && asWanted;

        if (asWanted)
            knobs.add (knob->name + " " + juce::String (value));
        else if (frame)
            knobs.add (knob->name + " at about " + juce::String (juce::roundToInt (reader.valueOfFrame (*frame))) + ", not " + juce::String (value));
        else
            knobs.add (knob->name + " dimmed or covered, not at " + juce::String (value));
    }

    if (! knobs.isEmpty())
        parts.add ("shows " + knobs.joinIntoString (", "));

    return { all, parts.joinIntoString ("; ").toStdString() };
}

// Two waits share one deadline. The first polls every 100 ms for the window, and the second polls
// until describe reports everything shown on two looks in a row. The last look is written and
// printed even if time runs out.
int run (const Wanted& wanted)
{
    const Desktop desktop;
    const WindowReader reader;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (wanted.timeoutMs);
    const auto poll = [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); };

    std::optional<Desktop::WindowId> window;
    // A window that has not appeared yet is asked for again on every poll until the deadline.
    while (! (window = desktop.findShownWindow (productName)) && std::chrono::steady_clock::now() < deadline)
        poll();

    if (! window)
    {
        std::cerr << "no window titled " << productName << " is shown\n";
        return 2;
    }

    if (wanted.toCorner)
        desktop.move (*window, { 0, 0 });

    // Shown two looks in a row: the picture is of a window that has finished drawing it.
    Look look;
    std::pair<bool, std::string> shown;
    // inARow grows only on a full match and drops to 0 otherwise. Leaving at the deadline keeps
    // the last look, so the picture and the line describe the same pixels.
    for (int inARow = 0; inARow < 2;)
    {
        const auto area = desktop.areaOf (*window);
        if (! area)
        {
            std::cerr << "the window closed\n";
            return 2;
        }

        look = lookAt (desktop, *area);
        shown = describe (look, wanted, reader);

        // The note is added only to lines that fall short, to explain a knob read as dimmed or a
        // missing label.
        if (! shown.first && ! desktop.windowsOver (*window).empty())
            shown.second += " (another window covers part of it)";
        inARow = shown.first ? inARow + 1 : 0;

        if (inARow < 2)
        {
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            poll();
        }
    }

    if (! writePicture (look.window, look.width, wanted.picture.toStdString()))
    {
        std::cerr << "could not write " << wanted.picture << "\n";
        return 2;
    }

    std::cout << shown.second << std::endl;
    return shown.first ? 0 : 1;
}
} // namespace

// Parsing happens before the framework starts. Any std::exception from parse or run ends with its
// message, the usage text and status 2.
int main (int argc, char** argv)
{
    try
    {
        const auto wanted = parse (argc, argv);
        const juce::ScopedJuceInitialiser_GUI framework;
        return run (wanted);
    }
    catch (const std::exception& failure)
    {
        std::cerr << failure.what() << "\n" << usage;
        return 2;
    }
}
