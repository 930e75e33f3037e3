#pragma once

#include "TurnTakingSync.h"

#include <array>
#include <vector>

namespace vl
{

/** The clock drift of a track against the reference, from the turn-taking. */
struct DriftResult
{
    bool ok = false;            // the drift is accepted: clear and large enough to matter
    double drift = 0.0;         // seconds per second: track time x moves by (x - centre) x drift beyond its offset
    double centreSeconds = 0.0; // the common span's middle in the track's own time
    int replies = 0;            // reply events in the last fit
    double stderrPpm = 0.0;     // standard error of drift, in parts per million
    std::array<double, 2> halvesPpm{}; // the drift measured in each half of the common span alone, ppm
};

/** Fits how the reply gaps in both directions change over a long recording (at least 20 lines each
    and 20 minutes in common) with the track placed at offsetSeconds (a track time x lies at
    x + offsetSeconds on the reference's time). A track whose clock runs slow has a positive drift.
    Accepted only when the evidence is plain: the drift at least four standard errors from zero,
    three standard errors within 10 ppm, moving the track by 20 ms or more across the span, and
    each half of the span on its own pointing the same way and agreeing with the whole within 2.5
    of their combined standard errors. */
DriftResult estimateDrift (const std::vector<SpeechSegment>& reference, const std::vector<SpeechSegment>& track,
                           double offsetSeconds);

/** The track's offset measured at one moment, for instance from the leak's delay in one window: a
    track time `trackSeconds` lies at trackSeconds + offsetSeconds on the reference's time. Offsets
    of one `series` share a constant bias (a leak's acoustic delay has opposite signs in the two
    microphones), so each series gets its own intercept. */
struct OffsetMeasure
{
    double trackSeconds = 0.0;
    double offsetSeconds = 0.0;
    int series = 0;
};

/** The drift as a straight line through offsets measured across the recording: one slope shared by
    all series, each series its own intercept. `centreSeconds` is the middle of the measured span;
    `offsetAtCentre` (may be null) receives the line's offset there, the series' intercepts averaged.
    `replies` counts the measures. Accepted when the drift stands clear of three standard errors and
    moves the track by at least 2 ms across the span; at least 10 measures over 60 s are needed. */
DriftResult driftFromOffsets (const std::vector<OffsetMeasure>& measures, double* offsetAtCentre = nullptr);

} // namespace vl
