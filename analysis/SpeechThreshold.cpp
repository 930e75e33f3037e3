/*
 * Estimates a speech threshold in dB from per-frame levels. levelPercentile picks order statistics
 * with nth_element; autoThreshold places the threshold from the 10th and 95th percentiles;
 * autoThresholdWithBleed looks for a valley between the two loudest modes of a 1 dB histogram and
 * falls back to autoThreshold when that shape is missing, while its overload with bleed ranges
 * drops the frames those ranges touch and runs autoThreshold on the rest.
 */
#include "SpeechThreshold.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace vl
{

namespace
{
// Silent frames read -100; anything at or below -99 takes no part in an estimate.
constexpr float quietest = -99.0f;
} // namespace

float levelPercentile (std::vector<float> levels, double q)
{
    if (levels.empty())
        return -100.0f;

    const auto last = levels.size() - 1;
    const double position = std::floor ((double) last * q);
    // A q at or above 1 gives the last index, a negative or NaN q the first; with 11 levels and q
    // = 0.95, floor (9.5) gives index 9.
    const auto index = position >= (double) last ? last : (position > 0.0 ? (size_t) position : 0);
    std::nth_element (levels.begin(), levels.begin() + (std::ptrdiff_t) index, levels.end());
    return levels[index];
}

float autoThreshold (const std::vector<float>& levels)
{
    std::vector<float> kept;
    kept.reserve (levels.size());
    for (float level : levels)
        if (level > quietest)
            kept.push_back (level);

    if (kept.size() < 10)
        return -45.0f;

    const float p10 = levelPercentile (kept, 0.1);
    const float p95 = levelPercentile (std::move (kept), 0.95);

    // With p10 -60 and p95 -20 the quarter spread is 10, so t is -50, above the -55 floor; with
    // p10 -30 and p95 -25 the 6 dB minimum gives -24.
    float t = p10 + std::max (6.0f, 0.25f * (p95 - p10));
    t = std::max (t, p95 - 35.0f);
    return std::clamp (t, -80.0f, -6.0f);
}

float autoThresholdWithBleed (const std::vector<float>& levels)
{
    // Bin k holds the levels k dB below full scale, rounded half away from zero.
    constexpr int bins = 101;
    std::array<double, bins> histogram{};
    double total = 0.0;
    for (float level : levels)
    {
        if (! (level > quietest))
            continue;
        // -23.4 dB goes to bin 23; levels above +0.5 dB give a negative k and are left out.
        const double k = std::round (-(double) level);
        if (k >= 0.0 && k <= 100.0)
        {
            histogram[(size_t) k] += 1.0;
            total += 1.0;
        }
    }

    // Fewer than 100 binned frames leave the histogram too sparse for modes.
    if (total < 100.0)
        return autoThreshold (levels);

    std::array<double, bins> smooth{};
    for (int k = 0; k < bins; ++k)
    {
        // A 7-bin moving average, narrower at the histogram's edges.
        const int from = std::max (0, k - 3), to = std::min (bins - 1, k + 3);
        double sum = 0.0;
        for (int j = from; j <= to; ++j)
            sum += histogram[(size_t) j];
        smooth[(size_t) k] = sum / (double) (to - from + 1);
    }

    // Peaks from full scale down, so the loudest comes first; two are needed besides the noise floor.
    std::vector<int> peaks;
    for (int k = 1; k < bins - 1; ++k)
    {
        const double s = smooth[(size_t) k];
        // A peak is at least its louder neighbour and above its quieter one, so a flat top counts
        // once, at its quietest bin; bins under 0.4% of the frames are never peaks.
        if (s >= smooth[(size_t) k - 1] && s > smooth[(size_t) k + 1] && s > 0.004 * total)
            peaks.push_back (k);
    }

    if (peaks.size() < 3)
        return autoThreshold (levels);

    // peaks[0] and peaks[1] are the two modes nearest full scale; the valley is the lowest
    // smoothed bin between them, the first of equal lows.
    const int a = peaks[0], b = peaks[1];
    int valley = a;
    for (int k = a + 1; k <= b; ++k)
        if (smooth[(size_t) k] < smooth[(size_t) valley])
            valley = k;

    // The dip must fall to 75% of the lower peak, with the peaks at least 8 dB apart: peaks at
    // bins 12 and 30 with the low at 22 give -22 dB.
    if (smooth[(size_t) valley] <= 0.75 * std::min (smooth[(size_t) a], smooth[(size_t) b]) && b - a >= 8)
        return std::clamp ((float) -valley, -80.0f, -6.0f);

    return autoThreshold (levels);
}

float autoThresholdWithBleed (const std::vector<float>& levels, const std::vector<SampleRange>& bleed, int32_t hop)
{
    if (bleed.empty() || hop <= 0)
        return autoThresholdWithBleed (levels);

    // Frames a region touches, as line detection leaves them out.
    std::vector<char> inBleed (levels.size(), 0);
    const auto n = (int64_t) levels.size();
    for (const auto& r : bleed)
    {
        // With hop 480, a range 1000 .. 2000 marks frames 2, 3 and 4: the start rounds down and
        // the end up.
        const int64_t from = std::max<int64_t> (0, r.start / hop);
        const int64_t to = std::min<int64_t> (n, (r.end + hop - 1) / hop);
        for (int64_t f = from; f < to; ++f)
            inBleed[(size_t) f] = 1;
    }

    std::vector<float> outside;
    outside.reserve (levels.size());
    for (size_t f = 0; f < levels.size(); ++f)
        if (inBleed[f] == 0)
            outside.push_back (levels[f]);
    // When bleed covers every frame, outside is empty and autoThreshold returns -45.
    return autoThreshold (outside);
}

} // namespace vl
