#pragma once

#include "TurnTakingSync.h"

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
};

/** Fits how the reply gaps in both directions change over a long recording (at least 20 lines each
    and 20 minutes in common) with the track placed at offsetSeconds (a track time x lies at
    x + offsetSeconds on the reference's time). A track whose clock runs slow has a positive drift. */
DriftResult estimateDrift (const std::vector<SpeechSegment>& reference, const std::vector<SpeechSegment>& track,
                           double offsetSeconds);

} // namespace vl
