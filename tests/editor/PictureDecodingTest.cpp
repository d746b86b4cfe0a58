/*
 * Compares PictureDecoding's decoder with the framework's image readers for each embedded picture:
 * the same bounds, format and pixel bytes row by row. keptIn256Colours says which results must be
 * held as PalettePixelData. Frames of the knob filmstrip, drawn at several sizes, must also match.
 * A set stop flag, or bytes that are not a usable picture, must give a null image. keepGoing and
 * stopAtOnce are the two constant flags passed as the stop flag.
 */
#include <gtest/gtest.h>

#include "EmbeddedAssets.h"
#include "editor/PalettePixelData.h"
#include "editor/PictureDecoding.h"

#include <atomic>
#include <cstring>

namespace
{
struct EmbeddedPicture
{
    const char* role;
    const char* data;
    int size;
    // True where the decoder is expected to return PalettePixelData instead of ordinary pixel
    // data.
    bool keptIn256Colours;
};

const EmbeddedPicture embeddedPictures[] = {
    { "knobFilmstrip", EmbeddedAssets::knobFilmstrip, EmbeddedAssets::knobFilmstripSize, true },
    { "bypassButtonLit", EmbeddedAssets::bypassButtonLit, EmbeddedAssets::bypassButtonLitSize, true },
    { "bypassButtonDark", EmbeddedAssets::bypassButtonDark, EmbeddedAssets::bypassButtonDarkSize, true },
    { "toggleSwitchUp", EmbeddedAssets::toggleSwitchUp, EmbeddedAssets::toggleSwitchUpSize, true },
    { "toggleSwitchDown", EmbeddedAssets::toggleSwitchDown, EmbeddedAssets::toggleSwitchDownSize, false },
    { "screenPicture", EmbeddedAssets::screenPicture, EmbeddedAssets::screenPictureSize, false },
    { "frontPanelGreen", EmbeddedAssets::frontPanelGreen, EmbeddedAssets::frontPanelGreenSize, false },
    { "frontPanelBlue", EmbeddedAssets::frontPanelBlue, EmbeddedAssets::frontPanelBlueSize, false },
};

// With false, decoding runs to the end; stopAtOnce below makes it give up straight away.
const std::atomic<bool> keepGoing { false };
const std::atomic<bool> stopAtOnce { true };

/** The first row where the two differ, or -1; both read as the framework's bitmaps. */
int firstDifferentRow (const juce::Image& actual, const juce::Image& expected)
{
    const juce::Image::BitmapData a { actual, juce::Image::BitmapData::readOnly };
    const juce::Image::BitmapData e { expected, juce::Image::BitmapData::readOnly };

    // Only width times pixelStride bytes of each row are compared, so any padding past a row is
    // ignored. A 250-pixel ARGB row compares 1000 bytes.
    for (int y = 0; y < actual.getHeight(); ++y)
        if (std::memcmp (a.getLinePointer (y), e.getLinePointer (y), (size_t) (actual.getWidth() * a.pixelStride)) != 0)
            return y;

    return -1;
}

juce::Image drawFrame (const juce::Image& strip, int frame, int size)
{
    // The image starts cleared to transparent, so the parts that are not drawn match in both
    // results.
    juce::Image drawn { juce::Image::ARGB, size, size, true };
    juce::Graphics g { drawn };
    // Frames are squares as wide as the strip, stacked downwards, so frame n starts at y = n *
    // width. Frame 89 of the 250-wide strip starts at y 22250.
    g.drawImage (strip, 0, 0, size, size, 0, frame * strip.getWidth(), strip.getWidth(), strip.getWidth());
    return drawn;
}
} // namespace

TEST (PictureDecoding, GivesEveryEmbeddedPictureThePixelsOfTheFrameworksReaders)
{
    for (const auto& picture : embeddedPictures)
    {
        SCOPED_TRACE (picture.role);
        const auto ours = PictureDecoding::decode (picture.data, (size_t) picture.size, keepGoing);
        const auto framework = juce::ImageFileFormat::loadFrom (picture.data, (size_t) picture.size);

        ASSERT_TRUE (ours.isValid());
        ASSERT_EQ (ours.getBounds(), framework.getBounds());
        EXPECT_EQ (ours.getFormat(), framework.getFormat());
        EXPECT_EQ (dynamic_cast<PalettePixelData*> (ours.getPixelData()) != nullptr, picture.keptIn256Colours);
        EXPECT_EQ (firstDifferentRow (ours, framework), -1);
    }
}

TEST (PictureDecoding, DrawsAFrameOfTheStripKeptIn256ColoursAsTheFrameworksPictureDoes)
{
    const auto ours = PictureDecoding::decode (EmbeddedAssets::knobFilmstrip, (size_t) EmbeddedAssets::knobFilmstripSize, keepGoing);
    const auto framework = juce::ImageFileFormat::loadFrom (EmbeddedAssets::knobFilmstrip, (size_t) EmbeddedAssets::knobFilmstripSize);

    // The 45000-high strip holds 180 frames, so these are the first, a middle and the last frame.
    // They are drawn at the native size, smaller and larger, so that resampling is exercised.
    for (const int frame : { 0, 89, 179 })
        for (const int size : { 250, 97, 400 })
            EXPECT_EQ (firstDifferentRow (drawFrame (ours, frame, size), drawFrame (framework, frame, size)), -1)
                << "frame " << frame << " at " << size;

    // A copy, and single pixels, read the same.
    const auto copy = ours.createCopy();
    // A copy is held as ordinary pixel data, not as PalettePixelData.
    EXPECT_EQ (dynamic_cast<PalettePixelData*> (copy.getPixelData()), nullptr);
    EXPECT_EQ (firstDifferentRow (copy, framework), -1);
    // This is the centre of frame 89: x 125, y 22250 + 125.
    EXPECT_EQ (ours.getPixelAt (125, 89 * 250 + 125), framework.getPixelAt (125, 89 * 250 + 125));
}

TEST (PictureDecoding, GivesNothingWhenToldToStopOrForBytesThatAreNoPicture)
{
    // Every picture, in either format, gives a null image when told to stop at once.
    for (const auto& picture : embeddedPictures)
        EXPECT_TRUE (PictureDecoding::decode (picture.data, (size_t) picture.size, stopAtOnce).isNull()) << picture.role;

    // A valid PNG signature followed by text, so reading fails after the format has been
    // recognised.
    const char noPicture[] = "\x89PNG\r\n\x1a\n and then nothing that libpng could read";
    EXPECT_TRUE (PictureDecoding::decode (noPicture, sizeof (noPicture), keepGoing).isNull());

    const auto half = (size_t) EmbeddedAssets::knobFilmstripSize / 2;
    // The file cut in half must give a null image, not a partly filled one.
    EXPECT_TRUE (PictureDecoding::decodePalettePng (EmbeddedAssets::knobFilmstrip, half, keepGoing).isNull()) << "cut short";
    // PNG bytes handed to the JPEG decoder.
    EXPECT_TRUE (PictureDecoding::decodeJpeg (EmbeddedAssets::knobFilmstrip, half, keepGoing).isNull()) << "not a JPEG";
}
