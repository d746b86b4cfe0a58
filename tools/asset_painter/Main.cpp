/*
 * Command-line tool that draws every window picture and writes each one into the picture folder
 * under its role name. It then generates the embedding source from those files plus the label
 * typeface. The steps run in a fixed order: arguments, folder and lettering typeface, each
 * picture, then the source. The first failure prints a message and returns 1.
 */
#include "Artwork.h"
#include "EmbeddingSource.h"
#include "ImageWriters.h"

#include <functional>
#include <iostream>
#include <vector>

// Draws the window's pictures into the picture folder, each file named by its role, then writes
// the source that compiles them and the label typeface into every deliverable:
//     orvalith_asset_painter <picture folder> <lettering typeface> <label typeface> <source folder>
int main (int argc, char** argv)
{
    using namespace AssetPainter;

    // Exit code 2 marks a usage error; 1 marks any failure after that.
    if (argc != 5)
    {
        std::cerr << "usage: orvalith_asset_painter <picture folder> <lettering typeface> <label typeface> <source folder>\n";
        return 2;
    }

    const juce::File folder { juce::String::fromUTF8 (argv[1]) };
    juce::MemoryBlock fontData;
    // createDirectory also succeeds when the folder already exists.
    if (! folder.createDirectory() || ! juce::File (juce::String::fromUTF8 (argv[2])).loadFileAsData (fontData))
    {
        std::cerr << "cannot use " << argv[1] << " or read " << argv[2] << '\n';
        return 1;
    }

    // The lettering typeface is built from the file's bytes in memory and is used only for
    // drawing; it is not embedded.
    const auto typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
    if (typeface == nullptr)
    {
        std::cerr << "not a typeface: " << argv[2] << '\n';
        return 1;
    }
    const juce::Font lettering { typeface };

    // Each entry pairs a role with a function that draws and writes that picture. The role is used
    // both as the file name and as the constant's name in the generated source, so it must be a
    // valid identifier.
    struct Asset
    {
        const char* role;
        std::function<bool (const juce::File&)> write;
    };

    // Only the entries that use lettering capture by reference, and lettering lives until main
    // returns.
    const Asset assets[] = {
        { "knobFilmstrip",    [] (auto& f) { return writePng (drawKnobFilmstrip(), PngLayout::palette, f); } },
        { "bypassButtonLit",  [] (auto& f) { return writePng (drawBypassButton (true), PngLayout::palette, f); } },
        { "bypassButtonDark", [] (auto& f) { return writePng (drawBypassButton (false), PngLayout::palette, f); } },
        { "toggleSwitchUp",   [] (auto& f) { return writePng (drawToggleSwitch (true), PngLayout::palette, f); } },
        { "toggleSwitchDown", [] (auto& f) { return writePng (drawToggleSwitch (false), PngLayout::rgba, f); } },
        { "menuIcon",         [] (auto& f) { return writePng (drawMenuIcon (false), PngLayout::rgba, f); } },
        { "menuIconDown",     [] (auto& f) { return writePng (drawMenuIcon (true), PngLayout::rgba, f); } },
        { "screenPicture",    [] (auto& f) { return writePng (drawScreenPicture(), PngLayout::opaquePalette, f); } },
        { "aboutLogo",        [&] (auto& f) { return writePng (drawAboutLogo (lettering), PngLayout::rgb, f); } },
        { "frontPanelGreen",  [&] (auto& f) { return writeJpeg (drawFrontPanel (true, lettering), f); } },
        { "frontPanelBlue",   [&] (auto& f) { return writeJpeg (drawFrontPanel (false, lettering), f); } },
    };

    std::vector<EmbeddedFile> embedded;
    for (const auto& asset : assets)
    {
        const auto file = folder.getChildFile (asset.role);
        if (! asset.write (file))
        {
            std::cerr << "cannot write " << asset.role << '\n';
            return 1;
        }
        // Paths are recorded in drawing order, which sets the order of the declarations in the
        // generated source.
        embedded.push_back ({ asset.role, file });
    }

    // The label typeface is added without being read here; writeEmbeddingSource fails if it cannot
    // load it.
    embedded.push_back ({ "labelTypeface", juce::File (juce::String::fromUTF8 (argv[3])) });

    if (! writeEmbeddingSource (juce::File (juce::String::fromUTF8 (argv[4])), "EmbeddedAssets", embedded))
    {
        std::cerr << "cannot write the embedding source into " << argv[4] << '\n';
        return 1;
    }

    return 0;
}
