#pragma once

#include "LoudnessReadings.h"

#include <array>
#include <cstdint>

namespace vl
{

/** Loudness of a two-channel signal as ITU-R BS.1770 defines it and EBU R128 uses it: K-weighting,
    momentary loudness (400 ms), short-term loudness (3 s), integrated loudness gated at -70 LUFS
    and -10 LU, loudness range after EBU Tech 3342 (gated at -20 LU, 10th to 95th percentile) and
    the true peak by four-times oversampling.

    A plain value with every buffer inline: it never touches the heap, holds no locks and has no
    virtual functions, so the audio thread may own one. The windows advance in 100 ms blocks; the
    gated values come from histograms of 0.1 LU bins, so nothing grows with the measurement's length.

    Threads: any, one at a time. Every call is free of allocation and system calls.

    A whole signal is measured by prepare, process for every block, then finish (which checks the
    last samples for the true peak), and then the getters.
*/
class LoudnessMeter
{
public:
    /** Windows of one 0.1 LU loudness step: bin i holds windows whose loudness L has
        floor ((L + 70) / 0.1) = i; from +9.9 LUFS up everything lands in the last bin. */
    struct Bin
    {
        double energy = 0.0;  // sum of the windows' mean energies
        int32_t count = 0;
    };

    static constexpr int numBins = 800;
    static constexpr int ringBlocks = 30;       // 100 ms blocks in a short-term window
    static constexpr int truePeakTaps = 48;     // per phase of the oversampling filter
    static constexpr int truePeakChunk = 256;   // samples the true peak takes at once
    static constexpr double maxSampleRate = 1.0e7;

    /** Ready for 48 kHz in shape only: the filters pass everything and there are no true-peak taps;
        call prepare before measuring. */
    LoudnessMeter() noexcept;

    /** Designs the K-weighting and the oversampling filter for the rate and starts a new
        measurement (reset). A rate that is not finite, not above 0 or above maxSampleRate is
        refused: false, and the meter stays as it was. A filter stage whose corner lies at or above
        half the rate cannot be represented and passes the signal unchanged.
        Cost: about 200 sines and cosines and the reset; the audio thread may call it. */
    bool prepare (double newSampleRate) noexcept;

    /** Starts a new measurement at the same rate: clears the filters, the blocks, the histograms,
        the true peak and the four momentary and short-term values. Cost: clearing about 30 KB. */
    void reset() noexcept;

    /** Measures numSamples more samples of each channel; the pointers may be equal. Null pointers
        or a count below 1 do nothing. Per sample: two biquads per channel in double precision and
        the oversampling filter (3 x 48 single-precision multiply-adds per channel), which is skipped
        for any 256 samples that cannot raise the true peak; per 100 ms block a sum of 30 values.
        A block holding a sample that is not finite counts as silence and restarts the filters; the
        true peak ignores such samples. */
    void process (const float* left, const float* right, int numSamples) noexcept;

    /** Checks the samples still inside the oversampling filter, whose output lags its input by 24
        samples, as if the signal ended here: what follows counts as silence, as what went before
        the first sample does, so a signal cut off at full level shows the overshoot a player gives
        it there. Call it once after the last block of a whole signal; a live meter never needs it.
        It changes nothing but the true peak, so a later process carries on the same signal.
        Cost: 24 oversampled points per channel. */
    void finish() noexcept;

    /** The loudness of the latest 400 ms window, LUFS; -100 before 400 ms have been measured. */
    float getMomentary() const noexcept { return momentary; }

    /** The loudness of the latest 3 s window, LUFS; between 400 ms and 3 s the loudness of
        everything so far; -100 before 400 ms. */
    float getShortTerm() const noexcept { return shortTerm; }

    /** The highest momentary loudness since the reset, LUFS; -100 until measured. */
    float getMaxMomentary() const noexcept { return maxMomentary; }

    /** The highest loudness of a full 3 s window since the reset, LUFS; -100 until measured. */
    float getMaxShortTerm() const noexcept { return maxShortTerm; }

    /** Integrated loudness in LUFS, -100 when no window passed the gates. One pass over 800 bins. */
    float getIntegrated() const noexcept;

    /** Loudness range in LU, 0 when there is none. One pass over 800 bins. */
    float getLoudnessRange() const noexcept;

    /** The largest absolute oversampled value since the reset, linear full scale. */
    double getTruePeak() const noexcept { return truePeak; }

    /** The true peak in dBTP; -100 when it is not above 1e-10. */
    float getTruePeakDb() const noexcept;

    /** Momentary, short-term, integrated, range and true peak in dBTP. */
    LoudnessReadings getReadings() const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    /** Samples per 100 ms block: the rate / 10 rounded, at least 1. */
    int getBlockSize() const noexcept { return blockSize; }

private:
    /** One biquad, a0 normalised to 1. */
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    static constexpr int historyKept = truePeakTaps - 1;

    struct Channel
    {
        double state[4] {};  // transposed direct form II: stage 1 s1, s2, then stage 2 s1, s2
        // The raw samples the oversampling filter reads: the 47 newest from earlier calls, then
        // room for one chunk of new ones. Output j's window is history[j .. j + 47].
        float history[historyKept + truePeakChunk] {};
    };

    double sampleRate = 48000.0;
    Biquad stage1;  // K-weighting shelf
    Biquad stage2;  // K-weighting high-pass; b0, b1, b2 are always 1, -2, 1
    // Oversampling phases 0, 1 and 3, each tap repeated in four lanes for the vector loop.
    // Phase 2 falls on a sample and is the sample itself.
    float truePeakTapsX4[3][truePeakTaps][4] {};
    float truePeakGain = 1.0f;  // no phase's output exceeds this times its window's largest sample
    std::array<Channel, 2> channels {};
    int blockSize = 4800;
    int samplesInBlock = 0;
    int blockCount = 0;
    double blockEnergy = 0.0;  // sum over the block of both channels' squared K-weighted samples
    double blockRing[ringBlocks] {};  // mean energy of block n at n mod 30
    std::array<Bin, numBins> momentaryHistogram {};
    std::array<Bin, numBins> shortTermHistogram {};
    double truePeak = 0.0;
    float maxMomentary = -100.0f, maxShortTerm = -100.0f, momentary = -100.0f, shortTerm = -100.0f;

    void weighBlockPart (const float* left, const float* right, int numSamples) noexcept;
    void checkTruePeak (const float* left, const float* right, int numSamples) noexcept;
    void endBlock() noexcept;
    double meanOfLastBlocks (int n) const noexcept;
    float histogramPercentile (const std::array<Bin, numBins>& histogram, int fromBin, int64_t total,
                               double q) const noexcept;
    struct BinSum
    {
        double energy = 0.0;
        int64_t count = 0;
    };

    /** Energy and window count of bins fromBin and up. */
    static BinSum sumOfBins (const std::array<Bin, numBins>& histogram, int fromBin) noexcept;
};

} // namespace vl
