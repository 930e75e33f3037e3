#include "RetakeDetection.h"

#include "Statistics.h"
#include "TaskPool.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
constexpr int groups = 8;              // band groups of a fingerprint frame
constexpr int32_t maxLineFrames = 300; // fingerprint length
constexpr int32_t maxWarpFrames = 250; // frames of each line the warping looks at
constexpr float unreachable = 1e30f;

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

    const auto columns = (size_t) nb + 1;
    std::vector<float> previousCost (columns, unreachable), cost (columns, unreachable);
    std::vector<int32_t> previousLength (columns, 0), length (columns, 0);
    previousCost[0] = 0.0f;

    float best = unreachable;
    for (int32_t i = 1; i <= na; ++i)
    {
        std::fill (cost.begin(), cost.end(), unreachable);
        std::fill (length.begin(), length.end(), 0);

        const float* frameA = a.coeffs.data() + (size_t) (i - 1) * groups;
        const auto centre = (int32_t) ((int64_t) i * nb / na);
        const int32_t from = std::max (1, centre - band), to = std::min (nb, centre + band);
        for (int32_t j = from; j <= to; ++j)
        {
            float predecessorCost = previousCost[(size_t) j - 1];
            int32_t predecessorLength = previousLength[(size_t) j - 1];
            if (previousCost[(size_t) j] < predecessorCost)
            {
                predecessorCost = previousCost[(size_t) j];
                predecessorLength = previousLength[(size_t) j];
            }
            if (cost[(size_t) j - 1] < predecessorCost)
            {
                predecessorCost = cost[(size_t) j - 1];
                predecessorLength = length[(size_t) j - 1];
            }
            if (predecessorCost >= unreachable)
                continue; // no path reaches this cell

            const float* frameB = b.coeffs.data() + (size_t) (j - 1) * groups;
            float sum = 0.0f;
            for (int k = 0; k < groups; ++k)
                sum += std::abs (frameA[k] - frameB[k]);

            cost[(size_t) j] = predecessorCost + sum / (float) groups;
            length[(size_t) j] = predecessorLength + 1;
        }

        if (i >= shortestEnd)
            for (int32_t j = shortestEnd; j <= nb; ++j)
                if (cost[(size_t) j] < unreachable && length[(size_t) j] > 0)
                    best = std::min (best, cost[(size_t) j] / (float) length[(size_t) j]);

        std::swap (cost, previousCost);
        std::swap (length, previousLength);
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
