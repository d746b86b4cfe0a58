#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** An ARGB picture kept as one byte per pixel, an index into 256 premultiplied colours, and
    widened to ARGB only where it is read.

    The knob filmstrip is 250 x 45000 pixels of a 256-colour file: widened as a whole it is
    45 MB that every first window had to write before it could draw a knob; kept like this it is
    a quarter of that, and drawing a knob widens just the one frame it shows.

    Read-only: pixels written through a bitmap of it, or drawn into it, are lost. Once built,
    any thread may read it at the same time, since every read widens into memory of its own. */
class PalettePixelData final : public juce::ImagePixelData
{
public:
    using Palette = std::array<juce::PixelARGB, 256>;

    /** All indices 0 and the palette transparent black, until the builder fills them. */
    PalettePixelData (int width, int height);

    /** The builder's way in, before the picture is shared. */
    Palette& getPalette() noexcept { return palette; }
    juce::uint8* getIndexRow (int y) noexcept { return indices + (size_t) y * (size_t) width; }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    void initialiseBitmapData (juce::Image::BitmapData&, int x, int y, juce::Image::BitmapData::ReadWriteMode) override;
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;

private:
    /** Widens the area into ARGB rows of lineStride bytes. */
    void widen (juce::Rectangle<int> area, juce::uint8* destination, int lineStride) const noexcept;

    Palette palette {};
    juce::HeapBlock<juce::uint8> indices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PalettePixelData)
};
