/*
 * Collects antialiased shapes as regions between piecewise-linear top and bottom edges, then hands
 * them to a vectorised kernel that composes the picture column by column. begin resets the picture
 * and its base colours. beginShape opens a shape, and the add methods append regions to it as
 * knots relative to the area. closeShape runs at the next beginShape or at finish, and drops
 * shapes that reach no composed column. finish sorts each shape's index into the columns it spans,
 * in the order shapes were added, sizes the working buffers for the area's height and calls the
 * kernel chosen in the constructor: one included source built twice, four rows per vector with
 * SSE2 or plain vectors, and eight with AVX2 and FMA.
 */
#include "ColumnComposer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
 #include <immintrin.h>
 // Set to 1 only where SSE2 intrinsics can be included; it gates both the x86 helpers below and
 // the AVX2 build.
 #define VL_COMPOSER_X86 1
#else
 #define VL_COMPOSER_X86 0
#endif

namespace vl
{

// Flat arrays that hold a picture between begin and finish: regions index into knots, and shapes
// index into regions. Clearing them at begin keeps their capacity for the next picture.
struct ColumnShapes
{
    struct Knot
    {
        // Pixels relative to the area's top left corner; top and bottom are the two edges' y at x.
        float x, top, bottom;
    };
    struct Region
    {
        // A run of count knots in knots, starting at index first.
        uint32_t first, count;
        // +1 for a region that adds coverage, -1 for one that subtracts it.
        float sign;
    };
    struct Shape
    {
        // A run of regions in regions; regionCount is set only when closeShape runs.
        uint32_t firstRegion, regionCount;
        float colour[3];  // 0..255
        // The opacity passed to beginShape times the colour's own alpha.
        float alpha;
        // Both start as an empty range (INT_MAX, INT_MIN) that each region widens; closeShape then
        // clips them to the composed columns.
        int firstColumn, endColumn;  // columns of the area it touches
        // The floor of the highest top and the ceiling of the lowest bottom over all the shape's
        // knots.
        int topRow, bottomRow;       // rows it may touch
    };

    juce::Rectangle<int> area;
    // The composed columns, clipped to [0, width) by begin.
    juce::Range<int> columns;
    // Channels 0..255 as floats; columns past the end of the given base list stay 0.
    std::vector<float> base;  // per column of the area: r, g, b
    std::vector<Knot> knots;  // relative to the area
    std::vector<Region> regions;
    std::vector<Shape> shapes;
    // columnStarts is a prefix sum: column c's shape indices sit at columnShapes[columnStarts[c]
    // .. columnStarts[c + 1]), with c counted from columns.start. columnFill is the write cursor
    // used while filling them.
    std::vector<uint32_t> columnStarts, columnShapes, columnFill;  // each composed column's shapes, in order
};

// Working memory for composing one column at a time, reused across columns and pictures.
struct ColumnBuffers
{
    using Compose = void (*) (const ColumnShapes&, ColumnBuffers&, const juce::Image::BitmapData&) noexcept;

    /** A shape's coverage of a column: of groups [g0, g1], group g's at cover + start + g * rows. */
    struct Layer
    {
        int g0, g1;
        ptrdiff_t start;
        float colour[3];
    };

    // The kernel for the chosen instructions, set once by the constructor.
    Compose compose = nullptr;
    // 4 or 8, the number of float lanes in the kernel's vectors.
    int rowsPerGroup = 0;
    // -1 until the first resize, so the first finish always sizes the buffers.
    int height = -1;
    std::vector<float> storage;  // pixels, deltaP and deltaQ, aligned for the vectors
    float* pixels = nullptr;     // a group's colour and what shows under it, between batches of layers
    float* deltaP = nullptr;     // what p and q (coverage p + q * row) gain at each row, zero between shapes
    float* deltaQ = nullptr;
    std::vector<uint64_t> changed;   // a bit for each group with a change, likewise
    std::vector<uint64_t> starting;  // per group: the layers of a batch that start or have ended there
    std::vector<float> cover;
    std::vector<Layer> layers;
    std::vector<uint32_t> passed;  // per region: its first piece that may reach the column being composed

    // Rounds the rows up to whole groups: with 8 rows a group, a height of 13 gives 2 groups and a
    // span of 16. Storage holds six planes of span floats (four for pixels, one each for deltaP
    // and deltaQ) plus 16 spare floats, so the start can step up to 15 floats to reach a 64-byte
    // boundary.
    void resize (int rows)
    {
        height = rows;
        const auto groups = (size_t) ((rows + rowsPerGroup - 1) / rowsPerGroup);
        const size_t span = groups * (size_t) rowsPerGroup;
        storage.assign (span * 6 + 16, 0.0f);
        auto* start = storage.data();
        while (reinterpret_cast<uintptr_t> (start) % 64 != 0)
            ++start;
        pixels = start;
        deltaP = pixels + span * 4;
        deltaQ = deltaP + span;
        // One bit per group in 64-bit words, plus a spare word; starting also has a spare entry
        // past the last group.
        changed.assign (groups / 64 + 1, 0);
        starting.assign (groups + 1, 0);
    }
};

namespace
{
constexpr float seeThrough = 0.5f / 255.0f;  // less of what lies under a row than this can't show

// The work four rows at a time (SSE2 on x86, plain vectors elsewhere), and eight with AVX2 and FMA.
namespace sse2
{
constexpr int rowsPerGroup = 4;
typedef float Floats __attribute__ ((vector_size (16)));
typedef int32_t Ints __attribute__ ((vector_size (16)));

#if VL_COMPOSER_X86
// An inclusive running sum across the lanes in two shift-and-add steps; the byte shifts of 4 and 8
// move the lanes by one and by two, filling with zeros.
inline Floats prefixSums (Floats x) noexcept
{
    x += (Floats) _mm_slli_si128 ((__m128i) x, 4);
    return x + (Floats) _mm_slli_si128 ((__m128i) x, 8);
}

// Broadcasts lane 3, the total after prefixSums, to every lane.
inline Floats lastLane (Floats x) noexcept
{
    return _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 3, 3));
}

// Bit i is set where lane i's sign bit is, as comparisons that yield all-ones lanes give.
inline int laneBits (Ints m) noexcept
{
    return _mm_movemask_ps ((__m128) m);
}

#else
// The same sums in the same order, in plain vectors.
inline Floats prefixSums (Floats x) noexcept
{
    // With (1, 2, 3, 4), a is (1, 3, 5, 7) and the result is (1, 3, 6, 10).
    const Floats a { x[0], x[1] + x[0], x[2] + x[1], x[3] + x[2] };
    return Floats { a[0], a[1], a[2] + a[0], a[3] + a[1] };
}

inline Floats lastLane (Floats x) noexcept
{
    return Floats {} + x[3];
}

inline int laneBits (Ints m) noexcept
{
    return (m[0] < 0 ? 1 : 0) | (m[1] < 0 ? 2 : 0) | (m[2] < 0 ? 4 : 0) | (m[3] < 0 ? 8 : 0);
}
#endif

#include "ColumnComposerKernel.inc"
} // namespace sse2

#if VL_COMPOSER_X86
#if defined(__clang__)
 #pragma clang attribute push(__attribute__ ((target ("avx2,fma"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target("avx2,fma")
#endif
namespace avx2
{
// Eight floats per 32-byte vector.
constexpr int rowsPerGroup = 8;
typedef float Floats __attribute__ ((vector_size (32)));
typedef int32_t Ints __attribute__ ((vector_size (32)));

inline Floats prefixSums (Floats x) noexcept
{
    // Within each half, then the lower half's total added to the upper.
    x += (Floats) _mm256_slli_si256 ((__m256i) x, 4);
    x += (Floats) _mm256_slli_si256 ((__m256i) x, 8);
    // The 0x08 selector puts the lower half into the upper half and zeroes the lower half, so only
    // the upper four lanes gain the lower half's total (lane 3).
    const __m256 lowerTotal = _mm256_permute2f128_ps (x, x, 0x08);
    return x + _mm256_shuffle_ps (lowerTotal, lowerTotal, _MM_SHUFFLE (3, 3, 3, 3));
}

inline Floats lastLane (Floats x) noexcept
{
    // Broadcasts lane 3 within each half; then 0x11 copies the upper half into both halves, so
    // every lane holds lane 7.
    const __m256 top = _mm256_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 3, 3));
    return _mm256_permute2f128_ps (top, top, 0x11);
}

inline int laneBits (Ints m) noexcept
{
    return _mm256_movemask_ps ((__m256) m);
}

#include "ColumnComposerKernel.inc"
} // namespace avx2
#if defined(__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC pop_options
#endif
#endif

// Both features are needed because the avx2 kernel is compiled for both; the static makes the
// check run once.
bool hasAvx2()
{
#if VL_COMPOSER_X86
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
#else
    return false;
#endif
}
} // namespace

//==============================================================================
ColumnComposer::ColumnComposer ([[maybe_unused]] Instructions instructions)
    : shapes (std::make_unique<ColumnShapes>()), buffers (std::make_unique<ColumnBuffers>())
{
    // Callers must ensure that canUse (instructions) holds.
    jassert (canUse (instructions));
#if VL_COMPOSER_X86
    // best picks AVX2 when the processor has it; everything else, and every non-x86 build, uses
    // the four-row kernel.
    if (instructions == Instructions::avx2 || (instructions == Instructions::best && hasAvx2()))
    {
        buffers->compose = avx2::composeColumns;
        buffers->rowsPerGroup = avx2::rowsPerGroup;
    }
    else
#endif
    {
        buffers->compose = sse2::composeColumns;
        buffers->rowsPerGroup = sse2::rowsPerGroup;
    }
}

ColumnComposer::~ColumnComposer() = default;

bool ColumnComposer::canUse (Instructions instructions)
{
    // best and sse2 always pass; off x86, the four-row kernel uses plain vectors.
    return instructions != Instructions::avx2 || hasAvx2();
}

// Resets the picture: knots, regions and shapes are cleared, and an open shape is dropped without
// being closed.
void ColumnComposer::begin (juce::Rectangle<int> area, const std::vector<juce::Colour>& base, juce::Range<int> columns)
{
    auto& s = *shapes;
    s.area = area;
    // The default {0, INT_MAX} becomes the whole width. A range lying wholly outside the area
    // leaves an empty range, and then finish draws nothing.
    s.columns = columns.getIntersectionWith ({ 0, area.getWidth() });
    s.base.assign ((size_t) area.getWidth() * 3, 0.0f);
    // A base list shorter than the width leaves the rest of the columns at 0 in every channel.
    for (int c = 0; c < area.getWidth() && (size_t) c < base.size(); ++c)
    {
        const auto colour = base[(size_t) c];
        s.base[(size_t) c * 3 + 0] = colour.getRed();
        s.base[(size_t) c * 3 + 1] = colour.getGreen();
        s.base[(size_t) c * 3 + 2] = colour.getBlue();
    }
    s.knots.clear();
    s.regions.clear();
    s.shapes.clear();
    shapeOpen = false;
}

// Closes the previous shape first, so shapes never nest. Its bounds start empty and are widened by
// each region added.
void ColumnComposer::beginShape (juce::Colour colour, float alpha)
{
    closeShape();
    ColumnShapes::Shape s {};
    s.firstRegion = (uint32_t) shapes->regions.size();
    s.colour[0] = colour.getRed();
    s.colour[1] = colour.getGreen();
    s.colour[2] = colour.getBlue();
    // A colour at half alpha drawn with alpha 0.5 gives 0.25.
    s.alpha = alpha * colour.getFloatAlpha();
    s.firstColumn = INT_MAX;
    s.endColumn = INT_MIN;
    s.topRow = INT_MAX;
    s.bottomRow = INT_MIN;
    shapes->shapes.push_back (s);
    shapeOpen = true;
}

// Trims the shape's columns to the composed range. The shape is discarded when it has no regions,
// no composed column or no opacity, so neither finish's lists nor the kernel ever see it.
void ColumnComposer::closeShape()
{
    if (! shapeOpen)
        return;
    shapeOpen = false;
    auto& s = shapes->shapes.back();
    s.regionCount = (uint32_t) shapes->regions.size() - s.firstRegion;
    s.firstColumn = std::max (s.firstColumn, shapes->columns.getStart());
    s.endColumn = std::min (s.endColumn, shapes->columns.getEnd());
    if (s.regionCount == 0 || s.firstColumn >= s.endColumn || s.alpha <= 0.0f)
    {
        // Rolls back the knots that the shape's regions added, which began at its first region's
        // first knot; a shape with no regions added none.
        shapes->knots.resize (shapes->regions.size() > s.firstRegion ? shapes->regions[s.firstRegion].first
                                                                      : shapes->knots.size());
        shapes->regions.resize (s.firstRegion);
        shapes->shapes.pop_back();
    }
}

void ColumnComposer::addRegion (const float* x, const float* top, const float* bottom, int count, bool subtract)
{
    if (! shapeOpen || count < 2 || ! (x[count - 1] > x[0]))
        return;
    auto& p = *shapes;
    const auto left = (float) p.area.getX(), up = (float) p.area.getY();
    p.regions.push_back ({ (uint32_t) p.knots.size(), (uint32_t) count, subtract ? -1.0f : 1.0f });
    auto& s = p.shapes.back();
    s.firstColumn = std::min (s.firstColumn, (int) std::floor (x[0] - left));
    s.endColumn = std::max (s.endColumn, (int) std::ceil (x[count - 1] - left));
    for (int i = 0; i < count; ++i)
    {
        const ColumnShapes::Knot k { x[i] - left, top[i] - up, bottom[i] - up };
        p.knots.push_back (k);
        s.topRow = std::min (s.topRow, (int) std::floor (k.top));
        s.bottomRow = std::max (s.bottomRow, (int) std::ceil (k.bottom));
    }
}

// Empty or negative sizes add nothing; anything else becomes a two-knot region with a flat top and
// bottom.
void ColumnComposer::addRectangle (juce::Rectangle<float> r, bool subtract)
{
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    const float x[] = { r.getX(), r.getRight() };
    const float top[] = { r.getY(), r.getY() };
    const float bottom[] = { r.getBottom(), r.getBottom() };
    addRegion (x, top, bottom, 2, subtract);
}

void ColumnComposer::addRoundedRectangle (juce::Rectangle<float> r, float corner, bool subtract)
{
    // The corner is capped at half the shorter side; below 0.01 px the rectangle is added with
    // square corners.
    corner = std::min ({ corner, r.getWidth() * 0.5f, r.getHeight() * 0.5f });
    if (corner < 0.01f)
    {
        addRectangle (r, subtract);
        return;
    }

    // Each corner a quarter circle of four chords.
    constexpr int steps = 4;
    // Computed once. For j = 0..4, it holds the inset 1 - cos and the rise sin at angle j·π/8: j =
    // 0 gives (0, 0) and j = 4 gives (1, 1).
    static const auto chords = []
    {
        std::array<std::pair<float, float>, steps + 1> c {};  // 1 - cos and sin of each angle
        for (int j = 0; j <= steps; ++j)
        {
            const float angle = juce::MathConstants<float>::halfPi * (float) j / (float) steps;
            c[(size_t) j] = { 1.0f - std::cos (angle), std::sin (angle) };
        }
        return c;
    }();
    float x[2 * (steps + 1)], top[2 * (steps + 1)], bottom[2 * (steps + 1)];
    // Knots 0..4 run from the left side (inset 0, top at y + corner) to where the straight top
    // begins (inset corner, top at y). Knots 9 down to 5 mirror them on the right, so x keeps
    // rising across all ten knots.
    for (int j = 0; j <= steps; ++j)
    {
        const float in = corner * chords[(size_t) j].first, rise = corner * chords[(size_t) j].second;
        x[j] = r.getX() + in;
        x[2 * steps + 1 - j] = r.getRight() - in;
        top[j] = top[2 * steps + 1 - j] = r.getY() + corner - rise;
        bottom[j] = bottom[2 * steps + 1 - j] = r.getBottom() - corner + rise;
    }
    addRegion (x, top, bottom, 2 * (steps + 1), subtract);
}

// The band between two rounded rectangles: the outer one is grown by half the thickness with
// corner + half, and the inner one is shrunk by half, given corner - half and subtracted. When the
// inner rectangle vanishes, only the outer one is added.
void ColumnComposer::addRoundedOutline (juce::Rectangle<float> r, float corner, float thickness)
{
    corner = std::max (0.0f, std::min ({ corner, r.getWidth() * 0.5f, r.getHeight() * 0.5f }));
    const float half = thickness * 0.5f;
    addRoundedRectangle (r.expanded (half), corner + half);
    const auto hole = r.reduced (half);
    if (hole.getWidth() > 0.0f && hole.getHeight() > 0.0f)
        addRoundedRectangle (hole, std::max (0.0f, corner - half), true);
}

// The vertices' distinct xs, sorted, become the knots. At each one, the lowest and highest y of
// the edges reaching that x give top and bottom. Between vertex xs, both boundaries of a convex
// polygon are straight, so the region matches it. Only the first 16 points are used; fewer than
// three points, or all at one x, add nothing.
void ColumnComposer::addConvexPolygon (const juce::Point<float>* points, int count)
{
    if (count < 3)
        return;
    float xs[16];
    count = std::min (count, 16);
    for (int i = 0; i < count; ++i)
        xs[i] = points[i].x;
    std::sort (xs, xs + count);
    const int unique = (int) (std::unique (xs, xs + count) - xs);
    if (unique < 2)
        return;

    float top[16], bottom[16];
    for (int k = 0; k < unique; ++k)
    {
        float lo = 1.0e30f, hi = -1.0e30f;
        for (int i = 0; i < count; ++i)
        {
            const auto p = points[i], q = points[(i + 1) % count];
            if (xs[k] < std::min (p.x, q.x) || xs[k] > std::max (p.x, q.x))
                continue;
            // A vertical edge contributes both of its ends.
            if (p.x == q.x)
            {
                lo = std::min ({ lo, p.y, q.y });
                hi = std::max ({ hi, p.y, q.y });
                continue;
            }
            const float y = p.y + (xs[k] - p.x) / (q.x - p.x) * (q.y - p.y);
            lo = std::min (lo, y);
            hi = std::max (hi, y);
        }
        top[k] = lo;
        bottom[k] = std::max (lo, hi);
    }
    addRegion (xs, top, bottom, unique);
}

// Each segment becomes a quad offset each side by the normal n, half the thickness long. Segments
// shorter than 1e-6 are skipped.
void ColumnComposer::addStroke (const std::vector<juce::Point<float>>& points, float thickness)
{
    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto p = points[i - 1], q = points[i];
        const auto d = q - p;
        const float length = std::hypot (d.x, d.y);
        if (length < 1.0e-6f)
            continue;
        const juce::Point<float> n (-d.y / length * thickness * 0.5f, d.x / length * thickness * 0.5f);
        const juce::Point<float> quad[] = { p + n, q + n, q - n, p - n };
        addConvexPolygon (quad, 4);
    }
}

//==============================================================================
void ColumnComposer::finish (const juce::Image::BitmapData& out)
{
    // Closes the last shape. An empty column range or a zero height draws nothing.
    closeShape();
    auto& s = *shapes;
    const int first = s.columns.getStart(), end = s.columns.getEnd(), height = s.area.getHeight();
    if (first >= end || height <= 0)
        return;
    jassert (out.pixelFormat == juce::Image::RGB && out.width >= end && out.height >= height);

    // Each column's shapes in the order they were added.
    const auto count = (size_t) (end - first);
    // A counting sort: each column's shape count goes into columnStarts[c + 1], then a prefix sum
    // turns the counts into starts, so counts (2, 0, 1) become (0, 2, 2, 3). Filling in order of
    // shape index keeps each column's list in the order shapes were added.
    s.columnStarts.assign (count + 1, 0);
    for (const auto& shape : s.shapes)
        for (int c = shape.firstColumn; c < shape.endColumn; ++c)
            ++s.columnStarts[(size_t) (c - first) + 1];
    for (size_t c = 0; c < count; ++c)
        s.columnStarts[c + 1] += s.columnStarts[c];
    s.columnShapes.resize (s.columnStarts[count]);
    // Each column's cursor begins at its start and advances as shape indices are written.
    s.columnFill.assign (s.columnStarts.begin(), s.columnStarts.end() - 1);
    for (uint32_t i = 0; i < (uint32_t) s.shapes.size(); ++i)
        for (int c = s.shapes[i].firstColumn; c < s.shapes[i].endColumn; ++c)
            s.columnShapes[s.columnFill[(size_t) (c - first)]++] = i;

    // The buffers are reallocated only when the height changes, so pictures of the same height
    // allocate nothing here.
    if (buffers->height != height)
        buffers->resize (height);
    buffers->compose (s, *buffers, out);
}

} // namespace vl
