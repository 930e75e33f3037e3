#include "PitchShifter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

bool isPowerOfTwo (size_t n) noexcept { return n != 0 && (n & (n - 1)) == 0; }

/** The transform itself on interleaved (re, im) doubles. The table holds exp(-2 pi i k / T) for the
    size T it was made for; a transform of n points reads every `stride`-th entry, stride = T / n. */
void fft (double* d, size_t n, const std::complex<double>* table, size_t stride, bool inverse) noexcept
{
    // Bit-reversal permutation.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;

        if (i < j)
        {
            std::swap (d[2 * i], d[2 * j]);
            std::swap (d[2 * i + 1], d[2 * j + 1]);
        }
    }

    const double sign = inverse ? -1.0 : 1.0;

    // The first two passes have twiddles 1 and -i (i when inverse): no multiplications.
    if (n >= 4)
    {
        for (size_t block = 0; block < n; block += 4)
        {
            double* q = d + 2 * block;
            const double r0 = q[0] + q[2], i0 = q[1] + q[3], r1 = q[0] - q[2], i1 = q[1] - q[3];
            const double r2 = q[4] + q[6], i2 = q[5] + q[7], r3 = q[4] - q[6], i3 = q[5] - q[7];
            // (r3, i3) times -i is (i3, -r3); times i it is (-i3, r3).
            const double tr = sign * i3, ti = -sign * r3;
            q[0] = r0 + r2;
            q[1] = i0 + i2;
            q[4] = r0 - r2;
            q[5] = i0 - i2;
            q[2] = r1 + tr;
            q[3] = i1 + ti;
            q[6] = r1 - tr;
            q[7] = i1 - ti;
        }
    }

    for (size_t len = n >= 4 ? 8 : 2; len <= n; len <<= 1)
    {
        const size_t half = len / 2;
        const size_t step = stride * (n / len);

        for (size_t block = 0; block < n; block += len)
        {
            double* a = d + 2 * block;
            double* b = a + 2 * half;

            for (size_t j = 0; j < half; ++j)
            {
                // Written out: std::complex multiplication goes through a NaN-checking library call.
                const double wr = table[j * step].real();
                const double wi = sign * table[j * step].imag();
                const double br = b[2 * j] * wr - b[2 * j + 1] * wi;
                const double bi = b[2 * j] * wi + b[2 * j + 1] * wr;
                const double ar = a[2 * j], ai = a[2 * j + 1];
                a[2 * j] = ar + br;
                a[2 * j + 1] = ai + bi;
                b[2 * j] = ar - br;
                b[2 * j + 1] = ai - bi;
            }
        }
    }
}

struct Complex
{
    double re = 0.0, im = 0.0;
};
} // namespace

std::vector<std::complex<double>> makeFftTwiddles (size_t n)
{
    std::vector<std::complex<double>> table (n / 2);
    for (size_t k = 0; k < table.size(); ++k)
    {
        const double angle = twoPi * (double) k / (double) n;
        table[k] = { std::cos (angle), -std::sin (angle) };
    }
    return table;
}

void fftRadix2 (std::vector<std::complex<double>>& data, const std::vector<std::complex<double>>& twiddles,
                bool inverse)
{
    const size_t n = data.size();
    if (! isPowerOfTwo (n) || twiddles.size() < n / 2)
        return;

    // std::complex<double> is laid out as two doubles, real part first.
    fft (reinterpret_cast<double*> (data.data()), n, twiddles.data(), 1, inverse);
}

std::vector<float> pitchShiftClip (const float* input, int64_t n, double sampleRate, double semitones)
{
    if (n <= 0)
        return {};

    std::vector<float> result ((size_t) n, 0.0f);
    if (input == nullptr)
        return result;

    std::copy (input, input + n, result.begin());

    // Rates beyond 1 MHz would ask for frames of megabytes; nothing decodes to them.
    if (! std::isfinite (semitones) || std::abs (semitones) < 0.0005 || ! (sampleRate >= 1.0 && sampleRate <= 1.0e6))
        return result;

    juce::ScopedNoDenormals noDenormals;

    const double ratio = std::pow (2.0, semitones / 12.0);

    size_t N = 256;
    while (0.0427 * sampleRate > (double) N)
        N *= 2;

    const size_t M = N / 2;  // bins 0..M; also the size of the half-length transform below
    const size_t hop = N / 8;
    const double binHz = sampleRate / (double) N;
    const double expected = twoPi * (double) hop / (double) N;
    const double hopPhasePerHz = twoPi * (double) hop / sampleRate;

    const auto twiddles = makeFftTwiddles (N);
    std::vector<double> window (N);
    for (size_t i = 0; i < N; ++i)
        window[i] = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) N);

    // A real frame of N samples goes through one complex transform of M points (even samples in the
    // real parts, odd in the imaginary), then is split into the N-point spectrum; the synthesis runs
    // the same way backwards. The results are those of the full N-point transforms.
    std::vector<double> z (2 * M);
    std::vector<Complex> spectrum (M + 1), previous (M + 1), synth (M + 1), previousSynth (M + 1);
    std::vector<double> power (M + 1);
    std::vector<size_t> peaks (M);

    // Overlap-add rings of N samples: a frame starting at padded position pos spans pos..pos+N-1, and
    // everything before pos is already final and written out.
    std::vector<double> acc (N, 0.0), wsum (N, 0.0);
    const size_t mask = N - 1;

    // The input is padded with N zeros on both sides: padded position p is input sample p - N.
    const int64_t paddedLength = n + 2 * (int64_t) N;

    for (int64_t pos = 0; pos + (int64_t) N <= paddedLength; pos += (int64_t) hop)
    {
        // Analysis.
        for (size_t j = 0; j < N; ++j)
        {
            const int64_t i = pos + (int64_t) j - (int64_t) N;
            z[j] = (i >= 0 && i < n) ? (double) input[i] * window[j] : 0.0;
        }
        fft (z.data(), M, twiddles.data(), 2, false);

        for (size_t k = 0; k <= M; ++k)
        {
            const size_t a = k == M ? 0 : k, b = k == 0 ? 0 : M - k;
            const double zr = z[2 * a], zi = z[2 * a + 1];
            const double cr = z[2 * b], ci = -z[2 * b + 1];
            const double er = 0.5 * (zr + cr), ei = 0.5 * (zi + ci);
            const double or_ = 0.5 * (zi - ci), oi = -0.5 * (zr - cr);  // (Z - conj) / 2i
            const double wr = k < M ? twiddles[k].real() : -1.0;
            const double wi = k < M ? twiddles[k].imag() : 0.0;
            spectrum[k] = { er + wr * or_ - wi * oi, ei + wr * oi + wi * or_ };
            power[k] = spectrum[k].re * spectrum[k].re + spectrum[k].im * spectrum[k].im;
        }

        // Peaks: strictly above the two bins on the left, at least the two on the right.
        // Written without branches: in noise about every third bin is a peak, unpredictably.
        size_t peakCount = 0;
        for (size_t k = 2; k + 2 <= M; ++k)
        {
            const double p = power[k];
            peaks[peakCount] = k;
            peakCount += (size_t) ((int) (p > power[k - 1]) & (int) (p >= power[k + 1]) & (int) (p > power[k - 2])
                                   & (int) (p >= power[k + 2]));
        }

        std::fill (synth.begin(), synth.end(), Complex {});

        size_t regionStart = 0;
        for (size_t u = 0; u < peakCount; ++u)
        {
            const size_t p = peaks[u];

            // The region ends at the lowest bin before the next peak (the first of equal lows).
            size_t regionEnd = M;
            if (u + 1 < peakCount)
            {
                regionEnd = p;
                for (size_t k = p + 1; k <= peaks[u + 1]; ++k)
                    if (power[k] < power[regionEnd])
                        regionEnd = k;
            }
            const size_t thisStart = regionStart;
            regionStart = regionEnd + 1;

            // The peak's true frequency from its phase advance over one hop: the angle of X conj (Xprev)
            // differs from the difference of the two phases by whole turns, which the wrap removes. A bin
            // that was exactly zero counts as phase 0.
            const Complex x = spectrum[p], y = previous[p];
            const double d = (y.re == 0.0 && y.im == 0.0)
                                 ? std::atan2 (x.im, x.re)
                                 : std::atan2 (x.im * y.re - x.re * y.im, x.re * y.re + x.im * y.im);
            double dev = d - (double) p * expected;
            dev -= twoPi * std::floor (dev / twoPi + 0.5);
            const double freq = ((double) p + dev * 8.0 / twoPi) * binHz;

            // The region moves by the whole number of bins nearest to the shift it needs. Rounding the
            // target bin instead could leave the frame's content up to a bin away from f while its phase
            // advances at f, and the overlapping frames then partly cancel (1.5 dB lost on a 1 kHz sine
            // an octave up); this way the rest is at most half a bin, under 1 dB.
            const double f = ratio * freq;
            const double target = (double) p + std::round ((f - freq) / binHz);
            if (! (target >= 0.0 && target <= (double) M))
                continue;  // moved out of the spectrum: dropped with its region (also catches NaN)

            const auto t = (size_t) target;

            // Every bin l of the region becomes mag[l] e^(i (ph0 + phase[l] - phase[p])) with ph0 the phase
            // bin t was synthesised with last frame advanced at f over one hop: that is bin l turned by
            // e^(i ph0) e^(-i phase[p]), both taken from the complex values rather than their angles.
            const double advance = hopPhasePerHz * f;
            Complex rot { std::cos (advance), std::sin (advance) };
            const Complex last = previousSynth[t];
            if (const double size = std::sqrt (last.re * last.re + last.im * last.im); size > 0.0)
                rot = { (rot.re * last.re - rot.im * last.im) / size, (rot.re * last.im + rot.im * last.re) / size };
            const double peakSize = std::sqrt (x.re * x.re + x.im * x.im);
            rot = { (rot.re * x.re + rot.im * x.im) / peakSize, (rot.im * x.re - rot.re * x.im) / peakSize };
            const double rr = rot.re, ri = rot.im;

            const int64_t shift = (int64_t) t - (int64_t) p;
            const auto lo = (size_t) std::max<int64_t> ((int64_t) thisStart, -shift);
            const auto hi = (size_t) std::min<int64_t> ((int64_t) regionEnd, (int64_t) M - shift);

            for (size_t l = lo; l <= hi && hi >= lo; ++l)
            {
                auto& out = synth[(size_t) ((int64_t) l + shift)];
                out.re += spectrum[l].re * rr - spectrum[l].im * ri;
                out.im += spectrum[l].re * ri + spectrum[l].im * rr;
            }
        }

        std::swap (previous, spectrum);
        std::swap (previousSynth, synth);
        const auto& s = previousSynth;  // this frame's synthesis spectrum

        // Synthesis: the Hermitian spectrum (bins 0 and M taken as real) packed for the half transform.
        for (size_t k = 0; k < M; ++k)
        {
            const double ar = s[k].re, ai = k == 0 ? 0.0 : s[k].im;
            const double br = s[M - k].re, bi = k == 0 ? 0.0 : -s[M - k].im;  // conj (S[M - k])
            const double dr = ar - br, di = ai - bi;
            const double wr = twiddles[k].real(), wi = -twiddles[k].imag();  // conj (W^k)
            const double tr = dr * wr - di * wi, ti = dr * wi + di * wr;
            z[2 * k] = (ar + br) - ti;  // (A + B) + i (A - B) conj (W^k)
            z[2 * k + 1] = (ai + bi) + tr;
        }
        fft (z.data(), M, twiddles.data(), 2, true);

        const double scale = 1.0 / (double) N;
        for (size_t j = 0; j < N; ++j)
        {
            const size_t slot = ((size_t) pos + j) & mask;
            acc[slot] += z[j] * scale * window[j];
            wsum[slot] += window[j] * window[j];
        }

        // Positions before the next frame's start are final.
        for (size_t j = 0; j < hop; ++j)
        {
            const int64_t i = pos + (int64_t) j - (int64_t) N;
            const size_t slot = ((size_t) pos + j) & mask;
            if (i >= 0 && i < n)
                result[(size_t) i] = wsum[slot] > 0.000001 ? (float) (acc[slot] / wsum[slot]) : 0.0f;
            acc[slot] = 0.0;
            wsum[slot] = 0.0;
        }
    }

    return result;
}

} // namespace vl
