#pragma once

#include "Session.h"

#include <cstdint>
#include <vector>

namespace vl
{

/** Canonical warp lists keep each marker at least this many samples beyond the one before, on both
    axes. */
constexpr int64_t warpMarkerSpacing = 64;

/** addWarpMarker reuses a marker this close (in samples, on either axis) instead of adding one. */
constexpr int64_t warpMarkerReach = 128;

/** The steepest a warp segment may be: its destination span between a quarter and four times its
    source span. The editor's marker drag keeps to this; files are held to it on reading. */
constexpr int64_t warpMaxRatio = 4;

/** Where destination position x plays from in the recording. An empty list maps x to itself; beyond
    the outer markers the slope is 1 with the outer marker's shift; between markers linear. The list
    must be sorted by destination. Not rounded. Pure; any thread. */
double warpDestToSource (const std::vector<WarpMarker>& markers, double x) noexcept;

/** The inverse: where source position x plays. Needs rising sources (the canonical form). */
double warpSourceToDest (const std::vector<WarpMarker>& markers, double x) noexcept;

/** Sorts by destination (stable) and drops every marker less than warpMarkerSpacing beyond the last
    kept one on either axis, so both coordinates rise strictly. */
void normaliseWarpMarkers (std::vector<WarpMarker>& markers);

/** Adds a marker at recording position `source` where that sample plays now, so the map doesn't
    change. An empty list first gets the clip's end anchors (audioStart and audioEnd mapped to
    themselves). A marker within warpMarkerReach on either axis is reused instead. Returns the index of
    the new or reused marker in the list (sorted by destination), -1 if it can't be found again. */
int32_t addWarpMarker (std::vector<WarpMarker>& markers, int64_t source, int64_t audioStart, int64_t audioEnd);

/** Puts a list from outside (a file) into a shape every renderer can take: canonical, and with no
    segment steeper than warpMaxRatio either way, dropping the markers that would make one. A render
    of a destination range then reads at most warpMaxRatio times that range of the recording. Returns
    the number of markers dropped. */
int limitWarpMarkers (std::vector<WarpMarker>& markers);

} // namespace vl
