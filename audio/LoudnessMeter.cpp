#include "LoudnessMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define VL_METER_SSE2 1
#else
 #define VL_METER_SSE2 0
#endif

namespace vl
{

static_assert (std::is_trivially_copyable_v<LoudnessMeter>, "the meter holds every buffer inline");

namespace
{
using std::numbers::pi;

/** Four single-precision lanes: SSE2 on x86-64, plain floats elsewhere. */
#if VL_METER_SSE2
struct Vec4
{
    __m128 v;
};

inline Vec4 zero4() noexcept { return { _mm_setzero_ps() }; }
inline Vec4 load4 (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
inline void store4 (float* p, Vec4 a) noexcept { _mm_storeu_ps (p, a.v); }
inline Vec4 operator+ (Vec4 a, Vec4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
inline Vec4 operator* (Vec4 a, Vec4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
inline Vec4 max4 (Vec4 a, Vec4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }

/** |a| in the lanes that are finite, 0 in those holding infinity or NaN. */
inline Vec4 finiteAbs4 (Vec4 a) noexcept
{
    const __m128 magnitude = _mm_and_ps (a.v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    return { _mm_and_ps (magnitude, _mm_cmplt_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::infinity()))) };
}
#else
struct Vec4
{
    float v[4];
};

inline Vec4 zero4() noexcept { return { { 0.0f, 0.0f, 0.0f, 0.0f } }; }
inline Vec4 load4 (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
inline void store4 (float* p, Vec4 a) noexcept { std::memcpy (p, a.v, sizeof (a.v)); }

template <typename Op>
inline Vec4 lanewise (Vec4 a, Vec4 b, Op op) noexcept
{
    for (int i = 0; i < 4; ++i)
        a.v[i] = op (a.v[i], b.v[i]);
    return a;
}

inline Vec4 operator+ (Vec4 a, Vec4 b) noexcept { return lanewise (a, b, [] (float x, float y) { return x + y; }); }
inline Vec4 operator* (Vec4 a, Vec4 b) noexcept { return lanewise (a, b, [] (float x, float y) { return x * y; }); }
inline Vec4 max4 (Vec4 a, Vec4 b) noexcept
{
    return lanewise (a, b, [] (float x, float y) { return std::max (x, y); });
}

inline Vec4 finiteAbs4 (Vec4 a) noexcept
{
    Vec4 r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = std::isfinite (a.v[i]) ? std::abs (a.v[i]) : 0.0f;
    return r;
}
#endif

inline float largestLane (Vec4 a) noexcept
{
    float lanes[4];
    store4 (lanes, a);
    return std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
}

/** The largest finite |x[i]| for i < n; 0 when there is none. */
float finitePeak (const float* x, int n) noexcept
{
    Vec4 peak = zero4();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        peak = max4 (peak, finiteAbs4 (load4 (x + i)));

    float result = largestLane (peak);
    for (; i < n; ++i)
        if (std::isfinite (x[i]))
            result = std::max (result, std::abs (x[i]));
    return result;
}

using TapTable = float[3][LoudnessMeter::truePeakTaps][4];

/** Eight consecutive outputs of the oversampling filter, output j's window being x[j .. j + 47]:
    per lane the largest finite magnitude over phases 0, 1 and 3, for outputs 0-3 in `low` and 4-7
    in `high`. Reads x[0 .. 54]. */
inline void oversampleEight (const float* x, const TapTable& taps, Vec4& low, Vec4& high) noexcept
{
    Vec4 a0 = zero4(), b0 = zero4(), a1 = zero4(), b1 = zero4(), a3 = zero4(), b3 = zero4();

    for (int i = 0; i < LoudnessMeter::truePeakTaps; ++i)
    {
        const Vec4 xa = load4 (x + i), xb = load4 (x + i + 4);
        const Vec4 t0 = load4 (taps[0][i]), t1 = load4 (taps[1][i]), t3 = load4 (taps[2][i]);
        a0 = a0 + t0 * xa;
        b0 = b0 + t0 * xb;
        a1 = a1 + t1 * xa;
        b1 = b1 + t1 * xb;
        a3 = a3 + t3 * xa;
        b3 = b3 + t3 * xb;
    }

    low = max4 (finiteAbs4 (a0), max4 (finiteAbs4 (a1), finiteAbs4 (a3)));
    high = max4 (finiteAbs4 (b0), max4 (finiteAbs4 (b1), finiteAbs4 (b3)));
}

/** The largest oversampled magnitude of outputs [0, count), output j's window being x[j .. j + 47].
    Reads x up to index count rounded up to a multiple of 8, plus 47. */
float oversampledPeak (const float* x, int count, const TapTable& taps) noexcept
{
    Vec4 peak = zero4(), low, high;
    const int whole = count / 8 * 8;
    for (int j = 0; j < whole; j += 8)
    {
        oversampleEight (x + j, taps, low, high);
        peak = max4 (peak, max4 (low, high));
    }

    float result = largestLane (peak);
    if (whole < count)
    {
        float lanes[8];
        oversampleEight (x + whole, taps, low, high);
        store4 (lanes, low);
        store4 (lanes + 4, high);
        for (int j = 0; j < count - whole; ++j)
            result = std::max (result, lanes[j]);
    }

    // Phase 2 of output j is the sample x[j + 23] itself.
    return std::max (result, finitePeak (x + 23, count));
}

/** L(E) for a mean energy: LUFS, -100 for (nearly) nothing. */
double loudnessOf (double energy) noexcept
{
    return energy > 1.0e-12 ? -0.691 + 10.0 * std::log10 (energy) : -100.0;
}

/** The histogram bin of a loudness, computed in single precision and clamped to 0..799. */
int binOf (float loudness) noexcept
{
    const float index = std::floor ((loudness + 70.0f) / 0.1f);
    if (! (index >= 0.0f))
        return 0;
    return index >= (float) (LoudnessMeter::numBins - 1) ? LoudnessMeter::numBins - 1 : (int) index;
}
} // namespace

LoudnessMeter::LoudnessMeter() noexcept = default;

bool LoudnessMeter::prepare (double newSampleRate) noexcept
{
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0 || newSampleRate > maxSampleRate)
        return false;

    sampleRate = newSampleRate;

    // Both stages come from their analog prototypes by the bilinear transform; beyond half the
    // rate the prewarped corner wraps round and the design turns unstable, so the stage is left out.
    stage1 = {};
    const double shelfWarp = 5284.078578647628 / sampleRate;  // pi x 1681.974450955533 Hz / rate
    if (shelfWarp < pi / 2.0)
    {
        const double k = std::tan (shelfWarp);
        const double vh = std::pow (10.0, 0.19999219269866736);  // +3.999843853973347 dB
        const double vb = std::pow (vh, 0.4996667741545416);
        const double q = 0.7071752369554196;
        const double a0 = 1.0 + k / q + k * k;
        stage1.b0 = (vh + vb * k / q + k * k) / a0;
        stage1.b1 = 2.0 * (k * k - vh) / a0;
        stage1.b2 = (vh - vb * k / q + k * k) / a0;
        stage1.a1 = 2.0 * (k * k - 1.0) / a0;
        stage1.a2 = (1.0 - k / q + k * k) / a0;
    }

    stage2 = {};
    const double highPassWarp = 119.8061151453059 / sampleRate;  // pi x 38.13547087602444 Hz / rate
    if (highPassWarp < pi / 2.0)
    {
        const double k = std::tan (highPassWarp);
        const double q = 0.5003270373238773;
        const double d = 1.0 + k / q + k * k;
        stage2 = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / d, (1.0 - k / q + k * k) / d };
    }

    // Hann-windowed sinc; phase p interpolates the point 23.5 - 0.25 p samples after the oldest
    // sample of its window. Rows stay unnormalised.
    const int phases[3] = { 0, 1, 3 };
    double gain = 1.0;
    for (int row = 0; row < 3; ++row)
    {
        double sumOfMagnitudes = 0.0;
        for (int i = 0; i < truePeakTaps; ++i)
        {
            const double x = i - 23.5 + 0.25 * phases[row];
            const double sinc = std::abs (x) < 1.0e-9 ? 1.0 : std::sin (pi * x) / (pi * x);
            const double window = std::max (0.0, 0.5 + 0.5 * std::cos (pi * x / 24.5));
            const auto tap = (float) (sinc * window);
            std::fill (truePeakTapsX4[row][i], truePeakTapsX4[row][i] + 4, tap);
            sumOfMagnitudes += std::abs ((double) tap);
        }
        gain = std::max (gain, sumOfMagnitudes);
    }
    // The margin covers the rounding of 48 single-precision products and sums.
    truePeakGain = (float) (gain * 1.0001);

    blockSize = std::max (1, (int) std::lround (0.1 * sampleRate));
    reset();
    return true;
}

void LoudnessMeter::reset() noexcept
{
    channels = {};
    samplesInBlock = 0;
    blockCount = 0;
    blockEnergy = 0.0;
    std::fill (std::begin (blockRing), std::end (blockRing), 0.0);
    momentaryHistogram = {};
    shortTermHistogram = {};
    truePeak = 0.0;
    momentary = shortTerm = maxMomentary = maxShortTerm = -100.0f;
}

void LoudnessMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    for (int done = 0; done < numSamples;)
    {
        const int chunk = std::min (numSamples - done, truePeakChunk);
        checkTruePeak (left + done, right + done, chunk);

        for (int i = 0; i < chunk;)
        {
            const int part = std::min (chunk - i, blockSize - samplesInBlock);
            weighBlockPart (left + done + i, right + done + i, part);
            samplesInBlock += part;
            i += part;
            if (samplesInBlock >= blockSize)
                endBlock();
        }
        done += chunk;
    }
}

void LoudnessMeter::finish() noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // The 47 newest samples followed by silence; outputs 0..23 bring the newest sample to the
    // centre of the window, reaching half a sample past it.
    constexpr int tail = 24;
    for (auto& channel : channels)
    {
        float x[historyKept + tail + 8] {};
        std::memcpy (x, channel.history, sizeof (float) * historyKept);
        truePeak = std::max (truePeak, (double) oversampledPeak (x, tail, truePeakTapsX4));
    }
}

void LoudnessMeter::checkTruePeak (const float* left, const float* right, int numSamples) noexcept
{
    const float* inputs[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        float* history = channels[(size_t) c].history;
        std::memcpy (history + historyKept, inputs[c], sizeof (float) * (size_t) numSamples);

        // No output can exceed its window's largest sample times the filter's gain: skip the
        // filter where that bound stays at or below the peak found so far.
        if ((double) finitePeak (history, historyKept + numSamples) * truePeakGain > truePeak)
            truePeak = std::max (truePeak, (double) oversampledPeak (history, numSamples, truePeakTapsX4));

        std::memmove (history, history + numSamples, sizeof (float) * historyKept);
    }
}

void LoudnessMeter::weighBlockPart (const float* left, const float* right, int numSamples) noexcept
{
    const Biquad s = stage1;
    const double c1 = stage2.a1, c2 = stage2.a2;
    double* stateL = channels[0].state;
    double* stateR = channels[1].state;
    double l1 = stateL[0], l2 = stateL[1], l3 = stateL[2], l4 = stateL[3];
    double r1 = stateR[0], r2 = stateR[1], r3 = stateR[2], r4 = stateR[3];
    double energy = 0.0;

    // Both channels in one loop, so their recursions overlap; stage 2's numerator is 1, -2, 1.
    for (int i = 0; i < numSamples; ++i)
    {
        const double xl = left[i], xr = right[i];

        const double yl = s.b0 * xl + l1;
        l1 = s.b1 * xl - s.a1 * yl + l2;
        l2 = s.b2 * xl - s.a2 * yl;
        const double zl = yl + l3;
        l3 = -2.0 * yl - c1 * zl + l4;
        l4 = yl - c2 * zl;

        const double yr = s.b0 * xr + r1;
        r1 = s.b1 * xr - s.a1 * yr + r2;
        r2 = s.b2 * xr - s.a2 * yr;
        const double zr = yr + r3;
        r3 = -2.0 * yr - c1 * zr + r4;
        r4 = yr - c2 * zr;

        energy += zl * zl + zr * zr;
    }

    stateL[0] = l1, stateL[1] = l2, stateL[2] = l3, stateL[3] = l4;
    stateR[0] = r1, stateR[1] = r2, stateR[2] = r3, stateR[3] = r4;
    blockEnergy += energy;
}

void LoudnessMeter::endBlock() noexcept
{
    // A sample that was not finite poisons the filters for good: the block counts as silence
    // and the filters start again.
    if (! std::isfinite (blockEnergy))
    {
        blockEnergy = 0.0;
        for (auto& channel : channels)
            std::fill (std::begin (channel.state), std::end (channel.state), 0.0);
    }

    blockRing[blockCount % ringBlocks] = blockEnergy / blockSize;
    ++blockCount;
    blockEnergy = 0.0;
    samplesInBlock = 0;

    if (blockCount >= 4)
    {
        const double energy = meanOfLastBlocks (4);
        momentary = (float) loudnessOf (energy);
        maxMomentary = std::max (maxMomentary, momentary);
        if (momentary >= -70.0f)
        {
            auto& bin = momentaryHistogram[(size_t) binOf (momentary)];
            bin.energy += energy;
            ++bin.count;
        }
    }

    if (blockCount >= ringBlocks)
    {
        const double energy = meanOfLastBlocks (ringBlocks);
        shortTerm = (float) loudnessOf (energy);
        maxShortTerm = std::max (maxShortTerm, shortTerm);
        if (shortTerm >= -70.0f)
        {
            auto& bin = shortTermHistogram[(size_t) binOf (shortTerm)];
            bin.energy += energy;
            ++bin.count;
        }
    }
    else if (blockCount >= 4)
    {
        shortTerm = (float) loudnessOf (meanOfLastBlocks (blockCount));
    }
}

double LoudnessMeter::meanOfLastBlocks (int n) const noexcept
{
    const int available = std::min (n, blockCount);
    double sum = 0.0;
    for (int i = 1; i <= available; ++i)
        sum += blockRing[(blockCount - i) % ringBlocks];
    return sum / n;
}

LoudnessMeter::BinSum LoudnessMeter::sumOfBins (const std::array<Bin, numBins>& histogram, int fromBin) noexcept
{
    BinSum sum;
    for (int i = std::max (0, fromBin); i < numBins; ++i)
    {
        sum.energy += histogram[(size_t) i].energy;
        sum.count += histogram[(size_t) i].count;
    }
    return sum;
}

float LoudnessMeter::getIntegrated() const noexcept
{
    const auto all = sumOfBins (momentaryHistogram, 0);
    if (all.count == 0)
        return -100.0f;

    // The relative gate works on whole bins: the bin holding the gate counts entirely.
    const int gate = binOf ((float) (loudnessOf (all.energy / (double) all.count) - 10.0));
    const auto gated = sumOfBins (momentaryHistogram, gate);
    return gated.count == 0 ? -100.0f : (float) loudnessOf (gated.energy / (double) gated.count);
}

float LoudnessMeter::getLoudnessRange() const noexcept
{
    const auto all = sumOfBins (shortTermHistogram, 0);
    if (all.count == 0)
        return 0.0f;

    const int gate = binOf ((float) (loudnessOf (all.energy / (double) all.count) - 20.0));
    const auto gated = sumOfBins (shortTermHistogram, gate);
    if (gated.count == 0)
        return 0.0f;

    const float high = histogramPercentile (shortTermHistogram, gate, gated.count, 0.95);
    const float low = histogramPercentile (shortTermHistogram, gate, gated.count, 0.10);
    return std::max (0.0f, high - low);
}

float LoudnessMeter::histogramPercentile (const std::array<Bin, numBins>& histogram, int fromBin, int64_t total,
                                          double q) const noexcept
{
    const auto rank = std::max<int64_t> (1, (int64_t) std::ceil ((double) total * q));
    int64_t running = 0;
    int i = fromBin;
    for (; i < numBins - 1; ++i)
    {
        running += histogram[(size_t) i].count;
        if (running >= rank)
            break;
    }
    return (float) i * 0.1f - 70.0f + 0.05f;  // the bin's centre
}

float LoudnessMeter::getTruePeakDb() const noexcept
{
    return truePeak > 1.0e-10 ? (float) (20.0 * std::log10 (truePeak)) : -100.0f;
}

LoudnessReadings LoudnessMeter::getReadings() const noexcept
{
    return { momentary, shortTerm, getIntegrated(), getLoudnessRange(), getTruePeakDb() };
}

} // namespace vl
