/*
 * Paints a component into an image and writes images as PNG files. paintPicture draws the
 * component one band of rows at a time and asks the stop check after each band. writePng drives
 * libpng through callbacks that write into a framework OutputStream, and libpng's errors jump back
 * into writeRows. writePictureFile passes writePng to replaceFileSafely, with an interrupt check
 * counted as encodingWork.
 */
#include "app/PictureFile.h"

#include "session/Interrupt.h"
#include "session/SafeFile.h"

#include <csetjmp>

#include <png.h>

namespace vl
{

juce::Image paintPicture (juce::Component& component, const CancelCheck& stop)
{
    const int width = component.getWidth(), height = component.getHeight();
    if (width <= 0 || height <= 0)
        return {};

    // The last argument clears the image, so a stop between bands never shows stale pixels; an
    // early return drops the image anyway.
    juce::Image image (component.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, width, height, true);
    for (int top = 0; top < height; top += pictureBandRows)
    {
        {
            juce::Graphics g (image);
            // Clipping limits each full paint to one band. For a height of 600 the bands are rows
            // 0–255, 256–511 and 512–599, the last cut to 88 rows by the min.
            g.reduceClipRegion (0, top, width, std::min (pictureBandRows, height - top));
            component.paintEntireComponent (g, true);
        }
        if (stop && stop())
            return {};
    }
    return image;
}

namespace
{
struct Destination
{
    juce::OutputStream& out;
    bool failed = false;
};

extern "C" void pngWriteBytes (png_structp png, png_bytep data, size_t length)
{
    auto& destination = *static_cast<Destination*> (png_get_io_ptr (png));
    // The first refused write sets failed and later bytes are dropped, because libpng has no way
    // to hear of it; writePng reads the flag once libpng is done.
    if (! destination.failed && ! destination.out.write (data, length))
        destination.failed = true;
}

// libpng's flush requests do nothing here.
extern "C" void pngFlush (png_structp) {}

// libpng's errors come back to writeRows's setjmp, said by its result alone.
extern "C" void pngFailed (png_structp png, png_const_charp)
{
    // Must not return to libpng: it jumps to the setjmp in writeRows, which returns false.
    png_longjmp (png, 1);
}

extern "C" void pngWarned (png_structp, png_const_charp) {}

/** One row of pixels as the PNG has them: red, green, blue (and alpha, not premultiplied). */
void convertRow (const juce::Image::BitmapData& pixels, int y, bool alpha, png_bytep row)
{
    const auto* source = pixels.getLinePointer (y);
    for (int x = 0; x < pixels.width; ++x, source += pixels.pixelStride)
    {
        if (alpha)
        {
            // A copy, so unpremultiplying never touches the read-only bitmap.
            auto p = *reinterpret_cast<const juce::PixelARGB*> (source);
            p.unpremultiply();
            *row++ = p.getRed();
            *row++ = p.getGreen();
            *row++ = p.getBlue();
            *row++ = p.getAlpha();
        }
        else
        {
            const auto& p = *reinterpret_cast<const juce::PixelRGB*> (source);
            *row++ = p.getRed();
            *row++ = p.getGreen();
            *row++ = p.getBlue();
        }
    }
}

/** The header, every row and the end; false on a stop or a failure. An error of libpng jumps back
    to the setjmp here, past its own frames only: nothing in this frame has a destructor to skip. */
bool writeRows (png_structp png, png_infop info, const juce::Image::BitmapData& pixels, bool alpha, png_bytep row,
                const CancelCheck& stop)
{
    // Returns nonzero only when pngFailed jumps back here.
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_set_IHDR (png, info, (png_uint_32) pixels.width, (png_uint_32) pixels.height, 8,
                  alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_color_8 significant {};
    significant.red = significant.green = significant.blue = significant.alpha = 8;
    png_set_sBIT (png, info, &significant);
    png_write_info (png, info);

    for (int y = 0; y < pixels.height; ++y)
    {
        convertRow (pixels, y, alpha, row);
        png_write_row (png, row);
        // A stop returns before png_write_end, so the stream holds an unfinished PNG.
        if (stop && stop())
            return false;
    }

    png_write_end (png, info);
    return true;
}
} // namespace

bool writePng (const juce::Image& image, juce::OutputStream& out, const CancelCheck& stop)
{
    if (! image.isValid())
        return false;

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (png == nullptr)
        return false;
    auto* info = png_create_info_struct (png);
    if (info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        return false;
    }

    Destination destination { out };
    png_set_write_fn (png, &destination, pngWriteBytes, pngFlush);

    const bool alpha = image.hasAlphaChannel();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // One converted row: for example, 100 pixels with alpha take 400 bytes.
    juce::HeapBlock<png_byte> row ((size_t) image.getWidth() * (alpha ? 4 : 3));
    const bool written = writeRows (png, info, pixels, alpha, row.get(), stop);

    // Reached on success, on a stop and on a libpng error alike, so both structs are freed on each
    // of these paths.
    png_destroy_write_struct (&png, &info);
    // A write that out refused fails the result even when libpng finished cleanly.
    return written && ! destination.failed;
}

juce::String writePictureFile (const juce::Image& image, const juce::File& file)
{
    // The stop check is captured by value, so it stays alive for the whole of replaceFileSafely's
    // call.
    return replaceFileSafely (file, [&image, stop = interruptCheck (encodingWork)] (juce::OutputStream& out)
                              { return writePng (image, out, stop); });
}

} // namespace vl
