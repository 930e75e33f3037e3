#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vl::ui
{

/** Fills the top, left and right 1 px edges of r in the current colour; the bottom stays open.
    The tool panels and the dock's list frame themselves with it in palette::line. */
void drawOpenFrame (juce::Graphics& g, juce::Rectangle<int> r);

} // namespace vl::ui
