/*
 * Writes drawn images to disk, as PNG through libpng's simplified write API or as JPEG through the
 * framework's encoder. Every PNG layout starts from the same straight-colour pixel list. The two
 * direct layouts copy its channels into a packed byte buffer, while the two palette layouts pass
 * it through the quantiser and give libpng one index byte per pixel plus a colour map.
 */
#include "ImageWriters.h"
#include "PaletteQuantizer.h"

#include <png.h>

namespace AssetPainter
{
namespace
{
std::vector<Rgba> straightPixels (const juce::Image& image)
{
    const juce::Image::BitmapData data { image, juce::Image::BitmapData::readOnly };
    std::vector<Rgba> pixels;
    pixels.reserve ((size_t) image.getWidth() * (size_t) image.getHeight());

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            // Fully clear pixels are zeroed whatever colour they held, so every clear pixel is
            // identical in the output.
            pixels.push_back (c.getAlpha() == 0 ? Rgba {} : Rgba { c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha() });
        }

    return pixels;
}

bool writeWithLibpng (png_image& description, const void* pixels, const void* colourMap, const juce::File& file)
{
    // A row stride of 0 tells libpng that the rows are packed back to back, which matches the
    // buffers built here. png_image_free then releases libpng's internal state.
    const auto ok = png_image_write_to_file (&description, file.getFullPathName().toRawUTF8(), 0, pixels, 0, colourMap) != 0;
    png_image_free (&description);
    return ok;
}

png_image describe (const juce::Image& image, png_uint_32 format)
{
    png_image description {};
    description.version = PNG_IMAGE_VERSION;
    description.width = (png_uint_32) image.getWidth();
    description.height = (png_uint_32) image.getHeight();
    description.format = format;
    return description;
}
} // namespace

bool writePng (const juce::Image& image, PngLayout layout, const juce::File& file)
{
    const auto pixels = straightPixels (image);

    if (layout == PngLayout::rgba || layout == PngLayout::rgb)
    {
        const auto channels = layout == PngLayout::rgba ? 4u : 3u;
        std::vector<std::uint8_t> bytes;
        bytes.reserve (pixels.size() * channels);
        for (const auto& p : pixels)
        {
            bytes.insert (bytes.end(), { p.r, p.g, p.b });
            if (channels == 4)
                bytes.push_back (p.a);
        }

        auto description = describe (image, layout == PngLayout::rgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB);
        return writeWithLibpng (description, bytes.data(), nullptr, file);
    }

    const auto indexed = quantiseToPalette (pixels);
    // The palette layout keeps each entry's alpha in a four-byte map, while opaquePalette writes
    // only three bytes per entry.
    const auto withAlpha = layout == PngLayout::palette;
    std::vector<std::uint8_t> colourMap;
    for (const auto& entry : indexed.palette)
    {
        colourMap.insert (colourMap.end(), { entry.r, entry.g, entry.b });
        if (withAlpha)
            colourMap.push_back (entry.a);
    }

    auto description = describe (image, withAlpha ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGB_COLORMAP);
    // libpng needs the entry count to know how long the colour map is.
    description.colormap_entries = (png_uint_32) indexed.palette.size();
    return writeWithLibpng (description, indexed.indices.data(), colourMap.data(), file);
}

bool writeJpeg (const juce::Image& image, const juce::File& file)
{
    // The file is deleted first so the stream does not append to an old file.
    file.deleteFile();
    juce::FileOutputStream out { file };
    if (! out.openedOk())
        return false;

    // The framework's writer makes baseline (not progressive) JPEG from three RGB components.
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);
    // Converting to RGB drops the alpha before encoding; the 0.9 quality is on the encoder's 0–1
    // scale.
    return jpeg.writeImageToStream (image.convertedToFormat (juce::Image::RGB), out);
}
} // namespace AssetPainter
