/*
 * Draws a bottomless frame, shrinking edges to zero for tiny rectangles, so a 1 px wide one gets a
 * single left edge rather than two.
 */
#include "ui/Drawing.h"

namespace vl::ui
{

void drawOpenFrame (juce::Graphics& g, juce::Rectangle<int> r)
{
    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const int t = juce::jmin (h, 1);
    g.fillRect (x, y, w, t);
    g.fillRect (x, y + t, juce::jmin (w, 1), h - t);
    const int l = juce::jmin (w - juce::jmin (w, 1), 1);
    g.fillRect (x + w - l, y + t, l, h - t);
}

} // namespace vl::ui
