/*
 * Paints a component into an image without a display and answers questions about the pixels. Every
 * query goes through forEachPixel, a read-only row-by-row walk that visits each pixel once, so
 * each query costs one full pass however early its answer is settled.
 */
#include "tests/support/ui/Pictures.h"

#include <cstdlib>

namespace vl::test
{

juce::Image paintComponent (juce::Component& component, juce::Colour background)
{
    // At least 1 by 1 px, so a component with no size still gives a valid image, cleared before
    // the background fills it.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

template <typename Visit>
static void forEachPixel (const juce::Image& image, Visit&& visit)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            visit (x, y, data.getPixelColour (x, y));
}

bool isBlank (const juce::Image& image)
{
    // An invalid image counts as blank; otherwise every pixel is compared with the top-left one.
    if (! image.isValid())
        return true;
    const auto first = image.getPixelAt (0, 0);
    bool blank = true;
    forEachPixel (image, [&] (int, int, juce::Colour c) { blank = blank && c == first; });
    return blank;
}

int countPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    // Equality compares alpha as well as red, green and blue.
    forEachPixel (image, [&] (int, int, juce::Colour c) { count += c == colour ? 1 : 0; });
    return count;
}

juce::Rectangle<int> paintedBounds (const juce::Image& image, juce::Colour background)
{
    juce::Rectangle<int> bounds;
    forEachPixel (image, [&] (int x, int y, juce::Colour c) {
        // The box grows by union from the first differing pixel: pixels at (2, 3) and (5, 1) give
        // x 2, y 1, width 4, height 3.
        if (c != background)
            bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
    });
    return bounds;
}

juce::Rectangle<int> whereColourIs (const juce::Image& image, juce::Colour colour)
{
    juce::Rectangle<int> found;
    forEachPixel (image, [&] (int x, int y, juce::Colour c) {
        // The three differences are summed and alpha is ignored, so 15 off in each channel gives
        // 45 and the pixel is not counted.
        const auto distance = std::abs (c.getRed() - colour.getRed()) + std::abs (c.getGreen() - colour.getGreen())
                            + std::abs (c.getBlue() - colour.getBlue());
        if (distance < 40)
            found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });
    });
    return found;
}

int brightestChannel (const juce::Image& image)
{
    int brightest = 0;
    forEachPixel (image, [&] (int, int, juce::Colour c) {
        // Alpha is not looked at, so a transparent pixel with bright colour still counts.
        brightest = juce::jmax (brightest, (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue());
    });
    return brightest;
}

} // namespace vl::test
