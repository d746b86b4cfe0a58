#pragma once

#include <cstdint>
#include <vector>

namespace AssetPainter
{
/** Straight (not premultiplied) RGBA, one byte per channel. */
struct Rgba
{
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct IndexedPixels
{
    std::vector<Rgba> palette;            // at most 256 entries
    std::vector<std::uint8_t> indices;    // one per input pixel
};

/** Reduces the pixels to at most 256 colours by median cut over the distinct colours, weighted
    by how often each occurs; pictures with 256 colours or fewer keep them exactly. */
IndexedPixels quantiseToPalette (const std::vector<Rgba>& pixels);
} // namespace AssetPainter
