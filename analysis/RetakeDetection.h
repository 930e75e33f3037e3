#pragma once

#include "analysis/BandProfile.h"

#include "session/Progress.h"
#include "session/Session.h"

#include <cstdint>
#include <vector>

namespace vl
{

/** A suggested bad take. Indices are positions in the analysed lines, not clip ids. */
struct RetakeCandidate
{
    int32_t clip = -1;   // the suggested bad take
    int32_t better = -1; // the later take that replaces it; -1 for none (count-ins)
    float score = 0.0f;  // 0..1: similarity against the speaker's unrelated lines; 0.9 of it for lines in between
    int32_t first = -1;  // for a line listed because it lies between two takes: the earlier take; else -1

    bool operator== (const RetakeCandidate&) const = default;
};

/** A line described by 8 band groups per profile frame, each group's mean over the line removed, so
    that loudness and a fixed colouring do not count. */
struct LineFingerprint
{
    int32_t frames = 0;
    std::vector<float> coeffs; // 8 values per frame, frame after frame
};

/** The fingerprint of the line at track samples start .. end from the first 300 frames of its band
    profile (hop samples per frame). Band values more than 60 dB under the line's peak count as
    60 dB under it. Empty when the line holds no frame of the profile or hop is not positive. */
LineFingerprint lineFingerprint (const BandProfile& profile, int64_t start, int64_t end, int32_t hop);

/** The mean frame cost (mean absolute coefficient difference) along the cheapest warping path that
    starts at both lines' first frames and ends with both at least 70% (of the shorter line) in;
    only the first 250 frames of each count, within a band of a quarter of the longer. 1e9 when
    either has fewer than 20 frames, 1e30 when no path qualifies. */
float fingerprintDistance (const LineFingerprint& a, const LineFingerprint& b);

/** Finds lines said again by the same speaker: a line, a later line at most three lines and
    windowSeconds on that fingerprints clearly closer to it than the speaker's lines at least
    windowSeconds away do (similarity at least minScore), and the lines spoken between the two.
    `profiles` holds one band profile per track (null allowed: that track's lines are never takes);
    hop is the samples per profile frame. Lines shorter than minLineSeconds are never takes.
    One candidate per line, highest score first; equal scores keep the order in which they were found
    (track by track, each in time order, a take before the lines between it and its retake).
    `cancelled` is consulted every 64 fingerprints and before each line is compared (on `threads` > 1,
    the lines are compared on a pool and it is consulted about every 40 ms on the calling thread);
    after a cancel nothing is returned. The result does not depend on `threads`. */
std::vector<RetakeCandidate> findRetakes (const std::vector<Clip>& lines,
                                          const std::vector<const BandProfile*>& profiles, int32_t hop, double rate,
                                          double windowSeconds, float minScore, double minLineSeconds,
                                          const CancelCheck& cancelled = {}, int threads = 1);

/** True when, on the timeline, other speakers' lines fill more than limitSeconds of the gap between
    the earlier take's end and the better take's start: then the saying again was part of the
    conversation and the candidate is dropped. A track missing from trackOffsets has offset 0.
    False for a candidate without a better take; true for one that names a line not in `lines`. */
bool othersTalkBetween (const RetakeCandidate& candidate, const std::vector<Clip>& lines,
                        const std::vector<int64_t>& trackOffsets, double limitSeconds, double rate);

} // namespace vl
