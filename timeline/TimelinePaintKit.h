#pragma once

// What the timeline's painting sources share. Internal to timeline/.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>

namespace vl::paintkit
{

// The gestures painting shows, numbered as the view's dragMode holds them.
enum Drag : int
{
    trimStart = 4,
    trimEnd = 5,
    fadeInLength = 6,
    fadeOutLength = 7,
    trimStartKeepFade = 12,
    trimEndKeepFade = 13,
    fadeInShape = 14,
    fadeOutShape = 15,
    moveMarker = 21,
    moveWarpMarker = 22
};

// Colours of the timeline besides the palette.
inline const juce::Colour secondaryText { 0xffc5cacf };  // ruler and header labels
inline const juce::Colour darkLabel { 0xff0b0d0e };      // strip background, text on a lit button
inline const juce::Colour soloBlue { 0xff4aa3ff };

/** Each colour channel c becomes 255 - (255 - c) / divisor, truncated; alpha kept. */
inline juce::Colour lightened (juce::Colour c, float divisor)
{
    const auto channel = [divisor] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / divisor); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

/** The nearest sample position, halves away from zero. */
inline int64_t nearestSample (double value)
{
    return (int64_t) std::llround (value);
}

/** The whole pixels a float rectangle touches, for clip-region tests. */
inline juce::Rectangle<int> touchedPixels (juce::Rectangle<float> r)
{
    return r.getSmallestIntegerContainer();
}

} // namespace vl::paintkit
