#pragma once

#include "session/Session.h"

#include <cstdint>
#include <vector>

namespace vl
{

/** Line detection settings in milliseconds; negative values count as 0. Every caller passes 60, 200,
    350, 80 and 150. */
struct LineOptions
{
    float minBurstMs = 60.0f;  // shorter runs of speech frames are dropped before merging
    float minLineMs = 200.0f;  // shorter lines are dropped after merging
    float mergeGapMs = 350.0f; // runs separated by a shorter pause become one line
    float preRollMs = 80.0f;   // audio kept before a line
    float postRollMs = 150.0f; // audio kept after a line
};

/** Cuts one track into lines from its per-frame levels (frame k covers samples k hop .. (k + 1) hop - 1):
    frames at or above `thresholdDb` are speech except in frames that a bleed range touches; short
    bursts are dropped, runs closer than the merge gap joined, short lines dropped. Each line's
    `start` and `end` lie on frame boundaries (limited to the track's `numSamples`); its audio range
    adds the pre- and post-roll, stopping at the midpoint to a neighbouring line and at the nearest
    bleed range. `bleed` is sorted by start (ranges may overlap). Clips come in time order, each
    taking `nextId` (which is then incremented) and `track`; everything else keeps its default. */
std::vector<Clip> detectLines (const std::vector<float>& levelsDb, int32_t hop, int64_t numSamples, double rate,
                               float thresholdDb, const LineOptions& options, const std::vector<SampleRange>& bleed,
                               int32_t track, int32_t& nextId);

} // namespace vl
