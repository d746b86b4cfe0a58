#include "editor/PalettePixelData.h"

namespace
{
/** Keeps the widened pixels of one bitmap for as long as the bitmap lives. */
struct WidenedPixels final : juce::Image::BitmapData::BitmapDataReleaser
{
    explicit WidenedPixels (size_t bytes) { pixels.malloc (bytes); }
    juce::HeapBlock<juce::uint8> pixels;
};
} // namespace

PalettePixelData::PalettePixelData (int w, int h)
    : juce::ImagePixelData (juce::Image::ARGB, w, h)
{
    // calloc: pages nobody has written yet cost nothing until the decoder fills them.
    indices.calloc ((size_t) juce::jmax (1, w) * (size_t) juce::jmax (1, h));
}

void PalettePixelData::widen (juce::Rectangle<int> area, juce::uint8* destination, int lineStride) const noexcept
{
    for (int row = 0; row < area.getHeight(); ++row)
    {
        const auto* source = indices + (size_t) (area.getY() + row) * (size_t) width + (size_t) area.getX();
        auto* line = reinterpret_cast<juce::PixelARGB*> (destination + (size_t) row * (size_t) lineStride);

        for (int column = 0; column < area.getWidth(); ++column)
            line[column] = palette[source[column]];
    }
}

void PalettePixelData::initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                                             juce::Image::BitmapData::ReadWriteMode mode)
{
    // The caller has set the size it wants; the framework's own readers never step outside it.
    jassert (mode == juce::Image::BitmapData::readOnly);
    const juce::Rectangle<int> area { x, y, bitmap.width, bitmap.height };
    const auto lineStride = area.getWidth() * (int) sizeof (juce::PixelARGB);
    const auto bytes = (size_t) lineStride * (size_t) juce::jmax (1, area.getHeight());

    auto widened = std::make_unique<WidenedPixels> (bytes);
    widen (area, widened->pixels, lineStride);

    bitmap.data = widened->pixels;
    bitmap.size = bytes;
    bitmap.pixelFormat = juce::Image::ARGB;
    bitmap.lineStride = lineStride;
    bitmap.pixelStride = (int) sizeof (juce::PixelARGB);
    bitmap.dataReleaser = std::move (widened);
}

juce::ImagePixelData::Ptr PalettePixelData::clone()
{
    auto copy = juce::SoftwareImageType().create (juce::Image::ARGB, width, height, false);
    const juce::Image image { copy };
    const juce::Image::BitmapData pixels { image, juce::Image::BitmapData::writeOnly };
    widen ({ width, height }, pixels.data, pixels.lineStride);
    return copy;
}

std::unique_ptr<juce::LowLevelGraphicsContext> PalettePixelData::createLowLevelContext()
{
    // Nothing draws into a decoded picture; should something try, it draws into a copy.
    jassertfalse;
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (clone()));
}

std::unique_ptr<juce::ImageType> PalettePixelData::createType() const
{
    return std::make_unique<juce::SoftwareImageType>();
}
