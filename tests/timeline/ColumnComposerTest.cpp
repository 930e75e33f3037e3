#include "timeline/ColumnComposer.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vl;

namespace
{
const juce::Rectangle<int> area (20, 10, 90, 75);

/** Shapes of every kind, several reaching across many columns, over a striped base. */
void addShapes (ColumnComposer& composer, juce::Range<int> columns = { 0, INT_MAX })
{
    std::vector<juce::Colour> base;
    for (int c = 0; c < area.getWidth(); ++c)
        base.push_back (c % 7 == 0 ? juce::Colour (0xff303438) : juce::Colour (0xff0b0d0e));
    composer.begin (area, base, columns);

    composer.beginShape (juce::Colour (0xff4aa3ff), 0.3f);
    composer.addRoundedRectangle ({ 24.3f, 12.0f, 60.5f, 70.0f }, 3.0f);
    composer.beginShape (juce::Colours::black.withAlpha (0.6f));
    const float xs[] = { 30.0f, 41.5f, 55.2f, 80.0f }, tops[] = { 20.0f, 14.0f, 40.0f, 30.0f },
                bottoms[] = { 70.0f, 80.5f, 41.0f, 77.0f };
    composer.addRegion (xs, tops, bottoms, 4);
    composer.beginShape (juce::Colours::white.withAlpha (0.8f));
    composer.addStroke ({ { 22.0f, 83.0f }, { 50.0f, 15.0f }, { 51.0f, 60.0f }, { 105.0f, 11.0f } }, 1.4f);
    for (int i = 0; i < 12; ++i)
    {
        composer.beginShape (juce::Colour (0xffe0c050), 0.95f);
        composer.addRectangle ({ 60.0f + (float) i, 50.0f - 2.5f * (float) i, 1.0f, 5.0f * (float) i + 1.0f });
    }
    composer.beginShape (juce::Colours::white);
    composer.addRoundedOutline ({ 70.5f, 15.5f, 2.2f, 60.0f }, 3.0f, 1.6f);
    composer.beginShape (juce::Colours::red, 0.5f);
    composer.addRectangle ({ 20.0f, 10.0f, 90.0f, 75.0f });
    composer.addRectangle ({ 40.0f, 30.0f, 20.0f, 20.0f }, true);
}

juce::Image compose (ColumnComposer::Instructions instructions, juce::Range<int> columns = { 0, INT_MAX })
{
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    image.clear (image.getBounds(), juce::Colours::green);
    ColumnComposer composer (instructions);
    addShapes (composer, columns);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    composer.finish (out);
    return image;
}

int largestDifference (const juce::Image& a, const juce::Image& b, int firstColumn = 0, int endColumn = INT_MAX)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = firstColumn; x < std::min (endColumn, a.getWidth()); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = std::max ({ largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()) });
        }
    return largest;
}
} // namespace

// The wider vectors are what this machine uses; the narrower ones, every x86-64 processor's, must
// draw the same picture (but for rounding: the wide path fuses multiply-adds).
TEST (ColumnComposer, NarrowAndWideVectorsComposeTheSamePicture)
{
    if (! ColumnComposer::canUse (ColumnComposer::Instructions::avx2))
        GTEST_SKIP() << "no AVX2 here";
    const auto narrow = compose (ColumnComposer::Instructions::sse2);
    const auto wide = compose (ColumnComposer::Instructions::avx2);
    EXPECT_LE (largestDifference (narrow, wide), 1);

    // And the picture is not the base alone: the shapes were drawn.
    EXPECT_NE (narrow.getPixelAt (45, 40), narrow.getPixelAt (1, 1));
}

// A range of columns is composed as in the whole picture, and no other column is written.
TEST (ColumnComposer, ComposesOnlyItsColumnsAsTheyAreInTheWhole)
{
    const auto whole = compose (ColumnComposer::Instructions::best);
    const auto part = compose (ColumnComposer::Instructions::best, { 33, 61 });
    EXPECT_EQ (largestDifference (whole, part, 33, 61), 0);
    for (const int x : { 0, 32, 61, area.getWidth() - 1 })
        for (const int y : { 0, 40, area.getHeight() - 1 })
            EXPECT_EQ (part.getPixelAt (x, y), juce::Colours::green) << x << ", " << y;
}

// Shapes reaching across many columns come out as the framework fills them: each column takes the
// pieces of the edges that cross it, and only those.
TEST (ColumnComposer, WideShapesMatchTheFrameworksFill)
{
    const std::vector<juce::Colour> base ((size_t) area.getWidth(), juce::Colours::black);
    ColumnComposer composer;
    composer.begin (area, base);
    composer.beginShape (juce::Colours::white);
    const float xs[] = { 25.0f, 41.5f, 55.2f, 100.0f }, tops[] = { 20.0f, 14.0f, 40.0f, 30.0f },
                bottoms[] = { 70.0f, 80.5f, 41.0f, 77.0f };
    composer.addRegion (xs, tops, bottoms, 4);
    composer.beginShape (juce::Colours::white, 0.5f);
    composer.addRoundedRectangle ({ 30.3f, 60.0f, 50.5f, 20.0f }, 6.0f);
    juce::Image composed (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    composer.finish (juce::Image::BitmapData (composed, juce::Image::BitmapData::writeOnly));

    juce::Path path;
    path.startNewSubPath (xs[0], tops[0]);
    for (int i = 1; i < 4; ++i)
        path.lineTo (xs[i], tops[i]);
    for (int i = 3; i >= 0; --i)
        path.lineTo (xs[i], bottoms[i]);
    path.closeSubPath();
    juce::Path rounded;
    rounded.addRoundedRectangle (30.3f, 60.0f, 50.5f, 20.0f, 6.0f);
    juce::Image filled (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (filled);
        g.addTransform (juce::AffineTransform::translation (-area.toFloat().getPosition()));
        g.setColour (juce::Colours::white);
        g.fillPath (path);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.fillPath (rounded);
    }

    // The framework rounds its corners with curves and samples coverage coarser in y; edge pixels
    // differ a little, no more.
    double total = 0.0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            total += std::abs (composed.getPixelAt (x, y).getRed() - filled.getPixelAt (x, y).getRed());
    EXPECT_LE (largestDifference (composed, filled), 40);
    EXPECT_LT (total / (area.getWidth() * area.getHeight()), 1.0);
}
