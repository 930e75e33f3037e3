/*
 * Builds a per-frame band-energy profile of a track: each frame is a Hann window of n samples
 * centred every framePeriod, whose power spectrum comes from a half-size complex FFT and is summed
 * into BandProfile::bandCount bands between precomputed edge bins and stored in dB. SplitFft holds
 * the bit-reversal and twiddle tables; RealPowerSpectrum wraps one and owns its work buffers, so
 * computeBandProfile can reuse a single instance for every frame. Alongside are a standalone FFT,
 * a percentile picker, a broadband level per frame and a correlation between two profiles at a
 * frame lag.
 */
#include "BandProfile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace vl
{

namespace
{
// Four floats in one register; GCC and Clang map these to SSE on x86-64 and NEON on ARM, with the
// same IEEE results as the scalar code.
typedef float V4 __attribute__ ((vector_size (16)));

inline V4 load4 (const float* p) noexcept
{
    V4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, V4 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

bool isPowerOfTwo (size_t n) noexcept
{
    // Clearing the lowest set bit leaves zero only for a single set bit, e.g. 8 & 7 == 0 but 12 &
    // 11 == 8.
    return n >= 1 && (n & (n - 1)) == 0;
}

/** Radix-2 decimation-in-time FFT over separate real and imaginary arrays, with its bit-reversal
    table and every stage's twiddles computed once. Transforming allocates nothing. */
class SplitFft
{
public:
    explicit SplitFft (int sizeToUse) : size (sizeToUse), bitReversed ((size_t) sizeToUse)
    {
        int bits = 0;
        // bits ends as the smallest count with 2^bits >= size. The tables assume size is a power
        // of two, which fftInPlace checks before building one.
        while ((1 << bits) < size)
            ++bits;

        for (int i = 0; i < size; ++i)
        {
            int r = 0;
            for (int b = 0; b < bits; ++b)
                r |= ((i >> b) & 1) << (bits - 1 - b);
            bitReversed[(size_t) i] = r;
        }

        // The stage that combines blocks of 2h takes its h twiddles from index h - 1.
        twiddleRe.assign ((size_t) std::max (1, size), 1.0f);
        twiddleIm.assign ((size_t) std::max (1, size), 0.0f);
        for (int h = 1; h < size; h *= 2)
        {
            for (int j = 0; j < h; ++j)
            {
                // Twiddle j of the stage with half-blocks of h is e^(-i pi j / h). The stages h =
                // 1, 2, 4, ... use indices 0, 1-2, 3-6, ..., which fill size - 1 slots.
                const double angle = -juce::MathConstants<double>::pi * (double) j / (double) h;
                twiddleRe[(size_t) (h - 1 + j)] = (float) std::cos (angle);
                twiddleIm[(size_t) (h - 1 + j)] = (float) std::sin (angle);
            }
        }
    }

    /** Transforms re/im (size elements each), which must already be in bit-reversed order. */
    void transformReordered (float* re, float* im) const noexcept
    {
        if (size >= 2)
        {
            // Stage with h = 1: every twiddle is 1, so each butterfly is a plain sum and
            // difference.
            for (int i = 0; i < size; i += 2)
            {
                const float ar = re[i], ai = im[i], br = re[i + 1], bi = im[i + 1];
                re[i] = ar + br;
                im[i] = ai + bi;
                re[i + 1] = ar - br;
                im[i + 1] = ai - bi;
            }
        }

        if (size >= 4)
        {
            // Twiddles 1 and -i.
            for (int i = 0; i < size; i += 4)
            {
                const float ar = re[i], ai = im[i], br = re[i + 2], bi = im[i + 2];
                re[i] = ar + br;
                im[i] = ai + bi;
                re[i + 2] = ar - br;
                im[i + 2] = ai - bi;

                // Multiplying the odd element by -i turns (re, im) into (im, -re), which is all
                // that d needs.
                const float cr = re[i + 1], ci = im[i + 1], dr = im[i + 3], di = -re[i + 3];
                re[i + 1] = cr + dr;
                im[i + 1] = ci + di;
                re[i + 3] = cr - dr;
                im[i + 3] = ci - di;
            }
        }

        // From h = 4 on, h is a multiple of 4, so every half-block splits exactly into 4-float
        // vectors.
        for (int h = 4; h < size; h *= 2)
        {
            const float* wr = twiddleRe.data() + (h - 1);
            const float* wi = twiddleIm.data() + (h - 1);

            for (int block = 0; block < size; block += 2 * h)
            {
                float* ar = re + block;
                float* ai = im + block;
                float* br = ar + h;
                float* bi = ai + h;

                for (int j = 0; j < h; j += 4)
                {
                    const V4 cr = load4 (wr + j), ci = load4 (wi + j);
                    const V4 xr = load4 (br + j), xi = load4 (bi + j);
                    // Complex product of the lower-half element and its twiddle, four butterflies
                    // at a time.
                    const V4 tr = xr * cr - xi * ci;
                    const V4 ti = xr * ci + xi * cr;
                    const V4 ur = load4 (ar + j), ui = load4 (ai + j);
                    store4 (ar + j, ur + tr);
                    store4 (ai + j, ui + ti);
                    store4 (br + j, ur - tr);
                    store4 (bi + j, ui - ti);
                }
            }
        }
    }

    const int size;
    std::vector<int> bitReversed;

private:
    std::vector<float> twiddleRe, twiddleIm;
};

/** Power spectrum of a real frame of n points, through a complex FFT of n / 2 points. */
class RealPowerSpectrum
{
public:
    explicit RealPowerSpectrum (int n)
        : fftSize (n), half (n / 2), fft (n / 2), re ((size_t) n / 2), im ((size_t) n / 2), rotRe ((size_t) n / 2 + 1),
          rotIm ((size_t) n / 2 + 1)
    {
        // rot[k] = e^(-2 pi i k / n) for k = 0 .. half; it rotates the odd-sample spectrum into
        // X(k).
        for (int k = 0; k <= half; ++k)
        {
            const double angle = -2.0 * juce::MathConstants<double>::pi * (double) k / (double) n;
            rotRe[(size_t) k] = (float) std::cos (angle);
            rotIm[(size_t) k] = (float) std::sin (angle);
        }
    }

    /** Transforms frame[0 .. n - 1] multiplied by window, and writes |X(k)|^2 for k = lo .. hi
        (0 <= lo <= hi <= n / 2) into power[k]. */
    void compute (const float* frame, const float* window, int lo, int hi, float* power) noexcept
    {
        const int* rev = fft.bitReversed.data();
        // Even samples go to the real part and odd samples to the imaginary part, written straight
        // into bit-reversed positions, so no separate reorder pass is needed.
        for (int i = 0; i < half; ++i)
        {
            const int r = rev[i];
            re[(size_t) r] = frame[2 * i] * window[2 * i];
            im[(size_t) r] = frame[2 * i + 1] * window[2 * i + 1];
        }

        fft.transformReordered (re.data(), im.data());

        // With z(i) = x(2i) + i x(2i + 1) and Z its transform: X(k) = E(k) + e^(-2 pi i k / n) O(k),
        // E(k) = (Z(k) + conj Z(half - k)) / 2 and O(k) = (Z(k) - conj Z(half - k)) / 2i.
        for (int k = lo; k <= hi; ++k)
        {
            // Z has period half, so Z(half) is read from index 0, and the mirror of k = 0 is also
            // index 0.
            const int a = k == half ? 0 : k;
            const int b = k == 0 ? 0 : half - k;
            const float zr = re[(size_t) a], zi = im[(size_t) a];
            const float yr = re[(size_t) b], yi = -im[(size_t) b];
            const float er = 0.5f * (zr + yr), ei = 0.5f * (zi + yi);
            // Dividing Z(k) - conj Z(half - k) by 2i gives real part (zi - yi) / 2 and imaginary
            // part -(zr - yr) / 2.
            const float orr = 0.5f * (zi - yi), oi = -0.5f * (zr - yr);
            const float cr = rotRe[(size_t) k], ci = rotIm[(size_t) k];
            const float xr = er + (cr * orr - ci * oi);
            const float xi = ei + (cr * oi + ci * orr);
            power[k] = xr * xr + xi * xi;
        }
    }

    const int fftSize, half;

private:
    SplitFft fft;
    std::vector<float> re, im, rotRe, rotIm;
};

int32_t profileFrameCount (int64_t totalSamples, double rate, double period) noexcept
{
    if (totalSamples <= 0)
        return 0;

    // Frames beyond this would overflow the band array's int32 indexing (some 248 hours at 10 ms).
    constexpr double maxFrames = (double) (std::numeric_limits<int32_t>::max() / BandProfile::bandCount);
    // A NaN or infinite quotient fails the frames > 0 test below, so it yields 0 frames. Example:
    // 48000 samples at 48000 Hz with a 0.01 s period give 100 frames.
    const double frames = std::floor ((double) totalSamples / rate / period);
    if (! (frames > 0.0))
        return 0;
    return (int32_t) std::min (frames, maxFrames);
}

/** Frames counted in a profile: its frameCount, unless its values hold fewer frames. */
int32_t storedFrames (const BandProfile& p) noexcept
{
    // Guards callers against a profile whose frameCount claims more frames than bandsDb holds, or
    // a negative count.
    return (int32_t) std::min<int64_t> (std::max (0, p.frameCount),
                                        (int64_t) (p.bandsDb.size() / BandProfile::bandCount));
}
} // namespace

int bandProfileFftSize (double rate) noexcept
{
    // Doubling the size above 60 kHz keeps the bin width close to 47 Hz: 48000 / 1024 and 96000 /
    // 2048 are both about 46.9 Hz.
    return rate > 60000.0 ? 2048 : 1024;
}

std::array<int, BandProfile::bandCount + 1> bandEdgeBins (double rate, int fftSize)
{
    std::array<int, BandProfile::bandCount + 1> edges{};
    const int half = std::max (1, fftSize / 2);

    for (int i = 0; i <= BandProfile::bandCount; ++i)
    {
        // Edges rise geometrically from 150 Hz by a factor of about 53.3 over 24 steps (150 to
        // 8000 Hz). At 48 kHz with 1024 points, 150 Hz falls at bin 3.2 and rounds to 3.
        const double f = 150.0 * std::pow (53.333333333333336, (double) i / 24.0);
        const double bin = rate > 0.0 ? std::nearbyint (f * (double) fftSize / rate) : 1.0;
        edges[(size_t) i] = (int) std::clamp (bin, 1.0, (double) half);
    }

    // Forcing strictly rising edges gives every band at least one bin. This can push upper edges
    // past half; computeBandProfile reads those bins as their mirrors n - bin.
    for (size_t i = 1; i < edges.size(); ++i)
        edges[i] = std::max (edges[i], edges[i - 1] + 1);

    return edges;
}

BandProfile computeBandProfile (const SampleReader& reader, int64_t totalSamples, double rate, double framePeriod,
                                const CancelCheck& cancel)
{
    BandProfile profile;
    profile.framePeriod = framePeriod;

    // A non-finite or non-positive rate or period gives an empty profile with frameCount 0.
    if (! (std::isfinite (rate) && rate > 0.0 && std::isfinite (framePeriod) && framePeriod > 0.0))
        return profile;

    profile.frameCount = profileFrameCount (totalSamples, rate, framePeriod);
    // Every value starts at -200 dB, so frames left unwritten by a cancel read as silence.
    profile.bandsDb.assign ((size_t) profile.frameCount * BandProfile::bandCount, -200.0f);
    if (profile.frameCount == 0)
        return profile;

    // Quiet passages could otherwise produce denormal floats, which slow the FFT arithmetic a
    // great deal.
    juce::ScopedNoDenormals noDenormals;

    const int n = bandProfileFftSize (rate);
    const int half = n / 2;

    std::vector<float> window ((size_t) n);
    double windowPower = 0.0;
    for (int i = 0; i < n; ++i)
    {
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));
        windowPower += (double) window[(size_t) i] * (double) window[(size_t) i];
    }
    // Divides by the frame length and the window's energy; the factor 2 accounts for the mirrored
    // negative-frequency half of a real signal's spectrum.
    const double scale = 2.0 / ((double) n * windowPower);

    const auto edges = bandEdgeBins (rate, n);
    // Bins past n / 2 mirror those below it; the spectrum is needed up to the mirror of the top edge.
    int lowBin = half, highBin = 0;
    for (int k = edges.front(); k < edges.back(); ++k)
    {
        // Bins past half stand for their mirror n - k, so the range spans the bins actually read.
        const int m = k <= half ? k : n - k;
        lowBin = std::min (lowBin, m);
        highBin = std::max (highBin, m);
    }

    RealPowerSpectrum spectrum (n);
    std::vector<float> power ((size_t) half + 1, 0.0f);
    std::vector<float> edgeFrame ((size_t) n, 0.0f);

    // Samples B .. p - 1 of the track, read forward in chunks of 65536.
    constexpr int64_t chunk = 65536;
    std::vector<float> buffer;
    buffer.reserve ((size_t) (3 * chunk + 2 * n));
    int64_t bufferStart = 0, readPosition = 0;

    for (int32_t k = 0; k < profile.frameCount; ++k)
    {
        if (k % 1024 == 0 && cancel && cancel())
            return profile;

        // Example: frame 0 at 48 kHz with a 0.01 s period centres at sample 240, so first = 240 -
        // 512 = -272 and takes the zero-padded path below.
        const auto centre = (int64_t) std::nearbyint (((double) k + 0.5) * framePeriod * rate);
        const int64_t first = centre - half;

        // Reads ahead until the window's last sample, or the track's end, is in the buffer.
        // Without a reader the samples are zeros.
        while (readPosition < std::min (totalSamples, centre + half))
        {
            const auto count = (int32_t) std::min (totalSamples - readPosition, chunk);
            const size_t used = buffer.size();
            buffer.resize (used + (size_t) count);
            float* dest = buffer.data() + used;
            if (reader)
                reader (readPosition, count, &dest, 1);
            else
                std::fill (dest, dest + count, 0.0f);
            readPosition += count;
        }

        // Samples before the current window are dropped only once more than a chunk of them has
        // built up. This keeps the buffer bounded and makes each erase cover many frames.
        if (first - bufferStart > chunk)
        {
            buffer.erase (buffer.begin(), buffer.begin() + (std::ptrdiff_t) (first - bufferStart));
            bufferStart = first;
        }

        const float* frame = nullptr;
        const int64_t bufferEnd = bufferStart + (int64_t) buffer.size();
        if (first >= bufferStart && first + n <= bufferEnd)
        {
            frame = buffer.data() + (first - bufferStart);
        }
        else
        {
            // A window reaching before the track's start or past its end: the missing samples are 0.
            std::fill (edgeFrame.begin(), edgeFrame.end(), 0.0f);
            // Only samples that are both in the track and in the buffer are copied; the rest of
            // the frame stays 0.
            const int64_t from = std::max (first, std::max<int64_t> (0, bufferStart));
            const int64_t to = std::min (first + n, bufferEnd);
            for (int64_t s = from; s < to; ++s)
                edgeFrame[(size_t) (s - first)] = buffer[(size_t) (s - bufferStart)];
            frame = edgeFrame.data();
        }

        spectrum.compute (frame, window.data(), lowBin, highBin, power.data());

        float* bands = profile.bandsDb.data() + (size_t) k * BandProfile::bandCount;
        for (int b = 0; b < BandProfile::bandCount; ++b)
        {
            double sum = 0.0;
            for (int bin = edges[(size_t) b]; bin < edges[(size_t) b + 1]; ++bin)
                sum += (double) power[(size_t) (bin <= half ? bin : n - bin)];

            // A non-finite sample (a damaged file) spoils only its own frames, which read as never computed.
            bands[b] = std::isfinite (sum) ? (float) (10.0 * std::log10 (1e-20 + sum * scale)) : -200.0f;
        }
    }

    return profile;
}

void fftInPlace (std::vector<std::complex<float>>& data)
{
    // A size below 2, not a power of two, or too large for int leaves the data unchanged.
    // Otherwise the result is the forward, unscaled transform.
    if (data.size() < 2 || ! isPowerOfTwo (data.size()) || data.size() > (size_t) std::numeric_limits<int>::max())
        return;

    const SplitFft fft ((int) data.size());
    std::vector<float> re (data.size()), im (data.size());
    for (size_t i = 0; i < data.size(); ++i)
    {
        const auto r = (size_t) fft.bitReversed[i];
        re[r] = data[i].real();
        im[r] = data[i].imag();
    }

    fft.transformReordered (re.data(), im.data());

    for (size_t i = 0; i < data.size(); ++i)
        data[i] = { re[i], im[i] };
}

float percentileDb (std::vector<float> values, double q)
{
    // Takes values by copy, so the caller's order is kept; percentileInPlace reorders its
    // argument.
    return percentileInPlace (values, q);
}

float percentileInPlace (std::vector<float>& values, double q)
{
    if (values.empty())
        return -200.0f;

    const auto last = (int64_t) values.size() - 1;
    // There is no interpolation between values. Example: 5 values with q = 0.5 give position
    // floor(4 * 0.5) = 2, the third smallest; q above 1 yields the largest.
    const double position = std::floor ((double) last * q);
    // Limited to 0 .. n - 1; a NaN fraction takes the smallest value.
    const auto index = position >= (double) last ? (size_t) last : (position > 0.0 ? (size_t) position : 0);
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
    return values[index];
}

std::vector<float> broadbandLevels (const BandProfile& profile)
{
    const int32_t stored = storedFrames (profile);
    // Frames counted in frameCount but missing from bandsDb stay at -200 dB.
    std::vector<float> levels ((size_t) std::max (0, profile.frameCount), -200.0f);

    for (int32_t k = 0; k < stored; ++k)
    {
        const float* bands = profile.bandsDb.data() + (size_t) k * BandProfile::bandCount;
        // 10^(dB / 10) as an exponential: several times faster than pow over an hour of frames.
        constexpr double ln10Over10 = 0.23025850929940456840;
        double sum = 0.0;
        for (int b = 0; b < BandProfile::bandCount; ++b)
            sum += std::exp ((double) bands[b] * ln10Over10);
        levels[(size_t) k] = (float) (10.0 * std::log10 (sum + 1e-20));
    }
    return levels;
}

float bandCorrelation (const BandProfile& mine, const BandProfile& other, const std::vector<uint8_t>& active,
                       int32_t from, int32_t to, int32_t lag, int32_t step, int32_t groupSize)
{
    // Widened so that extreme arguments cannot overflow.
    const int64_t from64 = from, to64 = to, lag64 = lag;
    // -2 lies outside the range a correlation can take, so it marks ranges that are out of bounds
    // or invalid. Frame f of mine is paired with frame f - lag of other.
    if (from64 < 0 || from64 - lag64 < 0 || to64 - lag64 > storedFrames (other) || to64 > storedFrames (mine) ||
        to64 <= from64 || step < 1 || groupSize < 1 || groupSize > BandProfile::bandCount)
        return -2.0f;

    std::vector<int32_t> frames;
    frames.reserve ((size_t) ((to64 - from64) / step + 1));
    for (int64_t f = from64; f < to64; f += step)
    {
        const int64_t o = f - lag64;
        // active is indexed by other's frame. A negative o wraps to a huge size_t and fails the
        // size test.
        if ((size_t) o < active.size() && active[(size_t) o] != 0)
            frames.push_back ((int32_t) f);
    }

    const auto counted = (int64_t) frames.size();
    // At least an eighth of the span must be active. Example: from 0 to 800 with step 4 needs 25
    // counted frames, since 25 * 4 = 100.
    if (counted * step < (to64 - from64) / 8)
        return -2.0f;

    // Bands left over when bandCount is not a multiple of groupSize are ignored.
    const int groups = BandProfile::bandCount / groupSize;
    // Group sums of every counted frame, group after group.
    std::vector<float> x ((size_t) (groups * counted)), y ((size_t) (groups * counted));
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const float* a = mine.bandsDb.data() + (size_t) frames[i] * BandProfile::bandCount;
        const float* b = other.bandsDb.data() + (size_t) (frames[i] - lag64) * BandProfile::bandCount;
        for (int g = 0; g < groups; ++g)
        {
            float sx = 0.0f, sy = 0.0f;
            for (int j = g * groupSize; j < (g + 1) * groupSize; ++j)
            {
                // Clamping at -120 dB stops the -200 dB values of unset frames from dominating the
                // sums.
                sx += std::max (-120.0f, a[j]);
                sy += std::max (-120.0f, b[j]);
            }
            x[(size_t) g * (size_t) counted + i] = sx;
            y[(size_t) g * (size_t) counted + i] = sy;
        }
    }

    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int g = 0; g < groups && counted > 0; ++g)
    {
        const float* gx = x.data() + (size_t) g * (size_t) counted;
        const float* gy = y.data() + (size_t) g * (size_t) counted;
        // Each group's mean is removed on its own, so level differences between groups do not
        // count. The products are pooled across all groups into a single coefficient.
        double meanX = 0.0, meanY = 0.0;
        for (int64_t i = 0; i < counted; ++i)
        {
            meanX += gx[i];
            meanY += gy[i];
        }
        meanX /= (double) counted;
        meanY /= (double) counted;

        for (int64_t i = 0; i < counted; ++i)
        {
            const double dx = gx[i] - meanX, dy = gy[i] - meanY;
            sxy += dx * dy;
            sxx += dx * dx;
            syy += dy * dy;
        }
    }

    // The tiny constant avoids dividing by zero: inputs with no variation give 0 instead of NaN.
    return (float) (sxy / std::sqrt (sxx * syy + 1e-30));
}

} // namespace vl
