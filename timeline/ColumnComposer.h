#pragma once

#include <juce_graphics/juce_graphics.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

struct ColumnShapes;   // what a picture holds, private to ColumnComposer.cpp
struct ColumnBuffers;  // one column's working buffers, likewise

/** Paints many small antialiased shapes of one colour each into an opaque rectangle, column by
    column, faster than drawing each through a graphics context: each column is composed in a buffer
    that stays in the processor's nearest cache, front to back, a few rows at a time in vector
    registers, and shapes over rows that the shapes above already hide are not blended; a shape's
    coverage down a column is constant or linear between the few rows where one of its edges begins
    or ends, so it is noted only at those rows and summed down the column as it is blended. Built
    for the timeline's narrow clips, where thousands of tall, thin shapes share each lane.

    A shape is a list of regions, each the area between two piecewise-linear functions of x (a top
    and a bottom edge given at knots of rising x): rectangles, rounded rectangles, convex polygons
    (such as the quads of a stroked polyline) and fade shadings are all such regions. A region may
    subtract (the hole of a stroked outline). Coverage is the area of each pixel the shape covers
    (exact, but for the end rows of edges steeper than four rows a pixel, which are off by at most an
    eighth), clamped to 1 where its regions overlap, as a non-zero fill would. Shapes lie over each
    other in the order they are added.

    Cost: finish takes time in proportion to the rows each shape covers in each column where it
    still shows, plus a little for each knot; nothing is allocated once the buffers have grown to
    the largest picture. One thread at a time. */
class ColumnComposer
{
public:
    /** The vector instructions the columns are composed with. */
    enum class Instructions
    {
        best,  // the widest this processor has
        sse2,
        avx2
    };

    explicit ColumnComposer (Instructions instructions = Instructions::best);
    ~ColumnComposer();

    /** True when this processor can run the instructions. */
    static bool canUse (Instructions instructions);

    /** Starts a picture of area (component pixels), every column filled with what base gives it
        (the first entry for the area's first column). Only columns [columns.start, columns.end) of
        the area, counted from its left edge, are composed; by default all. */
    void begin (juce::Rectangle<int> area, const std::vector<juce::Colour>& base,
                juce::Range<int> columns = { 0, INT_MAX });

    /** Starts a shape drawn in colour (its alpha included) at opacity alpha. */
    void beginShape (juce::Colour colour, float alpha = 1.0f);
    void addRectangle (juce::Rectangle<float> r, bool subtract = false);
    /** As the framework's rounded rectangle: the corner no larger than half a side. */
    void addRoundedRectangle (juce::Rectangle<float> r, float corner, bool subtract = false);
    /** The outline the framework strokes round a rounded rectangle, thickness wide. */
    void addRoundedOutline (juce::Rectangle<float> r, float corner, float thickness);
    /** A convex polygon. */
    void addConvexPolygon (const juce::Point<float>* points, int count);
    /** A polyline stroked thickness wide, each segment a quad (butt ends, no joins). */
    void addStroke (const std::vector<juce::Point<float>>& points, float thickness);
    /** The area between top and bottom over knots of rising x; top[i] <= bottom[i]. */
    void addRegion (const float* x, const float* top, const float* bottom, int count, bool subtract = false);

    /** Blends every shape and writes the composed columns into out, an RGB picture of the area with
        the area's top left corner at its (0, 0). Writes no other column. */
    void finish (const juce::Image::BitmapData& out);

private:
    void closeShape();

    std::unique_ptr<ColumnShapes> shapes;
    std::unique_ptr<ColumnBuffers> buffers;
    bool shapeOpen = false;

    JUCE_DECLARE_NON_COPYABLE (ColumnComposer)
};

} // namespace vl
