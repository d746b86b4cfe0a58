#pragma once

#include <juce_graphics/juce_graphics.h>

namespace AssetPainter
{
enum class PngLayout
{
    rgba,               // 8-bit RGBA
    rgb,                // 8-bit RGB, opaque
    palette,            // 8-bit palette with transparency
    opaquePalette       // 8-bit palette, opaque
};

/** Writes the picture as PNG in the given layout; false when the file cannot be written. */
bool writePng (const juce::Image& image, PngLayout layout, const juce::File& file);

/** Writes the picture as a baseline JPEG with three components. */
bool writeJpeg (const juce::Image& image, const juce::File& file);
} // namespace AssetPainter
