#include "Resampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace vl
{

namespace
{
// Rates beyond this are nonsense from a broken header; treating them as unusable keeps every product
// below in range.
constexpr double maxRate = 1.0e12;

// The longest filter the design accepts (taps per side); longer ones come only from absurd ratios.
constexpr int64_t maxHalfLength = int64_t (1) << 24;

/** A rate rounded to whole hertz, ties to even; 0 when unusable. */
int64_t wholeHertz (double rate) noexcept
{
    if (! std::isfinite (rate) || rate < 0.5 || rate > maxRate)
        return 0;

    return (int64_t) std::nearbyint (rate);
}

struct Ratio
{
    bool active = false;
    int64_t source = 0, target = 0, up = 1, down = 1;
};

Ratio ratioOf (double sourceRate, double targetRate) noexcept
{
    Ratio r;
    r.source = wholeHertz (sourceRate);
    r.target = wholeHertz (targetRate);

    if (r.source < 1 || r.target < 1 || r.source == r.target)
        return r;

    const auto g = std::gcd (r.source, r.target);
    r.up = r.target / g;
    r.down = r.source / g;
    r.active = true;
    return r;
}

int64_t ceilRatio (int64_t n, int64_t up, int64_t down) noexcept
{
    if (n <= 0)
        return 0;

    const auto product = (unsigned __int128) n * (unsigned __int128) up;
    return (int64_t) ((product + (unsigned __int128) (down - 1)) / (unsigned __int128) down);
}

/** Zeroth-order modified Bessel function of the first kind, by its power series. */
double besselI0 (double y) noexcept
{
    double sum = 1.0, power = 1.0;

    for (int m = 1; m <= 49; ++m)
    {
        power *= (y * 0.5) / m;
        const double term = power * power;
        sum += term;

        if (term < 1.0e-12 * sum)
            break;
    }

    return sum;
}

/** Nearest row to the fractional position fraction / up, ties to even; may be `phases`, which
    means the next whole input sample. */
inline int32_t rowFor (int64_t fraction, int64_t up, int32_t phases) noexcept
{
    if (up == phases)
        return (int32_t) fraction;

    const auto scaled = (unsigned __int128) phases * (unsigned __int128) fraction;
    auto row = (int64_t) (scaled / (unsigned __int128) up);
    const auto twiceRest = 2 * (unsigned __int128) (scaled % (unsigned __int128) up);

    if (twiceRest > (unsigned __int128) up || (twiceRest == (unsigned __int128) up && (row & 1) != 0))
        ++row;

    return (int32_t) row;
}

// The inner products keep 32 partial sums: tap t goes to lane t mod 32, and the lanes are added in a
// fixed tree (j + 16, j + 8, j + 4, j + 2, j + 1), multiplies and adds kept apart (no fused
// multiply-add). The order is fixed by this source, not by the instruction set: the kernels below run
// with vectors of 4, 8 or 16 lanes (SSE, AVX2, AVX-512, picked at run time) and give the same bits,
// and so does every path through produce(). Several accumulators also hide the adder's latency.
typedef float V4 __attribute__ ((vector_size (16)));
typedef float V8 __attribute__ ((vector_size (32)));
typedef float V16 __attribute__ ((vector_size (64)));

constexpr int laneCount = 32;

template <typename V>
constexpr int accumulatorsOf = laneCount / (int) (sizeof (V) / sizeof (float));

#define VL_LOAD(V, name, pointer) \
    V name;                       \
    std::memcpy (&name, pointer, sizeof (V))

#define VL_FORCE_INLINE __attribute__ ((always_inline)) inline

VL_FORCE_INLINE float addTree (const V4& four) noexcept
{
    return (four[0] + four[2]) + (four[1] + four[3]);
}

VL_FORCE_INLINE float addTree (const V8& eight) noexcept
{
    const V4 four =
        __builtin_shufflevector (eight, eight, 0, 1, 2, 3) + __builtin_shufflevector (eight, eight, 4, 5, 6, 7);
    return addTree (four);
}

VL_FORCE_INLINE float addLanes (const V4 (&s)[8]) noexcept
{
    return addTree (((s[0] + s[4]) + (s[2] + s[6])) + ((s[1] + s[5]) + (s[3] + s[7])));
}

VL_FORCE_INLINE float addLanes (const V8 (&s)[4]) noexcept
{
    return addTree ((s[0] + s[2]) + (s[1] + s[3]));
}

VL_FORCE_INLINE float addLanes (const V16 (&s)[2]) noexcept
{
    const V16 sixteen = s[0] + s[1];
    const V8 eight = __builtin_shufflevector (sixteen, sixteen, 0, 1, 2, 3, 4, 5, 6, 7)
                     + __builtin_shufflevector (sixteen, sixteen, 8, 9, 10, 11, 12, 13, 14, 15);
    return addTree (eight);
}

/** Sum of a[k] * b[k] over a whole number of 32-tap groups (n a multiple of 32). */
template <typename V>
VL_FORCE_INLINE float dotProduct (const float* a, const float* b, int n) noexcept
{
    constexpr int count = accumulatorsOf<V>, width = laneCount / count;
    V s[count] {};

    for (int k = 0; k < n; k += laneCount)
    {
#pragma GCC unroll 8
        for (int j = 0; j < count; ++j)
        {
            VL_LOAD (V, x, a + k + j * width);
            VL_LOAD (V, y, b + k + j * width);
            s[j] += x * y;
        }
    }

    return addLanes (s);
}

/** Two inner products at once (rows a and c, windows b and d), each summed exactly as dotProduct
    sums it; each chain keeps the processor busy while the other waits on its adds. */
template <typename V, bool sameRow>
VL_FORCE_INLINE void dotProducts (const float* a, const float* b, const float* c, const float* d, int n,
                                  float& first, float& second) noexcept
{
    constexpr int count = accumulatorsOf<V>, width = laneCount / count;
    V s[count] {}, t[count] {};

    for (int k = 0; k < n; k += laneCount)
    {
#pragma GCC unroll 8
        for (int j = 0; j < count; ++j)
        {
            VL_LOAD (V, x, a + k + j * width);
            VL_LOAD (V, y, b + k + j * width);
            VL_LOAD (V, z, d + k + j * width);
            s[j] += x * y;

            if constexpr (sameRow)
            {
                t[j] += x * z;
            }
            else
            {
                VL_LOAD (V, w, c + k + j * width);
                t[j] += w * z;
            }
        }
    }

    first = addLanes (s);
    second = addLanes (t);
}

#undef VL_LOAD
struct Design
{
    const float* table;  // rows padded with zero taps to `stride`, a multiple of laneCount
    float* scratch;      // stride floats
    int32_t taps, stride, halfLength, phases;
    int64_t up, stepWhole, stepFraction;
};

struct Cursor
{
    int64_t produced, whole, fraction;  // output count; its input position (produced * down) / up and rest

    void advance (const Design& d) noexcept
    {
        ++produced;
        whole += d.stepWhole;
        fraction += d.stepFraction;

        if (fraction >= d.up)
        {
            fraction -= d.up;
            ++whole;
        }
    }
};

/** Where the cursor's output takes its input: the first input index of its window and its row. */
struct InputWindow
{
    int64_t first;
    int32_t row;
};

inline InputWindow windowOf (const Design& d, const Cursor& cursor) noexcept
{
    int64_t whole = cursor.whole;
    int32_t row = rowFor (cursor.fraction, d.up, d.phases);

    if (row == d.phases)
    {
        ++whole;
        row = 0;
    }

    return { whole - d.halfLength + 1, row };
}

/** Produces outputs until target or until the input ends; returns how many. */
template <typename V>
VL_FORCE_INLINE int64_t produceWith (const Design& d, const float* const* input, float* const* output, size_t channels,
                                     int64_t inputStart, int64_t available, int64_t target, Cursor& cursor) noexcept
{
    int64_t made = 0;
    const auto rowAt = [&d] (int32_t row) { return d.table + (size_t) row * (size_t) d.stride; };

    // The padding taps are zero, so a window may read on into queued input, which adds nothing.
    // Pairs of outputs first, while both windows lie in the queue with their padding.
    while (cursor.produced + 1 < target)
    {
        const auto w0 = windowOf (d, cursor);
        Cursor next = cursor;
        next.advance (d);
        const auto w1 = windowOf (d, next);

        if (w1.first + d.stride > available)
            break;

        for (size_t c = 0; c < channels; ++c)
        {
            const float* x0 = input[c] + (w0.first - inputStart);
            const float* x1 = input[c] + (w1.first - inputStart);

            if (w0.row == w1.row)
                dotProducts<V, true> (rowAt (w0.row), x0, nullptr, x1, d.stride, output[c][made], output[c][made + 1]);
            else
                dotProducts<V, false> (rowAt (w0.row), x0, rowAt (w1.row), x1, d.stride, output[c][made],
                                       output[c][made + 1]);
        }

        made += 2;
        cursor = next;
        cursor.advance (d);
    }

    // The rest one by one; where the queue ends, the window's tail comes from a padded copy.
    while (cursor.produced < target)
    {
        const auto w = windowOf (d, cursor);

        if (w.first + d.taps > available)
            break;

        for (size_t c = 0; c < channels; ++c)
        {
            const float* samples = input[c] + (w.first - inputStart);

            if (w.first + d.stride > available)
            {
                std::memcpy (d.scratch, samples, sizeof (float) * (size_t) d.taps);
                std::fill (d.scratch + d.taps, d.scratch + d.stride, 0.0f);
                samples = d.scratch;
            }

            output[c][made] = dotProduct<V> (rowAt (w.row), samples, d.stride);
        }

        ++made;
        cursor.advance (d);
    }

    return made;
}

int64_t produceSse (const Design& d, const float* const* input, float* const* output, size_t channels,
                    int64_t inputStart, int64_t available, int64_t target, Cursor& cursor) noexcept
{
    return produceWith<V4> (d, input, output, channels, inputStart, available, target, cursor);
}

__attribute__ ((target ("avx2"))) int64_t produceAvx2 (const Design& d, const float* const* input, float* const* output,
                                                       size_t channels, int64_t inputStart, int64_t available,
                                                       int64_t target, Cursor& cursor) noexcept
{
    return produceWith<V8> (d, input, output, channels, inputStart, available, target, cursor);
}

__attribute__ ((target ("avx512f"))) int64_t produceAvx512 (const Design& d, const float* const* input,
                                                            float* const* output, size_t channels, int64_t inputStart,
                                                            int64_t available, int64_t target, Cursor& cursor) noexcept
{
    return produceWith<V16> (d, input, output, channels, inputStart, available, target, cursor);
}

#undef VL_FORCE_INLINE

} // namespace

//==============================================================================
bool Resampler::canRun (Kernel kernel) noexcept
{
    __builtin_cpu_init();

    switch (kernel)
    {
        case Kernel::avx512: return __builtin_cpu_supports ("avx512f");
        case Kernel::avx2: return __builtin_cpu_supports ("avx2");
        case Kernel::sse:
        case Kernel::widest: return true;
    }

    return false;
}

Resampler::Resampler (double sourceRate, double targetRate, Kernel kernel)
{
    if (kernel == Kernel::widest || ! canRun (kernel))
        kernel = canRun (Kernel::avx512) ? Kernel::avx512 : canRun (Kernel::avx2) ? Kernel::avx2 : Kernel::sse;

    kernelInUse = kernel;

    const auto ratio = ratioOf (sourceRate, targetRate);

    if (! ratio.active)
        return;

    const double v = (double) ratio.source;
    const double nyquist = 0.5 * (double) std::min (ratio.source, ratio.target);
    const double transition = 0.09 * nyquist;
    const double estimate = std::ceil (92.05 / (14.36 * transition) * 0.5 * v);

    if (! (estimate <= (double) maxHalfLength))
        return;

    const int64_t k = std::max<int64_t> (8, (int64_t) estimate);
    active = true;
    up = ratio.up;
    down = ratio.down;
    halfLength = (int32_t) k;
    taps = (int32_t) (2 * k);
    phases = (int32_t) std::min<int64_t> ({ up, 4096, std::max<int64_t> (1, maxTableSize / taps) });
    stepWhole = down / up;
    stepFraction = down % up;

    const double cutoff = (nyquist - 0.5 * transition) / v;
    const double beta = 10.06126;
    const double i0Beta = 2984.218577655781;

    stride = (taps + laneCount - 1) / laneCount * laneCount;
    table.resize ((size_t) phases * (size_t) taps);
    paddedTable.assign ((size_t) phases * (size_t) stride + 16, 0.0f);

    // Rows start on 64-byte boundaries, so no load of a row straddles two cache lines.
    const auto misalignment = (reinterpret_cast<uintptr_t> (paddedTable.data()) / sizeof (float)) % 16;
    tableOffset = (int32_t) ((16 - misalignment) % 16);
    scratch.assign ((size_t) stride, 0.0f);
    std::vector<double> row ((size_t) taps);

    for (int32_t i = 0; i < phases; ++i)
    {
        double sum = 0.0;

        for (int32_t t = 0; t < taps; ++t)
        {
            const double x = (double) (t - k + 1) - (double) i / (double) phases;
            const double relative = x / (double) k;
            const double window = std::abs (relative) >= 1.0
                                      ? 0.0
                                      : besselI0 (beta * std::sqrt (1.0 - relative * relative)) / i0Beta;
            const double s = 2.0 * cutoff * x;
            const double sinc = std::abs (s) < 1.0e-12 ? 1.0
                                                      : std::sin (juce::MathConstants<double>::pi * s)
                                                            / (juce::MathConstants<double>::pi * s);
            row[(size_t) t] = 2.0 * cutoff * sinc * window;
            sum += row[(size_t) t];
        }

        auto* out = table.data() + (size_t) i * (size_t) taps;

        for (int32_t t = 0; t < taps; ++t)
            out[t] = (float) (row[(size_t) t] / sum);

        std::copy (out, out + taps, paddedTable.data() + tableOffset + (size_t) i * (size_t) stride);
    }

    inputs.assign ((size_t) channels, std::vector<float> ((size_t) (k - 1), 0.0f));
    outputs.assign ((size_t) channels, {});
    inputStart = -(k - 1);
}

void Resampler::process (int64_t target)
{
    for (auto& queue : outputs)
        queue.clear();

    if (! active || inputs.empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    const int64_t available = inputStart + (int64_t) inputs[0].size();

    if (target > produced)
    {
        // No more than the queued input can give.
        const auto most = std::min<int64_t> ({ target - produced, ceilRatio (available - inputStart, up, down) + 1,
                                               maxOutputPerCall });
        std::vector<const float*> in;
        std::vector<float*> out;

        for (size_t c = 0; c < inputs.size(); ++c)
        {
            outputs[c].resize ((size_t) most);
            in.push_back (inputs[c].data());
            out.push_back (outputs[c].data());
        }

        const Design design { paddedTable.data() + tableOffset, scratch.data(), taps, stride, halfLength,
                              phases, up, stepWhole, stepFraction };
        Cursor cursor { produced, nextWhole, nextFraction };
        auto* producer = kernelInUse == Kernel::avx512 ? produceAvx512
                         : kernelInUse == Kernel::avx2 ? produceAvx2
                                                       : produceSse;
        const auto made = producer (design, in.data(), out.data(), in.size(), inputStart, available,
                                   produced + most, cursor);
        produced = cursor.produced;
        nextWhole = cursor.whole;
        nextFraction = cursor.fraction;

        for (auto& queue : outputs)
            queue.resize ((size_t) made);
    }

    const int64_t firstNeeded = nextWhole - halfLength + 1;

    if (firstNeeded > inputStart)
    {
        const auto drop = std::min<int64_t> (firstNeeded - inputStart, (int64_t) inputs[0].size());

        for (auto& queue : inputs)
            queue.erase (queue.begin(),
                         queue.begin() + (std::ptrdiff_t) std::min<int64_t> (drop, (int64_t) queue.size()));

        inputStart += drop;
    }
}

int64_t Resampler::outputTarget() const noexcept
{
    return active ? ceilRatio (inputCount, up, down) : inputCount;
}

int64_t Resampler::outputLength (int64_t inputSamples, double sourceRate, double targetRate) noexcept
{
    const auto ratio = ratioOf (sourceRate, targetRate);
    return ratio.active ? ceilRatio (inputSamples, ratio.up, ratio.down) : std::max<int64_t> (0, inputSamples);
}

} // namespace vl
