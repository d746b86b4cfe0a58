/*
 * Checks the pictures and font built into the program, and the image manager that hands the
 * pictures out. Each row of assetCases gives an embedded picture's expected pixel size and storage
 * layout. layoutOf reads the layout from the file's own header, and the first test checks it
 * against the row and against what the framework's image loader decodes. The typeface test checks
 * the font's signature and that getLabelTypeface returns one shared object. The ImageManager tests
 * use DecodedPictures to check which picture fills each role, and that the blue front panel is
 * decoded only once it is asked for and is then shared by later managers.
 */
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "EmbeddedAssets.h"
#include "editor/ImageManager.h"
#include "editor/LabelTypeface.h"
#include "support/DecodedPicturesReady.h"
#include "support/MessagePump.h"

namespace
{
// pngPalette and pngOpaquePalette differ only in whether the file has a tRNS chunk, which gives
// palette entries transparency.
enum class Layout { pngRgba, pngRgb, pngPalette, pngOpaquePalette, jpegBaseline };

struct AssetCase
{
    const char* role;
    const char* data;
    int size;
    int width, height;
    Layout layout;
};

// Width and height are the decoded pixel size, checked against the framework's loader; the order
// of the rows does not matter.
const AssetCase assetCases[] = {
    { "toggleSwitchDown", EmbeddedAssets::toggleSwitchDown, EmbeddedAssets::toggleSwitchDownSize, 150, 150, Layout::pngRgba },
    { "knobFilmstrip", EmbeddedAssets::knobFilmstrip, EmbeddedAssets::knobFilmstripSize, 250, 45000, Layout::pngPalette },
    { "toggleSwitchUp", EmbeddedAssets::toggleSwitchUp, EmbeddedAssets::toggleSwitchUpSize, 150, 150, Layout::pngPalette },
    { "menuIcon", EmbeddedAssets::menuIcon, EmbeddedAssets::menuIconSize, 52, 52, Layout::pngRgba },
    { "frontPanelBlue", EmbeddedAssets::frontPanelBlue, EmbeddedAssets::frontPanelBlueSize, 5705, 1042, Layout::jpegBaseline },
    { "menuIconDown", EmbeddedAssets::menuIconDown, EmbeddedAssets::menuIconDownSize, 52, 52, Layout::pngRgba },
    { "bypassButtonDark", EmbeddedAssets::bypassButtonDark, EmbeddedAssets::bypassButtonDarkSize, 236, 236, Layout::pngPalette },
    { "screenPicture", EmbeddedAssets::screenPicture, EmbeddedAssets::screenPictureSize, 800, 480, Layout::pngOpaquePalette },
    { "bypassButtonLit", EmbeddedAssets::bypassButtonLit, EmbeddedAssets::bypassButtonLitSize, 236, 236, Layout::pngPalette },
    { "frontPanelGreen", EmbeddedAssets::frontPanelGreen, EmbeddedAssets::frontPanelGreenSize, 5705, 1042, Layout::jpegBaseline },
    { "aboutLogo", EmbeddedAssets::aboutLogo, EmbeddedAssets::aboutLogoSize, 1200, 300, Layout::pngRgb },
};

// The search covers every byte of the file, not only chunk names, so a matching byte run anywhere
// counts as a hit.
bool contains (const AssetCase& asset, const char* text)
{
    const std::string_view bytes { asset.data, (size_t) asset.size };
    return bytes.find (text) != std::string_view::npos;
}

/** How the file stores its pixels, read from its header: PNG bit depth and colour type, or the
    JPEG frame marker and component count. */
Layout layoutOf (const AssetCase& asset)
{
    // The bytes are read as unsigned, so comparisons with 0x89 and 0xff work even where char is
    // signed.
    const auto* b = reinterpret_cast<const unsigned char*> (asset.data);

    // A PNG has an 8-byte signature and then the IHDR chunk's length, type, width and height, four
    // bytes each, so bit depth sits at offset 24 and colour type at 25. The size check keeps both
    // readable.
    if (asset.size > 26 && b[0] == 0x89 && b[1] == 'P')
    {
        EXPECT_EQ (b[24], 8) << asset.role << ": bit depth";
        switch (b[25])
        {
            case 6: return Layout::pngRgba;
            case 2: return Layout::pngRgb;
            case 3: return contains (asset, "tRNS") ? Layout::pngPalette : Layout::pngOpaquePalette;
            // After the failure is recorded, {} yields the enum's zero value, pngRgba, and the
            // caller's comparison may fail a second time.
            default: ADD_FAILURE() << asset.role << ": colour type " << (int) b[25]; return {};
        }
    }

    // This only records a failure, so a file that is neither format still walks the loop below.
    EXPECT_TRUE (asset.size > 4 && b[0] == 0xff && b[1] == 0xd8) << asset.role << ": neither PNG nor JPEG";
    // Each step starts at a marker's 0xff. Keeping at + 9 inside the file keeps the component
    // count of a frame header readable.
    for (int at = 2; at + 9 < asset.size;)
    {
        EXPECT_EQ (b[at], 0xff) << asset.role << ": broken marker chain";
        const auto marker = b[at + 1];
        // Frame markers run from 0xc0 to 0xcf, but 0xc4, 0xc8 and 0xcc are other segments. Only
        // 0xc0 is a baseline frame.
        if (marker >= 0xc1 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            ADD_FAILURE() << asset.role << ": not baseline (frame marker " << (int) marker << ")";
        if (marker == 0xc0)
        {
            // In a baseline frame header, the marker (2), length (2), precision (1), height (2)
            // and width (2) come first, so the component count is at at + 9.
            EXPECT_EQ (b[at + 9], 3) << asset.role << ": components";
            return Layout::jpegBaseline;
        }
        // The big-endian segment length counts its own two bytes but not the marker. A length of
        // 0x0011 moves at forward by 19.
        at += 2 + (b[at + 2] << 8 | b[at + 3]);
    }
    ADD_FAILURE() << asset.role << ": no frame header";
    return {};
}
} // namespace

TEST (EmbeddedAssets, EveryPictureDecodesToItsSizeInItsLayout)
{
    for (const auto& asset : assetCases)
    {
        SCOPED_TRACE (asset.role);
        // The layout is checked before decoding, so a wrong header is reported even when the
        // framework still reads the file.
        EXPECT_EQ (layoutOf (asset), asset.layout);

        const auto image = juce::ImageFileFormat::loadFrom (asset.data, (size_t) asset.size);
        // An invalid image ends the whole test here, and any later rows go unchecked.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), asset.width);
        EXPECT_EQ (image.getHeight(), asset.height);
    }
}

TEST (EmbeddedAssets, TheLabelTypefaceIsOneTrueTypeFaceForTheWholeProcess)
{
    const auto* b = reinterpret_cast<const unsigned char*> (EmbeddedAssets::labelTypeface);
    ASSERT_GT (EmbeddedAssets::labelTypefaceSize, 4);
    // The four bytes 00 01 00 00 open a TrueType-outline font file.
    EXPECT_TRUE (b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) << "not a TrueType outline font";

    const auto typeface = getLabelTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().isNotEmpty());
    // A second call returning the same pointer shows that the typeface is made once and shared.
    EXPECT_EQ (getLabelTypeface(), typeface);
}

TEST (ImageManager, HandsOutThePicturesOfTheirRoles)
{
    const auto pictures = TestSupport::allPicturesDecoded();
    OVLImageManager manager;

    EXPECT_EQ (manager.knobFilmstrip->getBounds(), juce::Rectangle<int> (250, 45000));
    EXPECT_EQ (manager.bypassButtonLit->getBounds(), juce::Rectangle<int> (236, 236));
    EXPECT_EQ (manager.bypassButtonDark->getBounds(), juce::Rectangle<int> (236, 236));
    EXPECT_EQ (manager.toggleSwitchUp->getBounds(), juce::Rectangle<int> (150, 150));
    EXPECT_EQ (manager.toggleSwitchDown->getBounds(), juce::Rectangle<int> (150, 150));

    // Exactly one screen picture is handed out, and there is no auxiliary picture.
    EXPECT_EQ (manager.getScreenImageCount(), 1);
    ASSERT_NE (manager.getScreenImage(), nullptr);
    EXPECT_EQ (manager.getScreenImage()->getBounds(), juce::Rectangle<int> (800, 480));
    EXPECT_EQ (manager.getAuxiliaryImage(), nullptr);

    ASSERT_NE (manager.getDefaultBackground(), nullptr);
    // The default background and getBackground (true) are the same object.
    EXPECT_EQ (manager.getDefaultBackground(), manager.getBackground (true));
    EXPECT_EQ (manager.getBackground (false)->getBounds(), juce::Rectangle<int> (5705, 1042));
}

TEST (ImageManager, HasTheBlueFrontPanelDecodedOnlyOnceAskedForAndOnceForAllManagers)
{
    using Picture = DecodedPictures::Picture;
    auto pictures = DecodedPictures::get();
    // The test relies on nothing in the process having asked for the blue panel yet. If something
    // already has, this fails at once instead of passing by chance.
    ASSERT_FALSE (pictures->isSettled (Picture::frontPanelBlue)) << "the module's pictures were decoded before this test";

    // What every window needs comes on its own; the blue front panel does not.
    for (const auto picture : { Picture::knobFilmstrip, Picture::bypassButtonLit, Picture::bypassButtonDark,
                                Picture::toggleSwitchUp, Picture::toggleSwitchDown, Picture::screenPicture,
                                Picture::frontPanelGreen })
        ASSERT_TRUE (pictures->waitUntilSettled (picture, 30000));

    OVLImageManager first;
    auto* green = first.getDefaultBackground();
    ASSERT_TRUE (green->isValid());
    // Running the message loop for a while gives any unrequested decode time to finish, so the
    // next check means the panel is really left alone.
    TestSupport::pumpFor (100);
    EXPECT_FALSE (pictures->isSettled (Picture::frontPanelBlue));

    // Asked for, it comes into the manager's place on the message thread, which is told so.
    int arrivals = 0;
    // The handler is set before the request, so that the arrival is counted.
    first.onPicturesArrived = [&]
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++arrivals;
    };
    // The pointer is returned at once, and its image only becomes valid later. The message loop
    // has to run, because the arrival is delivered on the message thread.
    auto* blue = first.getBackground (false);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return blue->isValid(); }, 30000));
    EXPECT_EQ (arrivals, 1);
    // The places handed out before stay the same objects after the blue panel arrives.
    EXPECT_EQ (first.getBackground (true), green);
    EXPECT_EQ (first.getBackground (false), blue);

    OVLImageManager second;
    // Equal pixel-data objects show that the second manager reuses the decoded pictures instead of
    // decoding them again.
    EXPECT_EQ (second.getBackground (false)->getPixelData(), blue->getPixelData());
    EXPECT_EQ (second.getBackground (true)->getPixelData(), green->getPixelData());
    EXPECT_EQ (second.knobFilmstrip->getPixelData(), first.knobFilmstrip->getPixelData());
}
