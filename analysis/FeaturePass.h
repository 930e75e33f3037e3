#pragma once

#include "analysis/BandProfile.h"

#include "session/Progress.h"
#include "session/Session.h"
#include "session/TrackAudio.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vl
{

/** One track's analysis. Frames are `hop` samples long: frame k covers samples k hop .. (k + 1) hop - 1. */
struct TrackAnalysis
{
    int32_t hop = 480;              // samples per frame
    std::vector<float> levelsDb;    // per frame, peak of the speech band in dB; -100 = silence
    BandProfile profile;            // 24-band spectrum per frame (may be one frame shorter than levelsDb)
    float thresholdDb = -45.0f;     // speech threshold
    std::vector<SampleRange> bleed; // where another speaker leaks in, sorted by start
    bool hasBleed = false;          // a leak from another track was found in this microphone
    float leakDb = 0.0f;            // that leak's median level against its source, dB
};

/** One second-order section in transposed direct form II; a0 is normalised to 1. A default section
    passes its input through. */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    /** The cookbook high-pass at `cutoff` Hz (kept within 1 Hz .. 0.45 rate), designed in double and
        stored as float. Leaves the state alone. */
    void setHighPass (double rate, double cutoff, double q) noexcept;
};

/** Samples per analysis frame at this rate: the nearest whole number to rate x 0.01 (ties to even),
    at least 1. */
int32_t analysisHop (double rate) noexcept;

/** The per-frame level extractor: a fourth-order Butterworth high-pass, then the peak of each frame
    of `hop` samples in dB (-100 below 1e-5). Feed it in blocks of any size; the results do not
    depend on the block size. */
struct TrackFeatures
{
    int32_t hop = 480;
    std::vector<float> speechPeakDb;    // one value per finished frame
    std::array<Biquad, 2> speechFilter; // in series
    float framePeak = 0.0f;             // largest |filtered sample| of the current frame so far
    int32_t frameCount = 0;             // samples in the current frame so far

    /** Sets the hop for `rate` and the high-pass at `highPassHz`, clears the state and the levels. */
    void prepare (double rate, float highPassHz);

    /** Reads `numSamples` samples of channels[0]. */
    void process (const float* const* channels, int32_t numSamples);

    /** Ends a partial last frame, which counts as a frame. */
    void finish();

private:
    void endFrame();
};

/** Writes samples start .. start + n - 1 of the track into each destination channel, 0 for positions
    before 0 or at or past the track's size. */
void readTrackSamples (const TrackAudio& audio, int64_t start, int32_t n, float* const* dest, int32_t numChannels);

/** Fills the analysis's hop, levelsDb and profile from the track's samples (read straight from its
    store, in blocks); the other fields are left as they are. `cancel` is consulted before every
    block of the level pass (the levels then end where it stopped and the profile is empty) and by
    the band profile (whose remaining frames stay -200): the caller checks its own cancelled state
    afterwards. */
void analyseTrack (const TrackAudio& audio, double rate, TrackAnalysis& analysis, const CancelCheck& cancel = {});

} // namespace vl
