#include "RetakeDetection.h"

#include "Statistics.h"
#include "TaskPool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl
{

namespace
{
constexpr int groups = 8;              // band groups of a fingerprint frame
constexpr int32_t maxLineFrames = 300; // fingerprint length
constexpr int32_t maxWarpFrames = 250; // frames of each line the warping looks at
constexpr float unreachable = 1e30f;

using v4 = float __attribute__ ((vector_size (16)));
using v4i = int32_t __attribute__ ((vector_size (16)));

/** Index of a track's entry, or -1 when `track` is not an index of a vector of `size` entries. */
int32_t validIndex (int32_t track, size_t size) noexcept
{
    return track >= 0 && (size_t) track < size ? track : -1;
}

} // namespace

LineFingerprint lineFingerprint (const BandProfile& profile, int64_t start, int64_t end, int32_t hop)
{
    LineFingerprint result;
    if (hop <= 0 || end <= 0)
        return result;

    // A profile whose storage is shorter than its frame count claims is read only as far as it goes.
    const int64_t storedFrames =
        std::min<int64_t> (profile.frameCount, (int64_t) (profile.bandsDb.size() / BandProfile::bandCount));
    const int64_t f0 = std::max<int64_t> (0, start / hop);
    const int64_t endFrame = end / hop + (end % hop != 0 ? 1 : 0);
    const int64_t f1 = std::min ({endFrame, f0 + maxLineFrames, storedFrames});
    if (f1 <= f0)
        return result;

    const auto frames = (int32_t) (f1 - f0);
    const float* bands = profile.bandsDb.data() + f0 * BandProfile::bandCount;
    const size_t valueCount = (size_t) frames * BandProfile::bandCount;

    // Non-finite values (from a damaged recording) are left out of the peak and count as the floor.
    float peak = -200.0f;
    for (size_t i = 0; i < valueCount; ++i)
        if (std::isfinite (bands[i]))
            peak = std::max (peak, bands[i]);
    const float floorDb = peak - 60.0f;

    result.frames = frames;
    result.coeffs.resize ((size_t) frames * groups);
    for (int32_t f = 0; f < frames; ++f)
    {
        const float* frame = bands + (size_t) f * BandProfile::bandCount;
        for (int k = 0; k < groups; ++k)
        {
            double power = 0.0;
            for (int b = 3 * k; b < 3 * k + 3; ++b)
            {
                const float v = frame[b] >= floorDb && frame[b] <= peak ? frame[b] : floorDb;
                power += std::pow (10.0, (double) v / 10.0);
            }
            result.coeffs[(size_t) f * groups + (size_t) k] = (float) (10.0 * std::log10 (power / 3.0 + 1e-20));
        }
    }

    for (int k = 0; k < groups; ++k)
    {
        double sum = 0.0;
        for (int32_t f = 0; f < frames; ++f)
            sum += result.coeffs[(size_t) f * groups + (size_t) k];
        const auto mean = (float) (sum / frames);
        for (int32_t f = 0; f < frames; ++f)
            result.coeffs[(size_t) f * groups + (size_t) k] -= mean;
    }
    return result;
}

float fingerprintDistance (const LineFingerprint& a, const LineFingerprint& b)
{
    // Frame counts beyond what the coefficients hold are not trusted.
    const int32_t na = std::min ({a.frames, maxWarpFrames, (int32_t) (a.coeffs.size() / groups)});
    const int32_t nb = std::min ({b.frames, maxWarpFrames, (int32_t) (b.coeffs.size() / groups)});
    if (na < 20 || nb < 20)
        return 1e9f;

    const int32_t band = std::max (10, (int32_t) (0.25 * std::max (na, nb)));
    const auto shortestEnd = (int32_t) (0.7 * std::min (na, nb));

    // Column j of b (1-based) at bT[k * stride + j], so that a row's frame costs are taken four
    // columns at a time; each column's sum still adds its groups in order.
    const auto columns = (size_t) nb + 1;
    const size_t stride = (columns + 3) / 4 * 4;
    std::vector<float> bT (groups * stride, 0.0f), frameCost (stride, 0.0f);
    for (int32_t j = 1; j <= nb; ++j)
        for (int k = 0; k < groups; ++k)
            bT[(size_t) k * stride + (size_t) j] = b.coeffs[(size_t) (j - 1) * groups + (size_t) k];

    // Only the cells of a row's band are ever reachable; the rest stay unreachable, so each row
    // clears just the band the same buffer held two rows before.
    std::vector<float> previousCost (columns, unreachable), cost (columns, unreachable);
    std::vector<int32_t> previousLength (columns, 0), length (columns, 0);
    previousCost[0] = 0.0f;
    int32_t previousFrom = 0, previousTo = 0, stale = 0, staleTo = -1; // cost holds stale .. staleTo

    float best = unreachable;
    for (int32_t i = 1; i <= na; ++i)
    {
        for (int32_t j = stale; j <= staleTo; ++j)
        {
            cost[(size_t) j] = unreachable;
            length[(size_t) j] = 0;
        }

        const float* frameA = a.coeffs.data() + (size_t) (i - 1) * groups;
        const auto centre = (int32_t) ((int64_t) i * nb / na);
        const int32_t from = std::max (1, centre - band), to = std::min (nb, centre + band);

        const auto first = (size_t) from & ~(size_t) 3;
        for (size_t j = first; j <= (size_t) to; j += 4)
        {
            v4 sum = {};
            for (int k = 0; k < groups; ++k)
            {
                v4 column;
                std::memcpy (&column, bT.data() + (size_t) k * stride + j, sizeof (column));
                const v4 difference = frameA[k] - column;
                sum += (v4) ((v4i) difference & 0x7fffffff); // |difference|
            }
            std::memcpy (frameCost.data() + j, &sum, sizeof (sum));
        }

        float left = cost[(size_t) from - 1];
        int32_t leftLength = length[(size_t) from - 1];
        for (int32_t j = from; j <= to; ++j)
        {
            // The cheapest of the three neighbours, the earlier on ties (selects, not branches:
            // which one wins is unpredictable).
            const float diagonal = previousCost[(size_t) j - 1], up = previousCost[(size_t) j];
            const int32_t diagonalLength = previousLength[(size_t) j - 1], upLength = previousLength[(size_t) j];
            const bool fromUp = up < diagonal;
            float predecessorCost = std::min (diagonal, up);
            int32_t predecessorLength = fromUp ? upLength : diagonalLength;
            const bool fromLeft = left < predecessorCost;
            predecessorLength = fromLeft ? leftLength : predecessorLength;
            predecessorCost = std::min (predecessorCost, left);

            // A cell no path reaches stays unreachable.
            const bool reached = ! (predecessorCost >= unreachable);
            left = reached ? predecessorCost + frameCost[(size_t) j] / (float) groups : unreachable;
            leftLength = reached ? predecessorLength + 1 : 0;
            cost[(size_t) j] = left;
            length[(size_t) j] = leftLength;
        }

        if (i >= shortestEnd)
        {
            // Four cells at a time; the least of a set of means is the same in any order.
            const int32_t lo = std::max (shortestEnd, from);
            v4 least = { unreachable, unreachable, unreachable, unreachable };
            int32_t j = lo;
            for (; j + 3 <= to; j += 4)
            {
                v4 c;
                v4i n;
                std::memcpy (&c, cost.data() + j, sizeof (c));
                std::memcpy (&n, length.data() + j, sizeof (n));
                const v4i counted = (c < unreachable) & (n > 0);
                const v4 mean = counted ? c / __builtin_convertvector (n, v4) : unreachable;
                least = mean < least ? mean : least;
            }
            for (int k = 0; k < 4; ++k)
                best = least[k] < best ? least[k] : best;
            for (; j <= to; ++j)
                if (cost[(size_t) j] < unreachable && length[(size_t) j] > 0)
                    best = std::min (best, cost[(size_t) j] / (float) length[(size_t) j]);
        }

        std::swap (cost, previousCost);
        std::swap (length, previousLength);
        stale = previousFrom;
        staleTo = previousTo;
        previousFrom = from;
        previousTo = to;
    }
    return best;
}

std::vector<RetakeCandidate> findRetakes (const std::vector<Clip>& lines,
                                          const std::vector<const BandProfile*>& profiles, int32_t hop, double rate,
                                          double windowSeconds, float minScore, double minLineSeconds,
                                          const CancelCheck& cancelled, int threads)
{
    std::vector<RetakeCandidate> found;
    if (hop <= 0 || ! (std::isfinite (rate) && rate > 0.0))
        return found;

    const auto minFrames = (int32_t) (rate * minLineSeconds / hop);
    const double window = windowSeconds * rate;

    std::vector<LineFingerprint> prints (lines.size());
    std::vector<std::vector<int32_t>> byTrack (profiles.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if ((i & 63) == 63 && cancelled && cancelled())
            return {};
        const auto t = validIndex (lines[i].track, profiles.size());
        if (t < 0)
            continue;
        if (profiles[(size_t) t] != nullptr)
            prints[i] = lineFingerprint (*profiles[(size_t) t], lines[i].start, lines[i].end, hop);
        byTrack[(size_t) t].push_back ((int32_t) i);
    }

    // The warping dominates the cost and does not depend on the previous lines.
    juce::ScopedNoDenormals noDenormals;
    for (auto& list : byTrack)
    {
        // Equal starts keep the order of the lines.
        std::stable_sort (list.begin(), list.end(),
                          [&] (int32_t p, int32_t q) { return lines[(size_t) p].start < lines[(size_t) q].start; });
    }
    const auto isTake = [&] (int32_t line) { return prints[(size_t) line].frames >= minFrames; };

    // The candidates of the line at position g of a track's list, appended to out.
    const auto candidatesOf = [&] (const std::vector<int32_t>& list, size_t g, std::vector<float>& baseline,
                                   std::vector<RetakeCandidate>& out)
    {
        const int32_t x = list[g];
        const auto& lineX = lines[(size_t) x];

        // How different this speaker's unrelated lines typically are from this one.
        baseline.clear();
        for (size_t p = 0; p < list.size() && baseline.size() < 12; ++p)
        {
            const int32_t y = list[p];
            if (p == g || ! isTake (y) || std::abs ((double) lines[(size_t) y].start - (double) lineX.start) < window)
                continue;
            baseline.push_back (fingerprintDistance (prints[(size_t) x], prints[(size_t) y]));
        }
        if (baseline.size() < 4)
            return;
        const float scale = std::max (upperMedian (baseline), 0.001f);

        size_t keptPosition = 0;
        float kept = 0.0f;
        for (size_t p = g + 1; p <= g + 3 && p < list.size(); ++p)
        {
            const int32_t y = list[p];
            if ((double) lines[(size_t) y].start - (double) lineX.end > window)
                break;
            if (! isTake (y))
                continue;
            const float similarity = 1.0f - fingerprintDistance (prints[(size_t) x], prints[(size_t) y]) / scale;
            if (similarity > kept)
            {
                kept = similarity;
                keptPosition = p;
            }
        }

        if (keptPosition == 0 || ! (kept >= minScore))
            return;
        const int32_t better = list[keptPosition];
        out.push_back ({x, better, kept, -1});
        for (size_t p = g + 1; p < keptPosition; ++p)
            out.push_back ({list[p], better, 0.9f * kept, x});
    };

    // Every take, in track order and then time order.
    std::vector<std::pair<const std::vector<int32_t>*, size_t>> takes;
    for (const auto& list : byTrack)
        for (size_t g = 0; g < list.size(); ++g)
            if (isTake (list[g]))
                takes.push_back ({&list, g});

    if (threads <= 1)
    {
        std::vector<float> baseline;
        for (const auto& [list, g] : takes)
        {
            if (cancelled && cancelled())
                return {};
            candidatesOf (*list, g, baseline, found);
        }
    }
    else
    {
        // Blocks of takes on the pool, each into its own list; joined in the same order as above.
        constexpr size_t block = 16;
        const size_t blocks = (takes.size() + block - 1) / block;
        std::vector<std::vector<RetakeCandidate>> perBlock (blocks);
        {
            TaskPool pool (blocks, threads,
                           [&] (size_t b)
                           {
                               juce::ScopedNoDenormals poolNoDenormals;
                               std::vector<float> baseline;
                               for (size_t k = b * block; k < std::min (takes.size(), (b + 1) * block); ++k)
                                   candidatesOf (*takes[k].first, takes[k].second, baseline, perBlock[b]);
                           });
            const auto keepGoing = [&cancelled] { return ! (cancelled && cancelled()); };
            for (size_t b = 0; b < blocks; ++b)
                if (! pool.waitFor (b, keepGoing))
                    return {};
        }
        for (const auto& candidates : perBlock)
            found.insert (found.end(), candidates.begin(), candidates.end());
    }

    // Stable: equal scores stay in the order found, so a run is repeatable.
    std::stable_sort (found.begin(), found.end(),
                      [] (const RetakeCandidate& p, const RetakeCandidate& q) { return p.score > q.score; });

    std::vector<RetakeCandidate> result;
    std::vector<bool> listed (lines.size(), false);
    for (const auto& c : found)
    {
        if (listed[(size_t) c.clip])
            continue;
        listed[(size_t) c.clip] = true;
        result.push_back (c);
    }
    return result;
}

bool othersTalkBetween (const RetakeCandidate& candidate, const std::vector<Clip>& lines,
                        const std::vector<int64_t>& trackOffsets, double limitSeconds, double rate)
{
    if (candidate.better == -1)
        return false;

    const auto inLines = [&] (int32_t index) { return validIndex (index, lines.size()) >= 0; };
    if (! inLines (candidate.better) || ! inLines (candidate.clip) ||
        (candidate.first >= 0 && ! inLines (candidate.first)))
        return true;

    const auto offsetOf = [&] (int32_t track)
    {
        const auto t = validIndex (track, trackOffsets.size());
        return t >= 0 ? trackOffsets[(size_t) t] : (int64_t) 0;
    };

    const auto& earlier = lines[(size_t) (candidate.first >= 0 ? candidate.first : candidate.clip)];
    const auto& better = lines[(size_t) candidate.better];
    const int64_t gapStart = earlier.end + offsetOf (earlier.track);
    const int64_t gapEnd = better.start + offsetOf (better.track);
    if (gapEnd <= gapStart)
        return false;

    int64_t talking = 0;
    for (const auto& line : lines)
    {
        if (line.track == earlier.track)
            continue;
        const int64_t offset = offsetOf (line.track);
        talking +=
            std::max<int64_t> (0, std::min (gapEnd, line.end + offset) - std::max (gapStart, line.start + offset));
    }
    return (double) talking > limitSeconds * rate;
}

} // namespace vl
