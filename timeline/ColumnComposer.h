#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace vl
{

/** Paints many small antialiased shapes of one colour each into an opaque rectangle, column by
    column, faster than drawing each through a graphics context: each column is composed in a buffer
    that stays in the processor's nearest cache, front to back, so rows that the shapes above already
    cover are not blended again; and a shape's coverage down a column is constant or linear between
    the few rows where one of its edges begins or ends, so it is blended a run at a time. Built for
    the timeline's narrow clips, where thousands of tall, thin shapes share each lane.

    A shape is a list of regions, each the area between two piecewise-linear functions of x (a top
    and a bottom edge given at knots of rising x): rectangles, rounded rectangles, convex polygons
    (such as the quads of a stroked polyline) and fade shadings are all such regions. A region may
    subtract (the hole of a stroked outline). Coverage is the area of each pixel the shape covers
    (exact, but for the end rows of edges steeper than four rows a pixel, which are off by at most an
    eighth), clamped to 1 where its regions overlap, as a non-zero fill would. Shapes lie over each
    other in the order they are added.

    Cost: finish takes time in proportion to the rows each shape covers in each column, plus a
    little for each knot; nothing is allocated once the buffers have grown to the largest picture.
    Message thread. */
class ColumnComposer
{
public:
    /** Starts a picture of area (component pixels), every column filled with what base gives it. */
    void begin (juce::Rectangle<int> area, const std::vector<juce::Colour>& base);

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

    /** Blends every shape and writes the picture into image (at least the area's size). */
    void finish (juce::Image& image);

    juce::Rectangle<int> getArea() const noexcept { return area; }

private:
    struct Knot
    {
        float x, top, bottom;
    };
    struct Region
    {
        uint32_t first, count;
        float sign;
    };
    struct Shape
    {
        uint32_t firstRegion, regionCount;
        float colour[4];  // 0..255, then -1
        float alpha;
        int firstColumn, endColumn;  // columns of the area it touches
        int topRow, bottomRow;       // rows it may touch
    };

    void closeShape();
    void composeColumn (int column, float* pixels);
    void addChange (int fromRow, int toRow, float p, float q);
    /** Adds what an edge from f0 to f1 across a piece of weight (its signed width) contributes: the
        area of each row above it. Returns the first row it touches. */
    int addEdge (float f0, float f1, float weight);

    juce::Rectangle<int> area;
    std::vector<float> baseColumns;  // per column: r, g, b, 0
    std::vector<Knot> knots;
    std::vector<Region> regions;
    std::vector<Shape> shapes;
    std::vector<uint32_t> columnStarts, columnShapes;  // each column's shapes, in order
    std::vector<uint32_t> columnFill;
    std::vector<float> column;                          // one column's pixels, 4 floats each
    // One shape's coverage in one column: what p and q (coverage p + q * row) gain at each row, and
    // the rows where they change.
    std::vector<float> deltaP, deltaQ;
    std::vector<uint64_t> marks;
    int firstMark = 0, lastMark = -1;
    std::vector<float> blockBounds;  // per 16 rows of the column, the most of what lies under them that shows
    bool shapeOpen = false;
};

} // namespace vl
