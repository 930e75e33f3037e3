/*
 * Generates and measures test signals. On one side are plain sines and a speech-like harmonic
 * tone; on the other are estimators of RMS level, dominant frequency, the amplitude at a known
 * frequency and the best-matching lag between two buffers. Each function stands alone and works on
 * whole float vectors or on raw pointers with ranges given by the caller.
 */
#include "TestSignals.h"

#include "QuickDistributions.h"

#include "session/PitchShifter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace vl::test
{

static constexpr double twoPi = 6.283185307179586476925286766559;

std::vector<float> makeSine (double hz, double rate, int64_t n, float amplitude)
{
    std::vector<float> out ((size_t) std::max<int64_t> (0, n));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * (float) std::sin (twoPi * hz * (double) i / rate);
    return out;
}

// Gives the same output for the same seed. The pitch glides between 90 and 220 Hz, the harmonics
// have 1/h amplitudes, and a half-wave syllable envelope gates them, with low Gaussian noise added
// on top.
std::vector<float> makeSpeechLike (double rate, int64_t n, uint32_t seed)
{
    std::vector<float> out ((size_t) std::max<int64_t> (0, n));
    std::mt19937 random (seed);
    QuickNormal<float> noise (0.0f, 1.0f);

    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        const double f0 = 155.0 + 65.0 * std::sin (twoPi * 0.37 * t);
        phase += twoPi * f0 / rate;

        // sin (h * phase) for each harmonic by the recurrence s(h) = 2 cos (phase) s(h - 1) - s(h - 2).
        const double first = std::sin (phase), twice = 2.0 * std::cos (phase);
        double voiced = 0.0, before = 0.0, current = first;
        // Harmonics stop at 24 or below 0.45 × rate, whichever comes first, to stay under Nyquist;
        // at 48000 Hz and 220 Hz all 24 fit.
        for (int h = 1; h <= 24 && h * f0 < rate * 0.45; ++h)
        {
            voiced += current / (double) h;
            const double next = twice * current - before;
            before = current;
            current = next;
        }

        const double swell = std::max (0.0, std::sin (twoPi * 2.3 * t));  // syllables with pauses
        out[i] = (float) (0.3 * swell * voiced) + 0.004f * noise (random);
    }
    return out;
}

// Hann-windows 32768 samples from start, treating samples outside the buffer as zero, and
// zero-pads them to four times that length for finer bins. A parabola through the log magnitudes
// of the strongest bin above DC and its two neighbours refines the peak. At 48000 Hz one bin is
// 48000 / 131072 ≈ 0.37 Hz.
double dominantFrequency (const std::vector<float>& samples, int64_t start, double rate)
{
    const size_t length = 32768, padded = 4 * length;
    std::vector<std::complex<double>> data (padded);
    for (size_t i = 0; i < length && start + (int64_t) i < (int64_t) samples.size(); ++i)
        if (start + (int64_t) i >= 0)
            data[i] = samples[(size_t) start + i] * (0.5 - 0.5 * std::cos (twoPi * (double) i / (double) length));

    fftRadix2 (data, makeFftTwiddles (padded), false);

    size_t best = 1;
    for (size_t k = 1; k < padded / 2; ++k)
        if (std::abs (data[k]) > std::abs (data[best]))
            best = k;

    const double a = std::log (std::abs (data[best - 1]) + 1e-30), b = std::log (std::abs (data[best]) + 1e-30),
                 c = std::log (std::abs (data[best + 1]) + 1e-30);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return ((double) best + offset) * rate / (double) padded;
}

// The range is clipped to the buffer, and an empty or all-zero range returns -200. The result is
// mean square in dB, so a full-scale sine gives about -3.
double rmsDb (const std::vector<float>& samples, int64_t start, int64_t end)
{
    start = std::max<int64_t> (start, 0);
    end = std::min<int64_t> (end, (int64_t) samples.size());
    double sum = 0.0;
    for (int64_t i = start; i < end; ++i)
        sum += (double) samples[(size_t) i] * samples[(size_t) i];
    if (end <= start || sum <= 0.0)
        return -200.0;
    return 10.0 * std::log10 (sum / (double) (end - start));
}

// Fits a·sin + b·cos at the given frequency over [from, to) by least squares, solving the 2×2
// normal equations. It returns the amplitude √(a² + b²), which does not depend on the signal's
// phase.
double amplitudeAt (const float* samples, double frequency, double rate, int64_t from, int64_t to)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;

    for (int64_t i = from; i < to; ++i)
    {
        const double w = twoPi * frequency * (double) i / rate;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += samples[i] * s;
        xc += samples[i] * c;
    }

    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    return std::sqrt (a * a + b * b);
}

// Tries each lag in [-range, range] by the raw dot product of a[i] and b[i + lag], so the caller
// must keep i + lag inside b. Because the comparison is strict, ties keep the most negative lag.
int bestLag (const float* a, const float* b, int64_t from, int64_t to, int range)
{
    int best = 0;
    double bestScore = -std::numeric_limits<double>::infinity();

    for (int lag = -range; lag <= range; ++lag)
    {
        double score = 0;

        for (int64_t i = from; i < to; ++i)
            score += (double) a[i] * (double) b[i + lag];

        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }

    return best;
}

} // namespace vl::test
