#pragma once

#include "session/Progress.h"

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

namespace vl
{

/** A track's spectrogram reduced to 24 log-spaced bands from 150 Hz to 8 kHz, one row per frame. */
struct BandProfile
{
    static constexpr int bandCount = 24;

    double framePeriod = 0.01; // seconds between frames
    int32_t frameCount = 0;
    std::vector<float> bandsDb; // frameCount x 24, frame after frame; -200 = never computed

    /** Band b of frame k, in dB. No range check. */
    float at (int32_t frame, int band) const noexcept { return bandsDb[(size_t) frame * bandCount + (size_t) band]; }
};

/** Writes n samples starting at `start` into each of the `numChannels` destination channels, with 0
    for positions outside the track. */
using SampleReader = std::function<void (int64_t start, int32_t n, float* const* dest, int32_t numChannels)>;

/** FFT size the band profile uses at this rate: 2048 above 60 kHz, else 1024. */
int bandProfileFftSize (double rate) noexcept;

/** The 25 band edges as FFT bins at this rate and FFT size: band b sums bins edge[b] .. edge[b + 1] - 1.
    Every band holds at least one bin; edges above n / 2 stand for the spectrum's mirror image. */
std::array<int, BandProfile::bandCount + 1> bandEdgeBins (double rate, int fftSize);

/** Builds the band profile of a track of `totalSamples` samples read forward through `reader`, one
    frame every `framePeriod` seconds (floor (total / rate / period) frames). A frame centred on
    sample c is a periodic-Hann-windowed FFT over c - n/2 .. c + n/2 - 1; samples outside the track
    count as 0. Band values are 10 log10 of the band's power, scaled so that a full-scale sine reads
    about -3 dB. `cancel` is consulted every 1024 frames; after a cancel the remaining frames stay
    -200. Invalid rates or periods give an empty profile. */
BandProfile computeBandProfile (const SampleReader& reader, int64_t totalSamples, double rate, double framePeriod,
                                const CancelCheck& cancel);

/** Forward DFT in place, X(k) = sum x(n) e^(-2 pi i nk / N), unscaled. The size must be a power of
    two (other sizes, and sizes below 2, are left unchanged). */
void fftInPlace (std::vector<std::complex<float>>& data);

/** The value at index floor ((n - 1) q), limited to 0 .. n - 1, of the values in ascending order;
    -200 for no values. */
float percentileDb (std::vector<float> values, double q);

/** percentileDb without copying the values: leaves them reordered. */
float percentileInPlace (std::vector<float>& values, double q);

/** Per frame, the total power of the 24 bands in dB: 10 log10 (sum 10^(band / 10) + 1e-20). */
std::vector<float> broadbandLevels (const BandProfile& profile);

/** Correlation between `mine` at frame f and `other` at frame f - lag over f = from, from + step, ...
    below `to`, counting only frames where active[f - lag] is non-zero. Bands are summed in groups of
    `groupSize` (each band floored at -120 dB), each group centred on its own means, and the sums
    pooled over the groups. Returns -1 .. 1, or -2 when the range is invalid or fewer than
    (to - from) / 8 / step frames are active. Frames missing from `active` count as inactive. */
float bandCorrelation (const BandProfile& mine, const BandProfile& other, const std::vector<uint8_t>& active,
                       int32_t from, int32_t to, int32_t lag, int32_t step, int32_t groupSize);

} // namespace vl
