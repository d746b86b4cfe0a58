// Writes the fuzz targets' seed corpus: the simulator's own answers, discovery reply and stream
// datagrams, and the processor's own saved states and presets. Run it again after a format changes:
//     fuzz_seed_maker tests/fuzz/corpus

#include "FolderEntries.h"
#include "FuzzSupport.h"

#include "HostBypassInState.h"
#include "Pages.h"
#include "link/DeviceTreeIdentifiers.h"
#include "processor/PluginProcessor.h"
#include "unit_simulator/StreamFormat.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Writes each seed as one file at root/target/name, the folder being the fuzz target's name, so
// every target's corpus sits in a folder of its own.
class SeedWriter
{
public:
    explicit SeedWriter (fs::path rootFolder) : root (std::move (rootFolder)) {}

    // Creates missing folders and truncates a file of the same name, so running the maker again
    // replaces seeds rather than adding to them; written counts every call.
    void write (const std::string& target, const std::string& name, const void* bytes, std::size_t size)
    {
        const auto folder = root / target;
        fs::create_directories (folder);
        std::ofstream out (folder / name, std::ios::binary | std::ios::trunc);
        out.write (static_cast<const char*> (bytes), (std::streamsize) size);
        ++written;
    }

    // Text seeds are written byte for byte, without a terminating NUL.
    void write (const std::string& target, const std::string& name, const std::string& text)
    {
        write (target, name, text.data(), text.size());
    }

    int written = 0;

private:
    fs::path root;
};

// Knob i sits at base + 13.5 i, and is overridden only when withOverrides is set and i is a
// multiple of 3; with base 10.25, knob 2 sits at 37.25 and knobs 0 and 3 carry overrides.
sim::KnobPanelSnapshot panel (double base, bool withOverrides)
{
    sim::KnobPanelSnapshot knobs {};

    for (int i = 0; i < sim::kKnobCount; ++i)
        knobs[(size_t) i] = { base + i * 13.5, withOverrides && i % 3 == 0 };

    return knobs;
}

// Two identities with different serials and numbers, so the seeds hold more than one spelling of
// each field.
void writeAnswers (SeedWriter& seeds)
{
    const sim::pages::Identity unit { "OVL", "0123456789", 50001 };
    const sim::pages::Identity other { "OVL", "A7X2Q9K4M1", 65535 };

    // The "-large" pages pass 5000 to the page builders as well.
    const std::pair<const char*, std::string> answers[] = {
        { "dinfo", sim::pages::deviceInfo (unit) },
        { "dinfo-other", sim::pages::deviceInfo (other) },
        { "dinfo-large", sim::pages::deviceInfo (unit, 5000) },
        { "info", sim::pages::streamInfo (unit) },
        { "info-other", sim::pages::streamInfo (other) },
        { "info-large", sim::pages::streamInfo (unit, 5000) },
        { "knob", sim::pages::knobAccepted() },
        { "404", sim::pages::notFound() },
        { "500", sim::pages::serverError() },
        { "400", sim::pages::badRequest() },
    };

    // Every answer goes to http_answer; the name's prefix picks the others: "info..." answers skip
    // device_info_answer, "dinfo..." answers skip stream_info_answer, and the rest ("knob", "404",
    // "500", "400") go to all three.
    for (const auto& [name, text] : answers)
    {
        seeds.write ("http_answer", name, text);
        const std::string page (name);

        if (page.rfind ("info", 0) != 0)
            seeds.write ("device_info_answer", name, text);

        if (page.rfind ("dinfo", 0) != 0)
            seeds.write ("stream_info_answer", name, text);
    }
}

void writeStream (SeedWriter& seeds)
{
    // Three panels with counters 0, 1 and 127: all knobs at rest without overrides, then two
    // turned panels with overrides on every third knob.
    seeds.write ("stream_datagram", "rest", sim::formatKnobDatagram (panel (0.0, false), 0));
    seeds.write ("stream_datagram", "turned", sim::formatKnobDatagram (panel (10.25, true), 1));
    seeds.write ("stream_datagram", "high", sim::formatKnobDatagram (panel (27.0, true), 127));
}

void writeDiscovery (SeedWriter& seeds)
{
    // What a unit answers to the probe: its name, a colon, and its serial in quotes.
    seeds.write ("discovery_reply", "unit", std::string ("OVL: \"0123456789\""));
    seeds.write ("discovery_reply", "other", std::string ("OVL: \"A7X2Q9K4M1\""));
}

// Two states: a processor as built, and one with every parameter moved and a unit held.
void writeHostStates (SeedWriter& seeds)
{
    QAW::PluginProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    seeds.write ("host_state", "fresh", state.getData(), state.getSize());

    // Every parameter is set to 0.75 through the host path, so the second state differs from the
    // first in each value.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.75f);

    processor.apvts.state.setProperty (QAW::DeviceTreeIds::SERIAL, "0123456789", nullptr);
    processor.apvts.state.setProperty (QAW::DeviceTreeIds::DEVICE_IP, "192.0.2.10", nullptr);
    // Delivers what the changes posted to the message thread before the second state is taken.
    fuzzing::runPostedMessages();

    // Emptied first, so the second state does not follow the first in the same block.
    state.reset();
    processor.getStateInformation (state);
    seeds.write ("host_state", "changed", state.getData(), state.getSize());
}
// The three seeds share one processor state and differ only in what follows it.
void writeClapStates (SeedWriter& seeds)
{
    QAW::PluginProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // What the CLAP plug-in saves, with the host's switch either way, and a state without it.
    const auto bypassed = ClapLayer::withHostBypass (state, true);
    const auto playing = ClapLayer::withHostBypass (state, false);
    seeds.write ("clap_state", "bypassed", bypassed.getData(), bypassed.getSize());
    seeds.write ("clap_state", "playing", playing.getData(), playing.getSize());
    seeds.write ("clap_state", "without-bypass", state.getData(), state.getSize());
}

void writePresets (SeedWriter& seeds)
{
    // The preset manager writes into the scratch home set up in main.
    QAW::PluginProcessor processor;
    auto& presets = processor.getPresetManager();

    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.25f);

    // The file is read back only when the save reports success; otherwise only the older layouts
    // below are written.
    if (presets.savePreset ("Hall"))
    {
        const auto file = presets.presetFile ("Hall");
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        seeds.write ("preset_file", "saved", bytes.getData(), bytes.getSize());
    }

    // The older layout: a fragment with one element per knob, each a position from 0 to 1,
    // possibly behind a header of another format.
    const std::string older = "<Root><Knob0>0.5</Knob0><Knob1>0.25</Knob1><Knob2>1</Knob2>"
                              "<Knob3>0.1</Knob3><Knob4>0.75</Knob4><Knob5>0</Knob5></Root>";
    // The length 8 is passed because the header holds NUL bytes: built from the literal alone, the
    // string would end after its first three characters.
    const std::string withHeader = std::string ("HDR\0\0\1\0\2", 8) + older + "\n";

    // The older layouts go to both targets, so the preset file reader meets them as well as the
    // reader made for them.
    for (const auto* target : { "legacy_preset", "preset_file" })
    {
        seeds.write (target, "older", older);
        seeds.write (target, "older-with-header", withHeader);
    }
}
/** Preset folders: a library as a user keeps one, and one holding what an unpacked pack and
    other programs may leave there. */
void writeFolders (SeedWriter& seeds)
{
    using namespace FolderEntries;
    // A listing is the entries made by FolderEntries::entry, joined one after another.
    std::string library;

    for (const auto* path : { "A.fxb", "B.fxb", "Live/Hall.fxb", "Live/Room.fxb", "Studio/Old/X.fxb", "notes.txt" })
        library += entry (file, path);

    library += entry (folder, "Empty");
    seeds.write ("folder_listing", "library", library);

    // A name of 207 bytes: "a", the two bytes, 200 letters and ".fxb".
    const std::string overlongName = std::string ("a\xc0\x80") + std::string (200, 'x') + ".fxb";
    const auto hostile = entry (file, "Hall.fxb") + entry (file, overlongName) + entry (file, "Live/" + overlongName)
                       + entry (file, "Live/Room.fxb") + entry (linkToTop, "\x01") + entry (linkToTop, "\x02")
                       + entry (linkToParent, "Live/up") + entry (linkToItself, "Live/here") + entry (namedPipe, "pipe.fxb")
                       + entry (linkToDevice, "device.fxb") + entry (linkToNowhere, "gone.fxb");
    seeds.write ("folder_listing", "hostile", hostile);
}
/** What the framework writes for the window's settings and for the standalone program's. */
void writeSettingsFiles (SeedWriter& seeds)
{
    // Goes through the framework's own writer, so the seeds hold exactly the XML it writes.
    const auto writtenByTheFramework = [&] (const std::string& name, const juce::StringPairArray& values)
    {
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("seed.settings");
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        {
            juce::PropertiesFile settings (file, options);
            for (const auto& key : values.getAllKeys())
                settings.setValue (key, values[key]);
            settings.save();
        }

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // The same temporary file serves every call, so it is deleted once its bytes are taken.
        file.deleteFile();
        seeds.write ("settings_file", name, bytes.getData(), bytes.getSize());
    };

    juce::StringPairArray window;
    window.set ("scaleFactor", "0.75");
    writtenByTheFramework ("window", window);

    // A fresh processor's state, kept in base64 as the standalone settings keep it.
    QAW::PluginProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::StringPairArray standalone;
    // The device name holds an escaped ampersand and a character outside ASCII, written from UTF-8
    // bytes.
    standalone.set ("audioSetup", juce::String::fromUTF8 ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Out &amp; \xc3\xa9\" "
                                                         "audioDeviceRate=\"48000.0\"/>"));
    standalone.set ("shouldMuteInput", "1");
    standalone.set ("filterState", state.toBase64Encoding());
    writtenByTheFramework ("standalone", standalone);
}
} // namespace

int main (int argc, char** argv)
{
    // Exactly one argument, the corpus folder; anything else prints the usage and returns 2.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }

    // Builds processors: nothing they start may reach the machine's network or a real home.
    fuzzing::requirePrivateNetwork();
    // Network, home and framework are set up in this order before any writer builds a processor.
    fuzzing::useScratchHome();
    fuzzing::startFramework();

    SeedWriter seeds (argv[1]);
    writeAnswers (seeds);
    writeStream (seeds);
    writeDiscovery (seeds);
    writeHostStates (seeds);
    writeClapStates (seeds);
    writePresets (seeds);
    writeFolders (seeds);
    writeSettingsFiles (seeds);

    // The count of seeds written is printed and the maker returns 0.
    std::printf ("wrote %d seeds\n", seeds.written);
    return 0;
}
