#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl::test
{

/** The component (and its children) painted at its size over a background, with no display. */
juce::Image paintComponent (juce::Component& component, juce::Colour background);

/** True when every pixel of the image has one colour (or it has no pixels). */
bool isBlank (const juce::Image& image);

/** Pixels whose colour is exactly this one. */
int countPixels (const juce::Image& image, juce::Colour colour);

/** The smallest rectangle holding every pixel that differs from the background; empty if none. */
juce::Rectangle<int> paintedBounds (const juce::Image& image, juce::Colour background);

/** The smallest rectangle holding every pixel of about this colour (its red, green and blue within
    40 in all); empty when there is none. */
juce::Rectangle<int> whereColourIs (const juce::Image& image, juce::Colour colour);

/** The largest red, green or blue value of any pixel. */
int brightestChannel (const juce::Image& image);

} // namespace vl::test
