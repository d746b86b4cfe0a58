#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

/** Decoding of the embedded pictures, cheaper than the framework's general readers and with
    the same pixels: a 256-colour PNG with transparency stays 256-colour in memory
    (PalettePixelData), and a JPEG goes from the decoder straight into the picture's rows. Other
    PNGs, and other formats, go to the framework's readers.

    Any thread; several may decode at once. A decode stops early, giving a null picture, once
    stop is set; so does one of bytes that do not decode. */
namespace PictureDecoding
{
juce::Image decode (const void* data, size_t size, const std::atomic<bool>& stop);

/** The part of decode for a 256-colour PNG with transparency, in 8 bits per pixel, not
    interlaced; a null picture for anything else. */
juce::Image decodePalettePng (const void* data, size_t size, const std::atomic<bool>& stop);

/** The part of decode for a JPEG; a null picture for anything else. */
juce::Image decodeJpeg (const void* data, size_t size, const std::atomic<bool>& stop);
} // namespace PictureDecoding
