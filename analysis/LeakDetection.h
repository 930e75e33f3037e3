#pragma once

#include "session/Progress.h"

#include <cstdint>
#include <vector>

namespace vl
{

struct BandProfile;

/** The leak's delay measured in one window. */
struct LeakLag
{
    double seconds = 0.0;      // the window's centre, in this track's time
    double delaySeconds = 0.0; // the delay there, to a fraction of a frame
};

/** Another speaker's voice found in this track's microphone. */
struct LeakResult
{
    bool found = false;        // a consistent leak was found
    int32_t windows = 0;       // 8 s windows in which the other speaker talks enough
    int32_t goodWindows = 0;   // windows whose precise correlation reached 0.6
    int32_t agreeingWindows = 0; // windows whose precise peak lay within 2 frames of the delay followed
    float delaySeconds = 0.0f; // median delay of the other's sound here against its own track; > 0 = later here
                               // (each window's delay taken to a fraction of a frame)
    float leakDb = 0.0f;       // median level of the leak against its source, dB (power over the voice's bands)
    float score = 0.0f;        // median precise correlation of the good windows

    // One value per frame of this track; left at these values unless found.
    std::vector<float> ownMarginDb;      // this track above predicted leak plus noise floor, dB (99)
    std::vector<float> leakAboveFloorDb; // predicted leak above this track's noise floor, dB (-99)
    std::vector<float> bandMarginDb;     // third largest of the 24 per-band margins, dB (99)

    std::vector<LeakLag> lags; // every good window's delay in time order, once three were good
};

/** Looks for the other track's voice in this track's microphone within +-maxLagSeconds, by
    correlating the two band profiles (which must share a frame period), and predicts the leak frame
    by frame. A lag of L frames pairs frame f here with frame f - L of the other track.

    The correlations read each band's level averaged over three frames and held up at the band's
    noise floor, so room noise, which the microphones do not share, weighs nothing. A leak is found
    when enough windows correlate well (a fifth of them reaching 0.6, their median 0.65), or, for a
    leak at the noise floor that no window shows clearly, when at least 8 windows and half of those
    that could be compared peak within 2 frames of the delay followed from window to window.

    The leak's level and band offsets are measured only in frames where the other microphone is at
    least 3 dB louder than this one, so that this speaker's own leak into the other microphone, or a
    third speaker heard in both, is not taken for the leak.

    Costs about 2 s an hour of recording on one core (at 10 ms frames and a 60 s lag). `cancelled`
    is consulted before every window, every few hundred lags inside the wide search and every 8192
    frames of the prediction, so a cancel returns within milliseconds, with nothing found. */
LeakResult detectLeak (const BandProfile& mine, const BandProfile& other, double maxLagSeconds,
                       const CancelCheck& cancelled);

/** detectLeak within +-nearLagSeconds first; when nothing is found there, the whole overlap of the
    two recordings: the lags that both tracks' band levels, correlated over their whole length at
    once, point to (at most three, each with 20 s of the recordings in common) are each searched as
    the near range is, and the first found by the agreement of most windows is returned. For
    recorders started minutes apart. Costs the near search plus, when that finds nothing, a few
    tenths of a second for an hour's pair on one core. */
LeakResult detectLeakAcrossOverlap (const BandProfile& mine, const BandProfile& other, double nearLagSeconds,
                                    const CancelCheck& cancelled);

/** What the leak search reads of one track besides its band profile, the same in every pair the
    track is in: prepared once a track, it spares each pair preparing both of its tracks again. */
struct LeakTrack
{
    std::vector<float> levelsDb; // broadband level per frame
    std::vector<float> searchDb; // the bands as the correlations read them, 24 per frame
};

/** The profile's values the leak search reads; costs about 0.2 s an hour of recording on one core. */
LeakTrack prepareLeakTrack (const BandProfile& profile);

/** detectLeakAcrossOverlap with each track's prepareLeakTrack made beforehand (of that very
    profile); a null one, or one whose size does not fit its profile, is prepared here. The result is
    the same either way. */
LeakResult detectLeakAcrossOverlap (const BandProfile& mine, const LeakTrack* mineTrack, const BandProfile& other,
                                    const LeakTrack* otherTrack, double nearLagSeconds, const CancelCheck& cancelled);

/** bandCorrelation (mine, other, active, from, to, lag, step, groupSize) for the lags firstLag,
    firstLag + lagStep, ... (lagCount of them), as the leak search computes them: what does not
    depend on the lag is prepared once, so a lag costs one pass over the active frames. The two
    forms the search uses (step 2 with groups of 3 bands and an even lag step; step 1 with single
    bands) take this road; others fall back to bandCorrelation lag by lag. */
std::vector<float> bandCorrelations (const BandProfile& mine, const BandProfile& other,
                                     const std::vector<uint8_t>& active, int32_t from, int32_t to, int32_t firstLag,
                                     int32_t lagStep, int32_t lagCount, int32_t step, int32_t groupSize);

} // namespace vl
