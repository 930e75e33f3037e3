#include "WarpMap.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
// a - b without overflow, whatever the positions.
double difference (int64_t a, int64_t b) noexcept
{
    return (double) ((__int128) a - (__int128) b);
}

// True when a lies less than `gap` beyond b (including anywhere before it).
bool lessThanBeyond (int64_t a, int64_t b, int64_t gap) noexcept
{
    return (__int128) a - (__int128) b < (__int128) gap;
}

enum class Axis
{
    destination,
    source
};

int64_t from (const WarpMarker& m, Axis axis) noexcept
{
    return axis == Axis::destination ? m.destination : m.source;
}

int64_t to (const WarpMarker& m, Axis axis) noexcept
{
    return axis == Axis::destination ? m.source : m.destination;
}

// Maps x along one axis of the list to the other: slope 1 outside the outer markers, linear between.
double mapThrough (const std::vector<WarpMarker>& markers, double x, Axis axis) noexcept
{
    if (markers.empty())
        return x;

    const auto& first = markers.front();
    const auto& last = markers.back();

    if (x <= (double) from (first, axis))
        return x + difference (to (first, axis), from (first, axis));

    if (x >= (double) from (last, axis))
        return x + difference (to (last, axis), from (last, axis));

    // First segment whose far end lies beyond x; x > first and x < last, so one exists and, for any
    // list, x lies at or beyond the segment's near end: its span is never zero.
    size_t i = 0;
    const size_t lastSegment = markers.size() - 2;

    while (i < lastSegment && ! (x < (double) from (markers[i + 1], axis)))
        ++i;

    const auto& a = markers[i];
    const auto& b = markers[i + 1];
    const double span = difference (from (b, axis), from (a, axis));

    if (span <= 0.0)
        return (double) to (a, axis);

    return (double) to (a, axis) + difference (to (b, axis), to (a, axis)) * (x - (double) from (a, axis)) / span;
}

bool lessByDestination (const WarpMarker& a, const WarpMarker& b) noexcept
{
    return a.destination < b.destination;
}

// Round to nearest, half away from zero, kept inside the int64 range.
int64_t roundToSample (double x) noexcept
{
    constexpr double limit = 9.0e18;

    if (! (x > -limit))
        return x != x ? 0 : (int64_t) -limit;

    if (x > limit)
        return (int64_t) limit;

    return (int64_t) std::llround (x);
}
} // namespace

double warpDestToSource (const std::vector<WarpMarker>& markers, double x) noexcept
{
    return mapThrough (markers, x, Axis::destination);
}

double warpSourceToDest (const std::vector<WarpMarker>& markers, double x) noexcept
{
    return mapThrough (markers, x, Axis::source);
}

void normaliseWarpMarkers (std::vector<WarpMarker>& markers)
{
    if (markers.empty())
        return;

    std::stable_sort (markers.begin(), markers.end(), lessByDestination);

    size_t kept = 1;

    for (size_t i = 1; i < markers.size(); ++i)
    {
        const auto& last = markers[kept - 1];
        const auto& m = markers[i];

        if (lessThanBeyond (m.destination, last.destination, warpMarkerSpacing)
            || lessThanBeyond (m.source, last.source, warpMarkerSpacing))
            continue;

        markers[kept++] = m;
    }

    markers.resize (kept);
}

int32_t addWarpMarker (std::vector<WarpMarker>& markers, int64_t source, int64_t audioStart, int64_t audioEnd)
{
    if (markers.empty())
    {
        markers.push_back ({ audioStart, audioStart });
        markers.push_back ({ audioEnd, audioEnd });
    }

    const int64_t destination = roundToSample (warpSourceToDest (markers, (double) source));

    for (size_t i = 0; i < markers.size(); ++i)
    {
        if (std::abs (difference (markers[i].destination, destination)) < (double) warpMarkerReach)
            return (int32_t) i;

        if (std::abs (difference (markers[i].source, source)) < (double) warpMarkerReach)
            return (int32_t) i;
    }

    markers.push_back ({ source, destination });
    std::stable_sort (markers.begin(), markers.end(), lessByDestination);

    for (size_t i = 0; i < markers.size(); ++i)
        if (markers[i].source == source)
            return (int32_t) i;

    return -1;
}

int limitWarpMarkers (std::vector<WarpMarker>& markers)
{
    const size_t before = markers.size();
    normaliseWarpMarkers (markers);

    size_t kept = std::min<size_t> (markers.size(), 1);

    for (size_t i = 1; i < markers.size(); ++i)
    {
        const auto& last = markers[kept - 1];
        const auto& m = markers[i];
        const double destinationSpan = difference (m.destination, last.destination);
        const double sourceSpan = difference (m.source, last.source);

        if (sourceSpan > destinationSpan * (double) warpMaxRatio || destinationSpan > sourceSpan * (double) warpMaxRatio)
            continue;

        markers[kept++] = m;
    }

    markers.resize (kept);
    return (int) (before - kept);
}

} // namespace vl
