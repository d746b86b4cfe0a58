/*
 * Reduces a list of RGBA pixels by median cut to at most 256 palette entries and one index byte
 * per pixel. Fully clear pixels skip the histogram and share palette entry 0, while every other
 * distinct colour becomes a bucket holding its pixel count. medianCut reorders the buckets in
 * place and returns ranges of them. Each range's count-weighted mean becomes one palette entry,
 * and every colour in the range maps to that entry.
 */
#include "PaletteQuantizer.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace AssetPainter
{
namespace
{
std::uint32_t pack (Rgba c) noexcept
{
    return (std::uint32_t) c.r << 24 | (std::uint32_t) c.g << 16 | (std::uint32_t) c.b << 8 | c.a;
}

struct Bucket
{
    std::array<std::uint8_t, 4> channels {};
    std::uint64_t count = 0;
};

struct Box
{
    std::size_t begin = 0, end = 0;
};

/** The channel with the widest spread in the box and that spread. */
std::pair<int, int> widestChannel (const std::vector<Bucket>& buckets, Box box)
{
    // When two channels tie, the earlier one in r, g, b, a order wins.
    std::array<int, 4> lo { 255, 255, 255, 255 }, hi { 0, 0, 0, 0 };
    for (auto i = box.begin; i < box.end; ++i)
        for (int c = 0; c < 4; ++c)
        {
            lo[(size_t) c] = std::min (lo[(size_t) c], (int) buckets[i].channels[(size_t) c]);
            hi[(size_t) c] = std::max (hi[(size_t) c], (int) buckets[i].channels[(size_t) c]);
        }

    int best = 0;
    for (int c = 1; c < 4; ++c)
        if (hi[(size_t) c] - lo[(size_t) c] > hi[(size_t) best] - lo[(size_t) best])
            best = c;

    return { best, hi[(size_t) best] - lo[(size_t) best] };
}

std::vector<Box> medianCut (std::vector<Bucket>& buckets, std::size_t maxBoxes)
{
    std::vector<Box> boxes { { 0, buckets.size() } };

    // Each pass splits the box with the largest single-channel spread and skips single-bucket
    // boxes. Buckets hold distinct colours, so any larger box has a spread above zero. The loop
    // therefore ends when every colour has its own box or the limit is reached.
    while (boxes.size() < maxBoxes)
    {
        int bestBox = -1, bestSpread = 0, bestChannel = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i)
        {
            if (boxes[i].end - boxes[i].begin < 2)
                continue;

            const auto [channel, spread] = widestChannel (buckets, boxes[i]);
            if (spread > bestSpread)
                bestBox = (int) i, bestSpread = spread, bestChannel = channel;
        }

        if (bestBox < 0)
            break;

        const auto box = boxes[(size_t) bestBox];
        const auto first = buckets.begin() + (std::ptrdiff_t) box.begin;
        const auto last = buckets.begin() + (std::ptrdiff_t) box.end;
        std::sort (first, last, [bestChannel] (const Bucket& x, const Bucket& y)
                   { return x.channels[(size_t) bestChannel] < y.channels[(size_t) bestChannel]; });

        std::uint64_t total = 0;
        for (auto it = first; it != last; ++it)
            total += it->count;

        // The split goes at the first point where the running count reaches half the box's pixels,
        // but never at either end, so both halves keep at least one bucket. Counts 1, 1, 8 split
        // after the second bucket; counts 8, 1, 1 split after the first.
        std::uint64_t running = 0;
        auto split = box.begin + 1;
        for (auto i = box.begin; i < box.end - 1; ++i)
        {
            running += buckets[i].count;
            split = i + 1;
            if (running * 2 >= total)
                break;
        }

        boxes[(size_t) bestBox] = { box.begin, split };
        boxes.push_back ({ split, box.end });
    }

    return boxes;
}
} // namespace

IndexedPixels quantiseToPalette (const std::vector<Rgba>& pixels)
{
    // Fully transparent pixels keep an entry of their own, so a clear background stays clear.
    std::unordered_map<std::uint32_t, std::uint64_t> histogram;
    bool anyClear = false;
    for (const auto& p : pixels)
    {
        if (p.a == 0)
            anyClear = true;
        else
            ++histogram[pack (p)];
    }

    std::vector<Bucket> buckets;
    buckets.reserve (histogram.size());
    for (const auto& [colour, count] : histogram)
        buckets.push_back ({ { (std::uint8_t) (colour >> 24), (std::uint8_t) (colour >> 16),
                               (std::uint8_t) (colour >> 8), (std::uint8_t) colour }, count });

    IndexedPixels result;
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    indexOf.reserve (buckets.size() + 1);

    if (anyClear)
        result.palette.push_back ({});

    // Leaving one slot for the clear entry keeps every index within a byte.
    const auto boxes = medianCut (buckets, anyClear ? 255 : 256);

    for (const auto& box : boxes)
    {
        std::array<std::uint64_t, 4> sums {};
        std::uint64_t total = 0;
        for (auto i = box.begin; i < box.end; ++i)
        {
            for (size_t c = 0; c < 4; ++c)
                sums[c] += buckets[i].channels[c] * buckets[i].count;
            total += buckets[i].count;

            const auto& ch = buckets[i].channels;
            // Each colour gets the palette size before this box's mean is pushed, which is exactly
            // the box's own slot.
            indexOf[pack ({ ch[0], ch[1], ch[2], ch[3] })] = (std::uint8_t) result.palette.size();
        }

        // This is a rounded mean: counts 3 and 1 at red 100 and 110 give (410 + 2) / 4 = 103.
        // Alpha is averaged the same way.
        const auto mean = [&] (size_t c) { return (std::uint8_t) ((sums[c] + total / 2) / total); };
        result.palette.push_back ({ mean (0), mean (1), mean (2), mean (3) });
    }

    result.indices.reserve (pixels.size());
    for (const auto& p : pixels)
        result.indices.push_back (p.a == 0 ? std::uint8_t { 0 } : indexOf[pack (p)]);

    return result;
}
} // namespace AssetPainter
