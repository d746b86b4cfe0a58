/*
 * Turns embedded picture bytes into images by trying three paths in order: an 8-bit,
 * non-interlaced palette PNG with transparency becomes a PalettePixelData, a JPEG is decoded
 * straight into the rows of an RGB image, and anything else goes to the framework's general
 * loader. The libpng and libjpeg work is split into small helpers, each of which sets its own jump
 * target and returns false when the library jumps back on an error. Every row loop checks the
 * shared stop flag before each step, and an interrupted or failed decode leaves the output picture
 * null.
 */
#include "editor/PictureDecoding.h"

#include "editor/PalettePixelData.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

// libpng and libjpeg report errors by longjmp. Every function below that calls into them with a
// jump target set holds plain data only, so the jump skips no destructor; the pictures are made
// between those calls.

namespace PictureDecoding
{
namespace
{
/** The embedded pictures are far smaller; anything larger is not one of them. */
constexpr juce::int64 maximumPixels = 64 * 1024 * 1024;

// Example: 8192 x 8192 is exactly 67,108,864 pixels and passes, while 8193 x 8192 fails; the
// checks are ordered so the product is only formed once both sides are at most 65535.
bool sizeIsSane (juce::int64 width, juce::int64 height)
{
    return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * height <= maximumPixels;
}

//==============================================================================
struct PngSource
{
    // Start of the PNG bytes in memory; this struct does not own them.
    const png_byte* bytes;
    size_t size;
    // Bytes already handed to libpng; it starts at 0 and never passes size.
    size_t position;
};

// Serves libpng's reads from memory; a read that asks for more than remains raises a libpng error
// instead of copying past the end.
void readPngBytes (png_structp png, png_bytep out, size_t count)
{
    auto* source = static_cast<PngSource*> (png_get_io_ptr (png));

    // Because position never passes size, this subtraction cannot wrap.
    if (count > source->size - source->position)
        png_error (png, "truncated");

    std::memcpy (out, source->bytes + source->position, count);
    source->position += count;
}

// Returns to whichever setjmp in readPngHeader or readPngRows is active, so libpng's error
// function never returns normally.
[[noreturn]] void leaveOnPngError (png_structp png, png_const_charp) { png_longjmp (png, 1); }
void ignorePngWarning (png_structp, png_const_charp) {}

struct PngHeader
{
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    // Points into libpng's info struct, so it is only usable until png_destroy_read_struct runs.
    png_colorp palette = nullptr;
    int paletteSize = 0;
    png_bytep transparency = nullptr;
    int transparencySize = 0;
};

bool readPngHeader (png_structp png, png_infop info, PngHeader& header)
{
    // setjmp is nonzero only when leaveOnPngError has jumped back here.
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_info (png, info);
    png_get_IHDR (png, info, &header.width, &header.height, &header.bitDepth, &header.colourType,
                  &header.interlace, nullptr, nullptr);
    // When the PLTE or tRNS chunk is absent these calls leave the header's defaults in place: a
    // null pointer and a size of 0.
    png_get_PLTE (png, info, &header.palette, &header.paletteSize);
    png_get_tRNS (png, info, &header.transparency, &header.transparencySize, nullptr);
    return true;
}

// With 8-bit palette data each row is one index byte per pixel, so libpng writes straight into the
// picture's index rows.
bool readPngRows (png_structp png, PalettePixelData* pixels, int height, const std::atomic<bool>* stop)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    for (int y = 0; y < height; ++y)
    {
        // Checked before every row, so a stop request ends the decode within one row.
        if (stop->load (std::memory_order_relaxed))
            return false;

        png_read_row (png, pixels->getIndexRow (y), nullptr);
    }

    return true;
}

/** The palette as the framework's PNG reader leaves each colour: alpha from the transparency
    chunk, then premultiplied. */
void fillPalette (PalettePixelData::Palette& palette, const PngHeader& header)
{
    // jmin caps the loop at 256 entries; entries past paletteSize keep the constructor's
    // transparent black.
    for (int i = 0; i < juce::jmin (header.paletteSize, (int) palette.size()); ++i)
    {
        // A tRNS chunk shorter than the palette leaves the remaining colours fully opaque.
        const auto alpha = i < header.transparencySize ? header.transparency[i] : (png_byte) 255;
        const auto& colour = header.palette[i];
        palette[(size_t) i].setARGB (alpha, colour.red, colour.green, colour.blue);
        palette[(size_t) i].premultiply();
    }
}

//==============================================================================
struct JpegError
{
    // Must stay the first member, because leaveOnJpegError reinterprets info->err, which points at
    // manager, as the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void leaveOnJpegError (j_common_ptr info) { std::longjmp (reinterpret_cast<JpegError*> (info->err)->jump, 1); }
// Warnings and trace messages are dropped rather than printed.
void ignoreJpegMessage (j_common_ptr, int) {}
void ignoreJpegOutput (j_common_ptr) {}

/** The byte order of the framework's three-byte pixels, in libjpeg's terms; JCS_UNKNOWN when
    libjpeg cannot write it directly. */
J_COLOR_SPACE rowLayoutOfRgbPictures()
{
    static_assert (sizeof (juce::PixelRGB) == 3, "three-byte pixels");
    // Writing 1, 2, 3 as red, green and blue and reading the bytes back shows the in-memory order
    // of the framework's RGB pixels.
    juce::PixelRGB probe;
    probe.setARGB (255, 1, 2, 3);
    const auto* bytes = reinterpret_cast<const juce::uint8*> (&probe);

    if (bytes[0] == 1 && bytes[1] == 2 && bytes[2] == 3)
        return JCS_RGB;

   #ifdef JCS_EXTENSIONS
    // JCS_EXT_BGR exists only in libjpeg builds that define the colour-space extensions.
    if (bytes[0] == 3 && bytes[1] == 2 && bytes[2] == 1)
        return JCS_EXT_BGR;
   #endif

    return JCS_UNKNOWN;
}

// Reads the header and starts decompression with output in the framework's byte order, and refuses
// any output that is not three components per pixel.
bool startJpeg (jpeg_decompress_struct& jpeg, JpegError& error, const void* data, size_t size, J_COLOR_SPACE layout)
{
    if (setjmp (error.jump) != 0)
        return false;

    // Reads the JPEG in place from data, so the bytes must stay alive until decompression ends.
    jpeg_mem_src (&jpeg, static_cast<const unsigned char*> (data), (unsigned long) size);
    jpeg_read_header (&jpeg, TRUE);
    jpeg.out_color_space = layout;
    return jpeg_start_decompress (&jpeg) != 0 && jpeg.output_components == 3;
}

// Points up to 8 row pointers at a time directly at the picture's rows, so no intermediate buffer
// is needed.
bool readJpegRows (jpeg_decompress_struct& jpeg, JpegError& error, juce::uint8* firstRow, int lineStride,
                   const std::atomic<bool>* stop)
{
    if (setjmp (error.jump) != 0)
        return false;

    while (jpeg.output_scanline < jpeg.output_height)
    {
        if (stop->load (std::memory_order_relaxed))
            return false;

        JSAMPROW rows[8];
        // Example: with a height of 20 and output_scanline at 16, count is 4.
        const auto count = (int) juce::jmin ((JDIMENSION) 8, jpeg.output_height - jpeg.output_scanline);

        for (int i = 0; i < count; ++i)
            rows[i] = firstRow + (size_t) (jpeg.output_scanline + (JDIMENSION) i) * (size_t) lineStride;

        // This call may write fewer rows than asked; the loop goes on from output_scanline, so it
        // simply asks again.
        jpeg_read_scanlines (&jpeg, rows, (JDIMENSION) count);
    }

    jpeg_finish_decompress (&jpeg);
    return true;
}

// Checks for the start-of-image marker followed by the first byte of the next marker.
bool looksLikeJpeg (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    return size > 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}
} // namespace

//==============================================================================
namespace
{
// The result tells decode whether to stop with this result (broken or palette) or try the other
// readers (notPng or other).
enum class PngKind
{
    notPng,
    broken,
    palette,
    other
};

/** Decodes a 256-colour PNG with transparency into the picture; says what the bytes were. */
PngKind readPalettePng (const void* data, size_t size, const std::atomic<bool>& stop, juce::Image& picture)
{
    // Anything without the 8-byte PNG signature is reported as notPng, so decode goes on to the
    // other formats.
    if (size < 8 || png_sig_cmp (static_cast<png_const_bytep> (data), 0, 8) != 0)
        return PngKind::notPng;

    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, leaveOnPngError, ignorePngWarning);
    auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;
    // Starts as broken, so a failed allocation or a header error both report broken.
    auto kind = PngKind::broken;

    if (info != nullptr)
    {
        PngSource source { static_cast<const png_byte*> (data), size, 0 };
        png_set_read_fn (png, &source, readPngBytes);
        PngHeader header;

        if (readPngHeader (png, info, header))
        {
            // Only 8-bit, non-interlaced palette images that carry a tRNS chunk take the compact
            // path; every other PNG is reported as other.
            kind = header.colourType == PNG_COLOR_TYPE_PALETTE && header.bitDepth == 8 && header.interlace == PNG_INTERLACE_NONE
                           && header.transparencySize > 0
                       ? PngKind::palette
                       : PngKind::other;

            // An oversized palette PNG stays reported as palette but produces no picture, so
            // decode returns a null image for it.
            if (kind == PngKind::palette && sizeIsSane (header.width, header.height))
            {
                // The Ptr owns the pixel data: if the rows fail, it is released when this block
                // ends and the picture stays null.
                juce::ImagePixelData::Ptr pixels { new PalettePixelData ((int) header.width, (int) header.height) };
                auto* palettePixels = static_cast<PalettePixelData*> (pixels.get());
                fillPalette (palettePixels->getPalette(), header);

                // The picture is only set after every row has been read.
                if (readPngRows (png, palettePixels, (int) header.height, &stop))
                    picture = juce::Image (std::move (pixels));
            }
        }
    }

    // info is passed only when it was created; png may already be null here.
    png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    return kind;
}
} // namespace

// Discards the PngKind, so a null result covers non-PNG input, broken bytes, other PNG kinds,
// oversized images and a stop.
juce::Image decodePalettePng (const void* data, size_t size, const std::atomic<bool>& stop)
{
    juce::Image picture;
    readPalettePng (data, size, stop, picture);
    return picture;
}

juce::Image decodeJpeg (const void* data, size_t size, const std::atomic<bool>& stop)
{
    // Without a byte order that libjpeg can write directly, this function declines every input and
    // leaves JPEGs to the framework's loader.
    const auto layout = rowLayoutOfRgbPictures();

    if (! looksLikeJpeg (data, size) || layout == JCS_UNKNOWN)
        return {};

    jpeg_decompress_struct jpeg {};
    JpegError error {};
    jpeg.err = jpeg_std_error (&error.manager);
    // Replacing error_exit makes libjpeg errors jump back into startJpeg or readJpegRows instead
    // of taking the library's default error exit.
    error.manager.error_exit = leaveOnJpegError;
    error.manager.emit_message = ignoreJpegMessage;
    error.manager.output_message = ignoreJpegOutput;
    // Must come after jpeg.err is set, since creating the decompressor reports its errors through
    // that manager.
    jpeg_create_decompress (&jpeg);

    juce::Image picture;

    if (startJpeg (jpeg, error, data, size, layout) && sizeIsSane (jpeg.output_width, jpeg.output_height))
    {
        // A software RGB image with three-byte pixels matches the row layout that libjpeg writes.
        juce::Image rows { juce::Image::RGB, (int) jpeg.output_width, (int) jpeg.output_height, false, juce::SoftwareImageType() };
        bool complete = false;

        {
            // Scoped so the bitmap access ends before rows is moved into picture.
            const juce::Image::BitmapData pixels { rows, juce::Image::BitmapData::writeOnly };
            jassert (pixels.pixelStride == 3);
            complete = readJpegRows (jpeg, error, pixels.data, pixels.lineStride, &stop);
        }

        // A stop or an error partway through leaves picture null, even though some rows were
        // already written.
        if (complete)
            picture = std::move (rows);
    }

    jpeg_destroy_decompress (&jpeg);
    return picture;
}

juce::Image decode (const void* data, size_t size, const std::atomic<bool>& stop)
{
    // Only a palette PNG fills picture here; every other outcome leaves it null.
    juce::Image picture;
    const auto png = readPalettePng (data, size, stop, picture);

    // A PNG that libpng finds broken never reaches the framework's reader, which does not come
    // back from some errors in it.
    if (png == PngKind::palette || png == PngKind::broken || stop.load())
        return picture;

    // The same checks as inside decodeJpeg, repeated so that a JPEG this code cannot decode still
    // reaches the framework's loader below.
    if (looksLikeJpeg (data, size) && rowLayoutOfRgbPictures() != JCS_UNKNOWN)
        return decodeJpeg (data, size, stop);

    // Also handles PNGs reported as other, and any format that neither fast path takes.
    return juce::ImageFileFormat::loadFrom (data, size);
}
} // namespace PictureDecoding
