#include "WarpedClipRenderer.h"

#include "TimeStretcher.h"
#include "WarpMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
constexpr int64_t maxRenderLength = int64_t (1) << 31;
constexpr int outputBlock = 256;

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
} // namespace

std::vector<float> renderWarpedClip (const float* recording, int64_t recordingLength, double sampleRate,
                                     const std::vector<WarpMarker>& markers, int64_t start, int64_t end,
                                     double semitones)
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

        if (! pitched && std::all_of (markers.begin(), markers.end(), isIdentity))
        {
            for (int64_t i = 0; i < count; ++i)
                result[(size_t) i] = recordingAt (recording, recordingLength, start + i);
            return result;
        }

        juce::ScopedNoDenormals noDenormals;

        TimeStretcher stretcher (rate);
        if (pitched)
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

        for (int64_t off = 0; off < count; off += outputBlock)
        {
            const auto blk = (int) std::min<int64_t> (outputBlock, count - off);
            const int64_t target = toSample (sourceOf ((double) start + (double) (outLat + off + blk)) - i0) + inLat;
            // Never backwards, even for a list out of order.
            const int64_t next = std::max (given, target > bufferEnd ? bufferEnd : target);

            // A squeeze steeper than the stretcher takes skips to the last input it can use.
            const int64_t from = std::max (given, next - (int64_t) TimeStretcher::maxBlockInput);
            stretcher.process (input.read (from, next - from), (int) (next - from), result.data() + off, blk);
            given = next;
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

} // namespace vl
