#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace vl
{

/** The twiddle table of an n-point FFT: n / 2 entries, entry k = exp(-2 pi i k / n). */
std::vector<std::complex<double>> makeFftTwiddles (size_t n);

/** Unscaled in-place radix-2 FFT of data.size() points, a power of two; the caller divides by N after
    an inverse transform. `twiddles` is the table of makeFftTwiddles (N), conjugated here when
    `inverse` is set. Leaves data unchanged when its size is not a power of two or the table is short.
    Allocates nothing; any thread. */
void fftRadix2 (std::vector<std::complex<double>>& data, const std::vector<std::complex<double>>& twiddles,
                bool inverse);

/** Transposes n samples by `semitones` without changing their length or timing: a phase vocoder
    (frames of about 43 ms, eight to every sample) that moves each spectral peak with the bins around
    it and keeps their phase offsets to the peak.

    Returns exactly n samples (none for n <= 0). Below 0.0005 semitones, or for a rate or a pitch that
    is not a finite positive number, the input comes back bit for bit; a null input reads as silence.
    Allocates its own working memory (the result plus a few frames); keeps no state, so any number of
    threads may call it at once. Never call it on the audio thread. */
std::vector<float> pitchShiftClip (const float* input, int64_t n, double sampleRate, double semitones);

} // namespace vl
