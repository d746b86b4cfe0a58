// The readers of outside XML against texts built to make a reader's cost grow faster than the
// text: many attributes on one element, many entity references in one attribute value, many
// children a preset leaves out in front of those it keeps; and texts at the most each reader
// still takes. Each shape goes through every reader as the program meets it, read and then
// saved again:
//  - a preset (loaded from the preset folder, saved under another name),
//  - a host state (restored, then saved),
//  - an older-layout preset (migrated, which also writes the migrated copy),
//  - a settings file (looked at, then read by the framework and written back).
// Each runs at 1x, 4x and 16x its size; 16x is the largest file any of these readers takes.
// Printed: whether the reader took the text, the time, and the time per MiB. Growth is linear
// when the time per MiB stays about level (the summary compares 16x with 4x, and allows twice
// the time per MiB for the noise of a shared machine); every line should stay under one second.
//
//   orvalith_xml_benchmark [--base KIB] [--only TEXT]
//
// --base sets the 1x size (default 256 KiB: sizes 256 KiB, 1 MiB, 4 MiB); --only runs the shapes
// whose name holds the text.

#include "BenchmarkSupport.h"
#include "processor/PluginProcessor.h"
#include "support/ScopedEnvironment.h"
#include "untrusted/UntrustedPropertiesFile.h"
#include "untrusted/UntrustedText.h"
#include "untrusted/XmlShape.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
// A size that takes longer than this skips the next (four times larger) size of its line: on
// a reader whose cost grows with the square of the size, that one would take 16 times longer.
constexpr double budgetSeconds = 4.0;
constexpr int largestBytes = QAW::maximumSavedXmlBytes;

/** Repeats piece(i) until the text would pass size bytes, or times over. */
std::string filled (size_t size, const std::function<std::string (int)>& piece, int times = std::numeric_limits<int>::max())
{
    std::string text;
    text.reserve (size);

    for (int i = 0; i < times; ++i)
    {
        const auto next = piece (i);

        if (text.size() + next.size() > size)
            break;

        text += next;
    }

    return text;
}

/** An element whose attributes a0, a1 and so on hold valueOf (0), valueOf (1) and so on. */
std::string elementWithAttributes (int count, const std::function<std::string (int)>& valueOf)
{
    std::string element = "<E";

    for (int i = 0; i < count; ++i)
        element += " a" + std::to_string (i) + "=\"" + valueOf (i) + "\"";

    return element + "/>";
}

struct Shape
{
    const char* name;
    /** The text to put into the outer element's start tag (attributes) and between its tags. */
    std::function<std::pair<std::string, std::string> (size_t)> make;
};

const Shape shapes[] = {
    { "many attributes on one element",
      [] (size_t size) { return std::pair { filled (size, [] (int i) { return " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\""; }), std::string() }; } },
    { "one long value, as the standalone program's saved state",
      [] (size_t size) { return std::pair { " val=\"" + std::string (size, 'A') + "\"", std::string() }; } },
    { "many entity references in one value",
      [] (size_t size) { return std::pair { " x=\"" + filled (size, [] (int) { return std::string ("&lt;"); }) + "\"", std::string() }; } },
    { "many children a preset leaves out, before as many it keeps",
      [] (size_t size)
      {
          const auto half = filled (size / 2, [] (int) { return std::string ("<DNAME_ARRAY/>"); });
          return std::pair { std::string(), half + filled (size / 2, [] (int) { return std::string ("<Kept/>"); }) };
      } },
    { "many elements, each with 256 attributes",
      [] (size_t size)
      {
          const auto element = elementWithAttributes (256, [] (int i) { return std::to_string (i); });
          return std::pair { std::string(), filled (size, [&] (int) { return element; }) };
      } },
    { "a preset's most: elements it carries, each with 120 attributes",
      [] (size_t size)
      {
          const auto element = elementWithAttributes (120, [] (int i) { return "&lt;" + std::to_string (i) + "&gt;"; });
          return std::pair { std::string(), filled (size, [&] (int) { return element; }, 4096) };
      } },
    { "many values, each of 16384 entity references",
      [] (size_t size)
      {
          std::string element = "<E x=\"";
          for (int i = 0; i < 16384; ++i)
              element += "&lt;";
          element += "\"/>";
          return std::pair { std::string(), filled (size, [&] (int) { return element; }) };
      } },
};

struct Result
{
    bool taken = false;
    double seconds = 0.0;
};

template <typename Work>
Result timed (Work&& work)
{
    const auto start = Clock::now();
    const auto taken = work();
    return { taken, std::chrono::duration<double> (Clock::now() - start).count() };
}

/** The processor, its preset folder and its message loop; each reader works as in the program. */
class Readers
{
public:
    Result preset (const std::string& attributes, const std::string& children)
    {
        writePreset ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<OVL presetName=\"Shape\"" + attributes + ">"
                     + children + parameters() + "</OVL>\r\n");
        return timed ([&] { return presets().loadPreset ("Shape") && presets().savePreset ("Shape saved"); });
    }

    Result olderPreset (const std::string& attributes, const std::string& children)
    {
        // The older layout is found by its exact "<Root>", so the shape goes on a knob.
        writePreset ("<Root><Knob0" + attributes + ">0.5</Knob0>" + children + "</Root>");
        return timed ([&] { return presets().loadPreset ("Shape"); });
    }

    Result hostState (const std::string& attributes, const std::string& children)
    {
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OVL SERIAL=\"42\"" + attributes + ">" + children
                          + parameters() + "</OVL>";
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt ((int) text.size() + 1);
        block.write (text.data(), text.size());
        block.writeByte (0);

        return timed ([&]
        {
            processor.setStateInformation (block.getData(), (int) block.getDataSize());
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            return processor.getHeldSerial() == "42";
        });
    }

    /** A settings file as the standalone program meets it: looked at first, then, when let
        through, read by the framework and written back as a change makes it. */
    Result settingsFile (const std::string& attributes, const std::string& children)
    {
        const auto file = folders.home().getChildFile ("Shape.settings");
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"filterState\""
                          + attributes + "/>\n" + children + "</PROPERTIES>\n";
        file.replaceWithData (text.data(), text.size());

        const auto result = timed ([&]
        {
            if (QAW::setAsideUnreadablePropertiesFile (file, QAW::FrameworkSettings::standaloneProgram, 8 * 1024 * 1024) != QAW::PropertiesFileCheck::readable)
                return false;

            juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
            settings.setValue ("scaleFactor", 1.5);
            return settings.save();
        });

        for (const auto& left : folders.home().findChildFiles (juce::File::findFiles, false, "Shape.settings*"))
            left.deleteFile();

        return result;
    }

    void settle()
    {
        // What the restores posted runs between measurements, as a host's loop would run it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        resetHeldSerial();
    }

private:
    Service::PresetManager& presets() { return processor.getPresetManager(); }

    void writePreset (const std::string& text)
    {
        const auto file = presets().presetFolder.getChildFile ("Shape.fxb");
        file.getParentDirectory().createDirectory();
        file.replaceWithData (text.data(), text.size());
    }

    static std::string parameters()
    {
        std::string text;
        for (const auto* id : { "0", "1", "2", "3", "4", "5", "6", "7" })
            text += std::string ("<PARAM id=\"") + id + "\" value=\"1.0\"/>";
        return text;
    }

    void resetHeldSerial()
    {
        const std::string text = "<OVL/>";
        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt ((int) text.size() + 1);
        block.write (text.data(), text.size() + 1);
        processor.setStateInformation (block.getData(), (int) block.getDataSize());
    }

    TestSupport::ScopedUserFolders folders;
    QAW::PluginProcessor processor;
};

struct Form
{
    const char* name;
    std::function<Result (Readers&, const std::string&, const std::string&)> read;
};
} // namespace

int main (int argc, char** argv)
{
    if (! BenchmarkSupport::enterPrivateNetworkOrRefuse())
        return 2;

    size_t baseBytes = 256 * 1024;
    std::string only;

    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp (argv[i], "--base") == 0)
            baseBytes = (size_t) std::stoul (argv[i + 1]) * 1024;
        else if (std::strcmp (argv[i], "--only") == 0)
            only = argv[i + 1];
    }

    juce::ScopedJuceInitialiser_GUI juceRunning;
    BenchmarkSupport::printMachine();
    Readers readers;

    const Form forms[] = {
        { "preset", [] (Readers& r, const std::string& a, const std::string& c) { return r.preset (a, c); } },
        { "host state", [] (Readers& r, const std::string& a, const std::string& c) { return r.hostState (a, c); } },
        { "older preset", [] (Readers& r, const std::string& a, const std::string& c) { return r.olderPreset (a, c); } },
        { "settings file", [] (Readers& r, const std::string& a, const std::string& c) { return r.settingsFile (a, c); } },
    };

    bool allUnderASecond = true;
    bool allLinear = true;

    for (const auto& shape : shapes)
    {
        if (std::string (shape.name).find (only) == std::string::npos)
            continue;

        std::printf ("\n%s\n", shape.name);

        for (const auto& form : forms)
        {
            double previousPerMiB = 0.0;

            for (const auto factor : { 1, 4, 16 })
            {
                const auto size = std::min (baseBytes * (size_t) factor, (size_t) largestBytes - 4096);
                const auto [attributes, children] = shape.make (size);
                const auto result = form.read (readers, attributes, children);
                readers.settle();

                const auto mib = (double) (attributes.size() + children.size()) / (1024.0 * 1024.0);
                const auto perMiB = result.seconds * 1000.0 / mib;
                std::printf ("  %-13s %2dx %8.0f KiB  %-7s %9.1f ms  %8.1f ms/MiB\n", form.name, factor, mib * 1024.0,
                             result.taken ? "taken" : "refused", result.seconds * 1000.0, perMiB);
                std::fflush (stdout);

                allUnderASecond = allUnderASecond && result.seconds < 1.0;

                // Quadratic cost shows as four times the time per MiB at four times the size;
                // the largest two sizes tell it best (fixed costs weigh least there).
                if (factor == 16 && perMiB > 2.0 * previousPerMiB + 5.0)
                    allLinear = false;

                previousPerMiB = perMiB;

                if (result.seconds > budgetSeconds)
                {
                    std::printf ("  %-13s larger sizes skipped: this one took over %.0f s\n", form.name, budgetSeconds);
                    break;
                }
            }
        }
    }

    std::printf ("\nevery input under 1 s: %s\ngrowth at most linear: %s\n", allUnderASecond ? "yes" : "no",
                 allLinear ? "yes" : "no");
    return 0;
}
