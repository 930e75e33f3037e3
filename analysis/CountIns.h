#pragma once

#include "session/Session.h"

#include <cstdint>
#include <vector>

namespace vl
{

/** What counts as a count-in: a run of short, evenly spaced lines near a track's start. */
struct CountInOptions
{
    double withinSeconds = 60.0;   // only lines starting before this time of their track
    double maxLineSeconds = 0.6;   // longest line of a count-in
    double minSpacing = 0.55;      // shortest start-to-start spacing, seconds
    double maxSpacing = 1.5;       // longest start-to-start spacing, seconds
    double maxSpacingRatio = 1.35; // largest spacing at most this times the smallest
    int32_t minLines = 3;          // fewest lines in a run
};

/** What makes a line only another speaker's bleed. */
struct BleedLineOptions
{
    float minLouderDb = 10.0f;    // median margin by which the other speaker must be louder, dB
    float minShare = 0.7f;        // share of the line's frames in which another speaker must be talking
    float minCorrelation = 0.85f; // least envelope correlation with the louder speaker
    int32_t maxLagFrames = 50;    // largest envelope lag tried, frames
};

/** The lines to suggest as a count-in: on each track, the first run of at least minLines short,
    evenly spaced lines starting within its first withinSeconds, with every earlier line of that track;
    then every line of any track that ends, on the timeline, no later than the latest such run.
    Track t's lines are those with track t for t < trackOffsets.size(); a line's timeline position is
    its track position plus its track's offset (samples). Empty when no run ends at or after the
    timeline's start. Lines of equal start keep their order. */
std::vector<int32_t> findCountIns (const std::vector<Clip>& lines, const std::vector<int64_t>& trackOffsets,
                                   double rate, const CountInOptions& options);

/** The lines that are only another speaker's bleed: while the line sounds, some other speaker is
    talking in at least minShare of its frames, is louder against that speaker's usual level by a
    median of minLouderDb or more than this track is against its own, and the line's level envelope
    follows the loudest such speaker's (correlation at least minCorrelation within maxLagFrames).
    `levels` points at each track's per-frame levels (null = none); hop is the samples per frame;
    hasBleed holds each track's leak flag (empty: every track may have bleed lines; a track past its
    end has none). Empty with fewer than two tracks, a hop that is not positive or too few offsets. */
std::vector<int32_t> findBleedLines (const std::vector<Clip>& lines,
                                     const std::vector<const std::vector<float>*>& levels, int32_t hop,
                                     const std::vector<int64_t>& trackOffsets, const BleedLineOptions& options,
                                     const std::vector<bool>& hasBleed);

/** The highest Pearson correlation of a[startA + i] with b[startB + lag + i], i = 0 .. count - 1, over
    lag = -maxLag .. maxLag, counting only pairs inside both vectors and only lags with at least
    3 count / 4 pairs and some variance on both sides. -1 when no lag counts, count < 8 or maxLag < 0. */
float maxEnvelopeCorrelation (const std::vector<float>& a, int64_t startA, const std::vector<float>& b, int64_t startB,
                              int32_t count, int32_t maxLag);

} // namespace vl
