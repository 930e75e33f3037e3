#pragma once

#include <cstdint>
#include <vector>

namespace vl::test
{

/** A sine of `hz` at peak `amplitude`, n samples at `rate`. */
std::vector<float> makeSine (double hz, double rate, int64_t n, float amplitude = 0.5f);

/** Something like a voice: a gliding 90..220 Hz harmonic series with syllable-rate swells and a
    little breath noise, peaking near -6 dBFS. Deterministic for a given seed. */
std::vector<float> makeSpeechLike (double rate, int64_t n, uint32_t seed = 1);

/** Frequency in Hz of the strongest component of samples[start .. start + 32768), to within a
    fraction of a hertz (Hann window, zero padding, parabolic peak). */
double dominantFrequency (const std::vector<float>& samples, int64_t start, double rate);

/** Amplitude of the component at `frequency` Hz over samples [from, to), by a least-squares fit of
    a sine and a cosine. */
double amplitudeAt (const float* samples, double frequency, double rate, int64_t from, int64_t to);

/** RMS level in dBFS of samples[start .. end); -200 for silence or an empty range. */
double rmsDb (const std::vector<float>& samples, int64_t start, int64_t end);

/** The lag (in samples, within +/- range) at which b best matches a over [from, to). */
int bestLag (const float* a, const float* b, int64_t from, int64_t to, int range);

} // namespace vl::test
