#include "BleedRegions.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
// Nearest whole number, ties to even.
int64_t roundEven (double x)
{
    return (int64_t) std::nearbyint (x);
}

// Marks [from, to] (inclusive, already limited to the frames) in a difference array.
void markRange (std::vector<int32_t>& diff, int64_t from, int64_t to)
{
    ++diff[(size_t) from];
    --diff[(size_t) to + 1];
}

// A frame at most this much above the predicted leak plus floor is taken as the leak alone, dB.
constexpr float explainedMarginDb = 2.0f;

std::vector<char> resolve (const std::vector<int32_t>& diff, size_t n)
{
    std::vector<char> marked (n);
    int32_t running = 0;

    for (size_t i = 0; i < n; ++i)
    {
        running += diff[i];
        marked[i] = running > 0;
    }

    return marked;
}
} // namespace

BleedRegions findBleedRegions (const LeakResult& leak, int32_t hop, int64_t trackLength, double rate,
                               const BleedOptions& options)
{
    BleedRegions result;
    result.hop = hop;

    if (! leak.found || hop <= 0 || ! (rate > 0.0) || ! std::isfinite (rate))
        return result;

    const auto n = (int64_t) leak.ownMarginDb.size();
    const double fps = rate / hop;
    const int64_t N = std::max<int64_t> (0, trackLength);

    const float s = std::isfinite (options.sensitivity) ? std::clamp (options.sensitivity, 0.0f, 100.0f) : 50.0f;
    const float ownThreshold = 4.0f + 0.12f * s;
    const float bandThreshold = ownThreshold + 4.0f;
    const bool useBands = (int64_t) leak.bandMarginDb.size() == n;

    // Own frames, and a running count of them for the neighbourhood test.
    std::vector<int32_t> ownBefore ((size_t) n + 1, 0);

    for (int64_t i = 0; i < n; ++i)
    {
        const bool own = leak.ownMarginDb[(size_t) i] >= ownThreshold ||
                         (useBands && leak.bandMarginDb[(size_t) i] >= bandThreshold);
        ownBefore[(size_t) i + 1] = ownBefore[(size_t) i] + (own ? 1 : 0);
    }

    auto isOwn = [&] (int64_t i) { return ownBefore[(size_t) i + 1] != ownBefore[(size_t) i]; };

    // Own frames with enough own neighbours protect a margin around them.
    const int64_t w = std::max<int64_t> (1, roundEven (0.025 * fps));
    const int64_t need = std::max<int64_t> (2, roundEven (0.03 * fps));
    const int64_t protectBefore = roundEven (0.1 * fps), protectAfter = roundEven (0.2 * fps);
    std::vector<int32_t> protectDiff ((size_t) n + 1, 0);

    for (int64_t i = 0; i < n; ++i)
    {
        if (! isOwn (i))
            continue;

        const int64_t lo = std::max<int64_t> (0, i - w), hi = std::min (i + w, n - 1);

        if (ownBefore[(size_t) hi + 1] - ownBefore[(size_t) lo] >= need)
            markRange (protectDiff, std::max<int64_t> (0, i - protectBefore), std::min (i + protectAfter, n - 1));
    }

    auto isProtected = resolve (protectDiff, (size_t) n);

    // The margin around own speech keeps its soft onset and decay, not a frame that the predicted
    // leak explains: one no louder than leak and floor together. Without this, another speaker's
    // quick reply heard through the leak would extend this speaker's line by up to the margin.
    const auto explained = std::min<int64_t> (n, (int64_t) leak.leakAboveFloorDb.size());

    for (int64_t i = 0; i < explained; ++i)
        if (isProtected[(size_t) i] && ! isOwn (i) && leak.leakAboveFloorDb[(size_t) i] >= 6.0f &&
            leak.ownMarginDb[(size_t) i] < explainedMarginDb)
            isProtected[(size_t) i] = 0;

    // Frames near a predicted leak well above the floor. A prediction shorter than the margins (only
    // from a hand-made result) counts as no leak where it is missing.
    const int64_t leakBefore = roundEven (0.03 * fps), leakAfter = roundEven (0.25 * fps);
    const auto predicted = std::min<int64_t> (n, (int64_t) leak.leakAboveFloorDb.size());
    std::vector<int32_t> leakDiff ((size_t) n + 1, 0);

    for (int64_t i = 0; i < predicted; ++i)
        if (leak.leakAboveFloorDb[(size_t) i] >= 6.0f)
            markRange (leakDiff, std::max<int64_t> (0, i - leakBefore), std::min (i + leakAfter, n - 1));

    const auto isLeak = resolve (leakDiff, (size_t) n);

    std::vector<int32_t> protectedBefore ((size_t) n + 1, 0);

    for (int64_t i = 0; i < n; ++i)
        protectedBefore[(size_t) i + 1] = protectedBefore[(size_t) i] + (isProtected[(size_t) i] ? 1 : 0);

    // Any protected frame in [from, to), limited to the frames.
    auto protectedBetween = [&] (int64_t from, int64_t to)
    {
        from = std::clamp<int64_t> (from, 0, n);
        to = std::clamp<int64_t> (to, 0, n);
        return to > from && protectedBefore[(size_t) to] > protectedBefore[(size_t) from];
    };

    const int64_t shortestRun = roundEven (0.06 * fps);
    const int64_t mergeGap = roundEven (rate);

    for (int64_t a = 0; a < n;)
    {
        if (! isLeak[(size_t) a] || isProtected[(size_t) a])
        {
            ++a;
            continue;
        }

        int64_t b = a;

        while (b < n && isLeak[(size_t) b] && ! isProtected[(size_t) b])
            ++b;

        if (b - a >= shortestRun)
        {
            const SampleRange range{ std::min (N, a * hop), std::min (N, b * hop) };

            if (range.start < range.end)
            {
                auto& regions = result.regions;

                if (! regions.empty() && range.start - regions.back().end <= mergeGap &&
                    ! protectedBetween (regions.back().end / hop, range.start / hop))
                    regions.back().end = range.end;
                else
                    regions.push_back (range);
            }
        }

        a = b;
    }

    return result;
}

} // namespace vl
