#pragma once

#include "Session.h"

#include <cstdint>
#include <vector>

namespace vl
{

/** Where every clip's line starts in the Timed view, by clip index (-1 = not placed), and the
    Timed view's length, tail included. */
struct TimedLayout
{
    std::vector<int64_t> starts;
    int64_t length = 0;

    bool isPlaced (int64_t index) const noexcept
    {
        return index >= 0 && index < (int64_t) starts.size() && starts[(size_t) index] >= 0;
    }
};

/** Track position t on the timeline: t + offset + llrint((t - driftCentre) * drift). */
int64_t applyTrackSync (const TrackSync& sync, int64_t t) noexcept;

/** applyTrackSync with entry `track` of syncs; t unchanged when there is no such entry. */
int64_t syncedPosition (const std::vector<TrackSync>& syncs, int64_t track, int64_t t) noexcept;

/** Orders clip indices by synced start, then by track. Use with a stable sort, so equal keys keep
    clip-index order. */
struct lessBySyncedStart
{
    const std::vector<Clip>& clips;
    const std::vector<TrackSync>& syncs;

    bool operator() (size_t i, size_t j) const noexcept;
};

/** A rule value in seconds as samples: llrint(max(seconds, 0) * sampleRate); NaN gives 0. */
int64_t ruleSamples (double seconds, double sampleRate) noexcept;

/** The timing-rules engine: lays every kept line out again by the rules. Pure; reads nothing but
    its arguments. */
TimedLayout computeTimedLayout (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                                const TimingRules& rules, double sampleRate);

} // namespace vl
