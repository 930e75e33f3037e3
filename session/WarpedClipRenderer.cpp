#include "WarpedClipRenderer.h"

#include "TimeStretcher.h"
#include "WarpMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl
{

namespace
{
constexpr int64_t maxRenderLength = int64_t (1) << 31;
constexpr int outputBlock = 256;
constexpr int blocksPerCancelCheck = 32;  // 8192 output samples: a few ms of work

// Positions from a hostile map are held inside +-2^61, so sums of two of them never overflow.
constexpr double positionLimit = 2.3e18;

int64_t toSample (double x) noexcept
{
    if (! (x > -positionLimit))
        return x != x ? 0 : (int64_t) -positionLimit;
    if (x > positionLimit)
        return (int64_t) positionLimit;
    return (int64_t) std::llround (x);
}

float recordingAt (const float* recording, int64_t length, int64_t i) noexcept
{
    return i >= 0 && i < length ? recording[i] : 0.0f;
}

/** The stretcher's input: buffer position p is recording sample first + p, silence outside the
    recording and from bufferEnd on. Hands out pointers into the recording where it can, else
    copies into its scratch; nothing is sized by the span a warp map covers. */
class InputReader
{
public:
    InputReader (const float* recordingToUse, int64_t lengthToUse, int64_t firstToUse, int64_t bufferEndToUse,
                 size_t scratchSize)
        : recording (recordingToUse), length (lengthToUse), first (firstToUse), bufferEnd (bufferEndToUse),
          scratch (scratchSize)
    {
    }

    /** Buffer positions from .. from + n - 1 (n at most the scratch size); null for silence. */
    const float* read (int64_t from, int64_t n)
    {
        const int64_t begin = first + from, end = first + std::min (from + n, bufferEnd);

        if (end <= std::max<int64_t> (begin, 0) || begin >= length)
            return nullptr;

        if (begin >= 0 && end - begin == n && end <= length)
            return recording + begin;

        for (int64_t i = 0; i < n; ++i)
            scratch[(size_t) i] = from + i < bufferEnd ? recordingAt (recording, length, begin + i) : 0.0f;
        return scratch.data();
    }

private:
    const float* recording;
    int64_t length, first, bufferEnd;
    std::vector<float> scratch;
};

bool isIdentity (const WarpMarker& m) noexcept { return m.source == m.destination; }

/** Where the map leaves the timing unchanged the recording itself plays, ramping linearly from the
    stretcher's output over up to `ramp` samples next to warped stretches. */
void restoreUnwarped (std::vector<float>& result, const float* recording, int64_t length,
                      const std::vector<WarpMarker>& markers, int64_t start, int64_t end, int64_t ramp)
{
    // n markers split the destination axis into n + 1 segments; segment k lies between markers k - 1
    // and k and is unwarped when every marker at its ends maps to itself.
    const auto n = (int64_t) markers.size();
    const auto unwarped = [&] (int64_t k)
    {
        return (k == 0 || isIdentity (markers[(size_t) k - 1])) && (k == n || isIdentity (markers[(size_t) k]));
    };

    for (int64_t k = 0; k <= n; ++k)
    {
        if (! unwarped (k))
            continue;

        int64_t r = k;
        while (r < n && unwarped (r + 1))
            ++r;

        const int64_t b = std::clamp (k == 0 ? start : markers[(size_t) k - 1].destination, start, end);
        const int64_t e = std::clamp (r == n ? end : markers[(size_t) r].destination, start, end);
        const int64_t z = e - b;

        if (z > 0)
        {
            const int64_t g = std::min (z / 2, ramp);

            for (int64_t j = b; j < e; ++j)
            {
                const int64_t left = j - b, rest = z - 1 - left;
                float u = 1.0f;
                if (k > 0 && left < g)
                    u = (float) left / (float) g;
                if (r < n && rest < g)
                    u = std::min (u, (float) rest / (float) g);

                const float original = recordingAt (recording, length, j);
                float& out = result[(size_t) (j - start)];
                out = u >= 1.0f ? original : out + (original - out) * u;
            }
        }

        k = r;
    }
}

/** Recording samples from .. from + n - 1 into out, silence outside the recording. */
void readRecording (const float* recording, int64_t length, int64_t from, int64_t n, float* out) noexcept
{
    // from lies within +-2^61 and n is small, so none of this overflows.
    const int64_t lo = std::clamp<int64_t> (-from, 0, n);
    const int64_t hi = std::clamp<int64_t> (length - from, lo, n);
    std::fill (out, out + lo, 0.0f);
    if (hi > lo)
        std::copy (recording + from + lo, recording + from + hi, out + lo);
    std::fill (out + hi, out + n, 0.0f);
}

/** The sums of a[j] b[j] and of b[j]^2 over n samples, in four interleaved runs so that the adds
    don't wait on each other. */
void dotAndEnergy (const float* a, const float* b, int64_t n, float& dot, float& energy) noexcept
{
    float d[4] = {}, e[4] = {};
    int64_t j = 0;
    for (; j + 4 <= n; j += 4)
        for (int r = 0; r < 4; ++r)
        {
            d[r] += a[j + r] * b[j + r];
            e[r] += b[j + r] * b[j + r];
        }
    for (; j < n; ++j)
    {
        d[0] += a[j] * b[j];
        e[0] += b[j] * b[j];
    }
    dot = (d[0] + d[1]) + (d[2] + d[3]);
    energy = (e[0] + e[1]) + (e[2] + e[3]);
}

float dotProduct (const float* a, const float* b, int64_t n) noexcept
{
    float d[4] = {};
    int64_t j = 0;
    for (; j + 4 <= n; j += 4)
        for (int r = 0; r < 4; ++r)
            d[r] += a[j + r] * b[j + r];
    for (; j < n; ++j)
        d[0] += a[j] * b[j];
    return (d[0] + d[1]) + (d[2] + d[3]);
}

/** The preview's stretcher: Hann frames of two hops at half overlap, each read from within
    `tolerance` samples of where the map puts it, at the offset whose first hop best continues the
    frame before (correlation over the candidate's energy, found on a 4 x decimated signal and then
    refined at full rate). Costs about 50 multiply-adds an output sample; allocates when constructed. */
class OverlapAdd
{
public:
    explicit OverlapAdd (double rate)
        : hop (std::max<int64_t> (16, std::llround (0.015 * rate)) / decimation * decimation),
          tolerance (std::max<int64_t> (decimation, std::llround (0.004 * rate)) / decimation * decimation),
          window ((size_t) (2 * hop)),
          region ((size_t) (2 * hop + 2 * tolerance)),
          natural ((size_t) hop),
          coarseNatural ((size_t) (hop / decimation)),
          coarseRegion ((size_t) ((hop + 2 * tolerance) / decimation))
    {
        // Periodic Hann: frames a hop apart sum to exactly 1.
        for (size_t j = 0; j < window.size(); ++j)
            window[j] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) j
                                                       / (double) window.size()));
    }

    /** Adds out[0 .. n): out[j] is the recording around sourceOf (j), at its own pitch. out must hold
        zeros. */
    template <typename SourceOf>
    void render (const float* recording, int64_t length, SourceOf&& sourceOf, int64_t n, float* out)
    {
        const int64_t frame = 2 * hop;
        int64_t previous = 0;  // where the last frame was read

        for (int64_t k = 0; k * hop - hop < n; ++k)
        {
            const int64_t o = k * hop - hop;  // the frame's first output sample
            const int64_t ideal = toSample (sourceOf ((double) (o + hop))) - hop;
            const int64_t first = ideal - tolerance;
            readRecording (recording, length, first, (int64_t) region.size(), region.data());

            int64_t offset = tolerance;
            if (k > 0)
            {
                readRecording (recording, length, previous + hop, hop, natural.data());
                offset = bestOffset (previous + hop - first);
            }

            const float* x = region.data() + offset;
            const int64_t from = std::max<int64_t> (0, -o), to = std::min (frame, n - o);
            for (int64_t j = from; j < to; ++j)
                out[o + j] += window[(size_t) j] * x[j];
            previous = first + offset;
        }
    }

private:
    static constexpr int64_t decimation = 4;

    /** How well the hop at `offset` into the region continues the last frame. */
    float score (int64_t offset) const noexcept
    {
        float dot = 0.0f, energy = 0.0f;
        dotAndEnergy (natural.data(), region.data() + offset, hop, dot, energy);
        return dot / std::sqrt (energy + 1.0e-9f);
    }

    /** The offset into the region (0 .. 2 tolerance) to read the next frame at; `continuing` is the
        offset that continues the last frame exactly. A tie keeps the map's own place. */
    int64_t bestOffset (int64_t continuing)
    {
        const auto coarse = [] (const std::vector<float>& from, std::vector<float>& to)
        {
            for (size_t m = 0; m < to.size(); ++m)
                to[m] = from[4 * m] + from[4 * m + 1] + from[4 * m + 2] + from[4 * m + 3];
        };
        coarse (natural, coarseNatural);
        coarse (region, coarseRegion);

        const auto width = (int64_t) coarseNatural.size();
        const int64_t shifts = 2 * tolerance / decimation;
        float energy = 0.0f;
        for (int64_t m = 0; m < width; ++m)
            energy += coarseRegion[(size_t) m] * coarseRegion[(size_t) m];

        int64_t best = tolerance / decimation;
        float bestScore = -std::numeric_limits<float>::infinity();
        for (int64_t s = 0; s <= shifts; ++s)
        {
            if (s > 0)
            {
                const float out = coarseRegion[(size_t) (s - 1)], in = coarseRegion[(size_t) (s + width - 1)];
                energy = std::max (0.0f, energy - out * out + in * in);
            }
            const float sc = dotProduct (coarseNatural.data(), coarseRegion.data() + s, width) / std::sqrt (energy + 1.0e-9f);
            if (sc > bestScore || (sc == bestScore && std::abs (s - tolerance / decimation) < std::abs (best - tolerance / decimation)))
            {
                bestScore = sc;
                best = s;
            }
        }

        int64_t offset = best * decimation;
        float offsetScore = score (offset);
        const auto consider = [&] (int64_t candidate)
        {
            if (candidate < 0 || candidate > 2 * tolerance || candidate == offset)
                return;
            if (const float sc = score (candidate); sc > offsetScore)
            {
                offsetScore = sc;
                offset = candidate;
            }
        };
        for (int64_t d = -decimation + 1; d < decimation; ++d)
            consider (best * decimation + d);
        consider (continuing);
        return offset;
    }

    const int64_t hop, tolerance;
    std::vector<float> window, region, natural, coarseNatural, coarseRegion;
};

/** renderWarpedClip's stretch through Rubber Band into result (count samples from destination start).
    False when cancelled said to stop. */
bool stretchWithRubberBand (const float* recording, int64_t recordingLength, double rate,
                            const std::vector<WarpMarker>& markers, int64_t start, int64_t count, double semitones,
                            std::vector<float>& result, const CancelCheck& cancelled)
{
    TimeStretcher stretcher (rate);
    if (semitones != 0.0)
        stretcher.setTransposeSemitones (semitones);

    const int64_t inLat = stretcher.getInputLatency(), outLat = stretcher.getOutputLatency();
    const auto sourceOf = [&markers] (double destination) { return warpDestToSource (markers, destination); };

    // Buffer position p is recording sample first + p; the buffer runs past the source of the last
    // output sample by the output latency, plus the input latency and 16 samples.
    const double i0 = sourceOf ((double) start);
    const int64_t first = toSample (i0);
    const int64_t lastSource = toSample (sourceOf ((double) start + (double) (count + outLat)) - i0);
    const int64_t bufferEnd = std::max<int64_t> (1, lastSource + inLat + 16);

    // The seek hands over the pre-roll; beyond 64 input samples per output sample only its end.
    const int64_t preRollSource = toSample (sourceOf ((double) start + (double) outLat) - i0);
    const int64_t preRoll = inLat + std::max<int64_t> (0, preRollSource);
    const int64_t preRollLimit = inLat + 64 * outLat;
    const int64_t seekFrom = std::max<int64_t> (0, preRoll - preRollLimit);

    InputReader input (recording, recordingLength, first, bufferEnd,
                       (size_t) std::max<int64_t> (TimeStretcher::maxBlockInput, preRoll - seekFrom));
    stretcher.seek (input.read (seekFrom, preRoll - seekFrom), (int) (preRoll - seekFrom));
    int64_t given = preRoll;

    for (int64_t off = 0, block = 0; off < count; off += outputBlock, ++block)
    {
        if (block % blocksPerCancelCheck == 0 && cancelled && cancelled())
            return false;

        const auto blk = (int) std::min<int64_t> (outputBlock, count - off);
        const int64_t target = toSample (sourceOf ((double) start + (double) (outLat + off + blk)) - i0) + inLat;
        // Never backwards, even for a list out of order.
        const int64_t next = std::max (given, target > bufferEnd ? bufferEnd : target);

        // A squeeze steeper than the stretcher takes skips to the last input it can use.
        const int64_t from = std::max (given, next - (int64_t) TimeStretcher::maxBlockInput);
        stretcher.process (input.read (from, next - from), (int) (next - from), result.data() + off, blk);
        given = next;
    }
    return true;
}

/** The preview's stretch into result. A transposition first stretches by its factor, then reads that
    stretch as much faster: the timing stays, the pitch moves. False when that stretch is too long. */
bool stretchWithOverlapAdd (const float* recording, int64_t recordingLength, double rate,
                            const std::vector<WarpMarker>& markers, int64_t start, int64_t count, double semitones,
                            std::vector<float>& result)
{
    OverlapAdd stretcher (rate);
    if (semitones == 0.0)
    {
        stretcher.render (recording, recordingLength,
                          [&] (double j) { return warpDestToSource (markers, (double) start + j); }, count,
                          result.data());
        return true;
    }

    const double factor = std::pow (2.0, semitones / 12.0);
    const auto n = (int64_t) std::ceil ((double) count * factor) + 2;
    if (n > maxRenderLength)
        return false;

    std::vector<float> stretched ((size_t) n, 0.0f);
    stretcher.render (recording, recordingLength,
                      [&] (double j) { return warpDestToSource (markers, (double) start + j / factor); }, n,
                      stretched.data());
    for (int64_t i = 0; i < count; ++i)
    {
        const double at = (double) i * factor;
        const auto k = (size_t) at;
        const auto f = (float) (at - (double) k);
        result[(size_t) i] = stretched[k] + (stretched[k + 1] - stretched[k]) * f;
    }
    return true;
}
} // namespace

namespace
{
std::vector<float> renderWarped (const float* recording, int64_t recordingLength, double sampleRate,
                                 const std::vector<WarpMarker>& markers, int64_t start, int64_t end, double semitones,
                                 WarpQuality quality, const CancelCheck& cancelled)
{
    if (end <= start || (__int128) end - (__int128) start > maxRenderLength)
        return {};

    const int64_t count = end - start;

    try
    {
        std::vector<float> result ((size_t) count, 0.0f);

        if (recording == nullptr || recordingLength <= 0)
            return result;

        const double rate = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
        semitones = std::isfinite (semitones)
                        ? std::clamp (semitones, -TimeStretcher::maxSemitones, TimeStretcher::maxSemitones)
                        : 0.0;
        const bool pitched = std::abs (semitones) > 0.000001;
        if (! pitched)
            semitones = 0.0;

        if (! pitched && std::all_of (markers.begin(), markers.end(), isIdentity))
        {
            for (int64_t i = 0; i < count; ++i)
                result[(size_t) i] = recordingAt (recording, recordingLength, start + i);
            return result;
        }

        juce::ScopedNoDenormals noDenormals;

        if (quality == WarpQuality::preview)
        {
            if (! stretchWithOverlapAdd (recording, recordingLength, rate, markers, start, count, semitones, result))
                return {};
        }
        else if (! stretchWithRubberBand (recording, recordingLength, rate, markers, start, count, semitones, result,
                                          cancelled))
        {
            return {};
        }

        if (! pitched)
            restoreUnwarped (result, recording, recordingLength, markers, start, end,
                             std::max<int64_t> (8, std::llround (0.008 * rate)));

        return result;
    }
    catch (...)
    {
        return {};
    }
}
} // namespace

std::vector<float> renderWarpedClip (const float* recording, int64_t recordingLength, double sampleRate,
                                     const std::vector<WarpMarker>& markers, int64_t start, int64_t end,
                                     double semitones)
{
    return renderWarped (recording, recordingLength, sampleRate, markers, start, end, semitones, WarpQuality::full, {});
}

std::vector<float> renderWarpedClipCancellable (const float* recording, int64_t recordingLength, double sampleRate,
                                                const std::vector<WarpMarker>& markers, int64_t start, int64_t end,
                                                double semitones, const CancelCheck& cancelled)
{
    return renderWarped (recording, recordingLength, sampleRate, markers, start, end, semitones, WarpQuality::full,
                         cancelled);
}

std::vector<float> renderWarpedClipPreview (const float* recording, int64_t recordingLength, double sampleRate,
                                            const std::vector<WarpMarker>& markers, int64_t start, int64_t end,
                                            double semitones)
{
    return renderWarped (recording, recordingLength, sampleRate, markers, start, end, semitones,
                         WarpQuality::preview, {});
}

} // namespace vl
