#include "ColumnComposer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace vl
{

namespace
{
/** The integral of clamp(u, 0, 1) from 0 to u. */
inline float rampIntegral (float u) noexcept
{
    if (u <= 0.0f)
        return 0.0f;
    return u >= 1.0f ? u - 0.5f : 0.5f * u * u;
}

/** How much of row [r, r + 1) lies above an edge running linearly from f0 to f1 across dx: the
    integral of clamp(f - r, 0, 1) over the piece. */
inline float areaAbove (float f0, float f1, float dx, float r) noexcept
{
    const float u0 = f0 - r, u1 = f1 - r;
    const float rise = u1 - u0;
    if (std::abs (rise) < 1.0e-4f)
        return dx * std::clamp (0.5f * (u0 + u1), 0.0f, 1.0f);
    return dx * (rampIntegral (u1) - rampIntegral (u0)) / rise;
}

constexpr int blockRows = 16;
constexpr float seeThrough = 0.5f / 255.0f;  // less of what lies under a row than this can't show

// The column is composed front to back: each pixel holds the colour gathered so far and, in its
// fourth float, how much of what lies under it still shows (T). A shape of coverage a adds T * a of
// its colour and takes T * a from T, which one multiply-add does with the colour's fourth float -1.
// Each block of rows keeps an upper bound of its T, lowered by every shape that covers it whole;
// shapes are not blended where it is too small.

/** Blends rows [from, to) at coverage (p + q * row) clamped to 0..1, times opacity. */
inline void blendRows (float* pixels, float* blockBound, int from, int to, const float* colour, float p, float q,
                       float opacity) noexcept
{
    const auto alphaAt = [=] (int y) { return std::clamp (p + q * (float) y, 0.0f, 1.0f) * opacity; };
    for (int block = from / blockRows, lastBlock = (to - 1) / blockRows; block <= lastBlock; ++block)
    {
        const int a = std::max (from, block * blockRows), b = std::min (to, (block + 1) * blockRows);
        if (blockBound[block] < seeThrough)
            continue;
#if defined(__SSE2__)
        const __m128 target = _mm_loadu_ps (colour);
        if (q == 0.0f)
        {
            const __m128 gain = _mm_mul_ps (target, _mm_set1_ps (alphaAt (a)));
            for (int y = a; y < b; ++y)
            {
                float* px = pixels + 4 * y;
                const __m128 v = _mm_loadu_ps (px);
                _mm_storeu_ps (px, _mm_add_ps (v, _mm_mul_ps (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3)), gain)));
            }
            if (a == block * blockRows && b == (block + 1) * blockRows)
                blockBound[block] *= 1.0f - alphaAt (a);
            continue;
        }
        __m128 alpha = _mm_set1_ps (p + q * (float) a);
        const __m128 step = _mm_set1_ps (q);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), scale = _mm_set1_ps (opacity);
        for (int y = a; y < b; ++y, alpha = _mm_add_ps (alpha, step))
        {
            float* px = pixels + 4 * y;
            const __m128 v = _mm_loadu_ps (px);
            const __m128 shown = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3));
            const __m128 coverage = _mm_mul_ps (_mm_min_ps (_mm_max_ps (alpha, zero), one), scale);
            _mm_storeu_ps (px, _mm_add_ps (v, _mm_mul_ps (_mm_mul_ps (shown, coverage), target)));
        }
#else
        for (int y = a; y < b; ++y)
        {
            float* px = pixels + 4 * y;
            const float taken = px[3] * alphaAt (y);
            for (int k = 0; k < 4; ++k)
                px[k] += taken * colour[k];
        }
#endif
        if (a == block * blockRows && b == (block + 1) * blockRows)
            blockBound[block] *= 1.0f - std::min (alphaAt (a), alphaAt (b - 1));
    }
}
} // namespace

//==============================================================================
void ColumnComposer::begin (juce::Rectangle<int> areaToPaint, const std::vector<juce::Colour>& base)
{
    area = areaToPaint;
    baseColumns.assign ((size_t) area.getWidth() * 4, 0.0f);
    for (int c = 0; c < area.getWidth() && (size_t) c < base.size(); ++c)
    {
        const auto colour = base[(size_t) c];
        baseColumns[(size_t) c * 4 + 0] = colour.getRed();
        baseColumns[(size_t) c * 4 + 1] = colour.getGreen();
        baseColumns[(size_t) c * 4 + 2] = colour.getBlue();
    }
    knots.clear();
    regions.clear();
    shapes.clear();
    shapeOpen = false;
}

void ColumnComposer::beginShape (juce::Colour colour, float alpha)
{
    closeShape();
    Shape s {};
    s.firstRegion = (uint32_t) regions.size();
    s.colour[0] = colour.getRed();
    s.colour[1] = colour.getGreen();
    s.colour[2] = colour.getBlue();
    s.colour[3] = -1.0f;  // takes from what shows through
    s.alpha = alpha * colour.getFloatAlpha();
    s.firstColumn = INT_MAX;
    s.endColumn = INT_MIN;
    s.topRow = INT_MAX;
    s.bottomRow = INT_MIN;
    shapes.push_back (s);
    shapeOpen = true;
}

void ColumnComposer::closeShape()
{
    if (! shapeOpen)
        return;
    shapeOpen = false;
    auto& s = shapes.back();
    s.regionCount = (uint32_t) regions.size() - s.firstRegion;
    s.firstColumn = std::max (s.firstColumn, 0);
    s.endColumn = std::min (s.endColumn, area.getWidth());
    if (s.regionCount == 0 || s.firstColumn >= s.endColumn || s.alpha <= 0.0f)
    {
        regions.resize (s.firstRegion);
        shapes.pop_back();
    }
}

void ColumnComposer::addRegion (const float* x, const float* top, const float* bottom, int count, bool subtract)
{
    if (! shapeOpen || count < 2 || ! (x[count - 1] > x[0]))
        return;
    const auto left = (float) area.getX(), up = (float) area.getY();
    Region r { (uint32_t) knots.size(), (uint32_t) count, subtract ? -1.0f : 1.0f };
    for (int i = 0; i < count; ++i)
        knots.push_back ({ x[i] - left, top[i] - up, bottom[i] - up });
    regions.push_back (r);

    auto& s = shapes.back();
    s.firstColumn = std::min (s.firstColumn, (int) std::floor (x[0] - left));
    s.endColumn = std::max (s.endColumn, (int) std::ceil (x[count - 1] - left));
    for (int i = 0; i < count; ++i)
    {
        s.topRow = std::min (s.topRow, (int) std::floor (top[i] - up));
        s.bottomRow = std::max (s.bottomRow, (int) std::ceil (bottom[i] - up));
    }
}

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
    corner = std::min ({ corner, r.getWidth() * 0.5f, r.getHeight() * 0.5f });
    if (corner < 0.01f)
    {
        addRectangle (r, subtract);
        return;
    }

    // Each corner a quarter circle of four chords.
    constexpr int steps = 4;
    float x[2 * (steps + 1)], top[2 * (steps + 1)], bottom[2 * (steps + 1)];
    for (int j = 0; j <= steps; ++j)
    {
        const float angle = juce::MathConstants<float>::halfPi * (float) j / (float) steps;
        const float in = corner * (1.0f - std::cos (angle)), rise = corner * std::sin (angle);
        x[j] = r.getX() + in;
        x[2 * steps + 1 - j] = r.getRight() - in;
        top[j] = top[2 * steps + 1 - j] = r.getY() + corner - rise;
        bottom[j] = bottom[2 * steps + 1 - j] = r.getBottom() - corner + rise;
    }
    addRegion (x, top, bottom, 2 * (steps + 1), subtract);
}

void ColumnComposer::addRoundedOutline (juce::Rectangle<float> r, float corner, float thickness)
{
    corner = std::max (0.0f, std::min ({ corner, r.getWidth() * 0.5f, r.getHeight() * 0.5f }));
    const float half = thickness * 0.5f;
    addRoundedRectangle (r.expanded (half), corner + half);
    const auto hole = r.reduced (half);
    if (hole.getWidth() > 0.0f && hole.getHeight() > 0.0f)
        addRoundedRectangle (hole, std::max (0.0f, corner - half), true);
}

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
void ColumnComposer::finish (juce::Image& image)
{
    closeShape();
    const int width = area.getWidth(), height = area.getHeight();
    if (width <= 0 || height <= 0)
        return;

    // Each column's shapes in the order they were added.
    columnStarts.assign ((size_t) width + 1, 0);
    for (const auto& s : shapes)
        for (int c = s.firstColumn; c < s.endColumn; ++c)
            ++columnStarts[(size_t) c + 1];
    for (int c = 0; c < width; ++c)
        columnStarts[(size_t) c + 1] += columnStarts[(size_t) c];
    columnShapes.resize (columnStarts[(size_t) width]);
    columnFill.assign (columnStarts.begin(), columnStarts.end() - 1);
    for (uint32_t i = 0; i < (uint32_t) shapes.size(); ++i)
        for (int c = shapes[i].firstColumn; c < shapes[i].endColumn; ++c)
            columnShapes[columnFill[(size_t) c]++] = i;

    column.resize ((size_t) height * 4);
    deltaP.assign ((size_t) height + 1, 0.0f);
    deltaQ.assign ((size_t) height + 1, 0.0f);
    marks.assign ((size_t) height / 64 + 1, 0);
    blockBounds.assign ((size_t) (height + blockRows - 1) / blockRows, 1.0f);
    firstMark = INT_MAX;
    lastMark = -1;
    const juce::Image::BitmapData out (image, 0, 0, width, height, juce::Image::BitmapData::writeOnly);
    for (int c = 0; c < width; ++c)
    {
        float* pixels = column.data();
        for (int y = 0; y < height; ++y)
        {
            pixels[4 * y] = pixels[4 * y + 1] = pixels[4 * y + 2] = 0.0f;
            pixels[4 * y + 3] = 1.0f;
        }
        std::fill (blockBounds.begin(), blockBounds.end(), 1.0f);

        composeColumn (c, pixels);

        const float* base = baseColumns.data() + (size_t) c * 4;
        auto* dest = out.getPixelPointer (c, 0);
        for (int y = 0; y < height; ++y, dest += out.lineStride)
        {
            const float* p = pixels + 4 * y;
            const auto channel = [] (float v) { return (juce::uint8) std::clamp ((int) (v + 0.5f), 0, 255); };
            reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (255, channel (p[0] + p[3] * base[0]),
                                                                channel (p[1] + p[3] * base[1]),
                                                                channel (p[2] + p[3] * base[2]));
        }
    }
}

void ColumnComposer::addChange (int from, int to, float p, float q)
{
    from = std::max (from, 0);
    to = std::min (to, area.getHeight());
    if (from >= to)
        return;
    deltaP[(size_t) from] += p;
    deltaQ[(size_t) from] += q;
    deltaP[(size_t) to] -= p;
    deltaQ[(size_t) to] -= q;
    marks[(size_t) from >> 6] |= uint64_t { 1 } << (from & 63);
    marks[(size_t) to >> 6] |= uint64_t { 1 } << (to & 63);
    firstMark = std::min (firstMark, from);
    lastMark = std::max (lastMark, to);
}

int ColumnComposer::addEdge (float f0, float f1, float weight)
{
    const float lo = std::min (f0, f1), hi = std::max (f0, f1);
    const int loRow = (int) std::floor (lo), hiRow = (int) std::ceil (hi);
    if (hi - lo >= 4.0f)
    {
        // Steep: the ramp carries on through its end rows, off by at most an eighth of the piece's
        // width there.
        addChange (loRow, hiRow, weight * (hi - 0.5f) / (hi - lo), -weight / (hi - lo));
        return loRow;
    }
    int linearFrom = hiRow, linearTo = hiRow;
    if (hi - lo >= 1.0e-3f)
    {
        linearFrom = (int) std::ceil (lo);
        linearTo = std::max (linearFrom, (int) std::floor (hi));
        addChange (linearFrom, linearTo, weight * (hi - 0.5f) / (hi - lo), -weight / (hi - lo));
    }
    for (int y = loRow; y < hiRow; ++y)
        if (y < linearFrom || y >= linearTo)
            addChange (y, y + 1, weight * areaAbove (f0, f1, 1.0f, (float) y), 0.0f);
    return loRow;
}

void ColumnComposer::composeColumn (int c, float* pixels)
{
    const auto left = (float) c, right = (float) (c + 1);

    // A shape's coverage down the column is a sum of edges. The bottom edge of a region adds every row
    // above it from the region's top down, the top edge takes away the rows above itself: full rows
    // where the edge lies wholly below them, a linear ramp across the rows it crosses, and an exact
    // area in the rows where a shallow edge begins and ends. So the coverage is constant or linear
    // between the rows where any of these change, and is blended a run at a time.
    // Front to back: the last shape added first.
    for (auto index = columnStarts[(size_t) c + 1]; index-- > columnStarts[(size_t) c];)
    {
        const auto& shape = shapes[columnShapes[index]];
        {
            const int top = std::max (0, shape.topRow), bottom = std::min (area.getHeight(), shape.bottomRow);
            bool shows = false;
            for (int block = top / blockRows; ! shows && block * blockRows < bottom; ++block)
                shows = blockBounds[(size_t) block] >= seeThrough;
            if (! shows)
                continue;
        }

        for (uint32_t r = 0; r < shape.regionCount; ++r)
        {
            const auto& region = regions[shape.firstRegion + r];
            const Knot* k = knots.data() + region.first;
            for (uint32_t i = 0; i + 1 < region.count; ++i)
            {
                const auto& a = k[i];
                const auto& b = k[i + 1];
                if (b.x <= left || a.x >= right || b.x <= a.x)
                    continue;
                const float xa = std::max (a.x, left), xb = std::min (b.x, right);
                const float span = b.x - a.x;
                const float fa = (xa - a.x) / span, fb = (xb - a.x) / span;
                const float dx = (xb - xa) * region.sign;
                const float t0 = a.top + (b.top - a.top) * fa, t1 = a.top + (b.top - a.top) * fb;
                const float b0 = a.bottom + (b.bottom - a.bottom) * fa, b1 = a.bottom + (b.bottom - a.bottom) * fb;
                const int topRow = addEdge (t0, t1, -dx);
                const int bottomRow = addEdge (b0, b1, dx);
                addChange (topRow, bottomRow, dx, 0.0f);  // the rows from the top edge's first down
            }
        }
        if (firstMark > lastMark)
            continue;

        // The marked rows in order; between two of them the coverage is p + q * row.
        float p = 0.0f, q = 0.0f;
        int previous = -1;
        for (int w = firstMark >> 6, lastWord = lastMark >> 6; w <= lastWord; ++w)
        {
            auto bits = marks[(size_t) w];
            marks[(size_t) w] = 0;
            while (bits != 0)
            {
                const int row = (w << 6) + __builtin_ctzll (bits);
                bits &= bits - 1;
                if (previous >= 0 && previous < row && (std::abs (q) >= 1.0e-6f || p * shape.alpha > 1.0e-4f))
                    blendRows (pixels, blockBounds.data(), previous, row, shape.colour, p, std::abs (q) < 1.0e-6f ? 0.0f : q,
                               shape.alpha);
                p += deltaP[(size_t) row];
                q += deltaQ[(size_t) row];
                deltaP[(size_t) row] = deltaQ[(size_t) row] = 0.0f;
                previous = row;
            }
        }
        firstMark = INT_MAX;
        lastMark = -1;
    }
}

} // namespace vl
