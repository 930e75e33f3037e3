/*
 * Maps sample levels to waveform heights and answers min/max queries over runs of peak blocks.
 * WaveScale turns a level into a signed 0..1 height, either in dB above a floor or as a square
 * root, and waveformDbFloorOf picks that floor from a recording's own peaks. PeakLevels stacks
 * levels where each entry merges four of the level below. range reads the ragged ends of a run at
 * each level and climbs with the whole entries between, and prefetch walks the same indices
 * without reading them.
 */
#include "WavePeaks.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
constexpr size_t fanOut = 4;
constexpr size_t directRun = 2 * fanOut;  // shorter runs are read where they are
} // namespace

float WaveScale::operator() (float value) const noexcept
{
    // Levels past full scale count as full scale; NaN fails the test below and maps to 0.
    const float m = std::min (std::abs (value), 1.0f);
    if (! (m > 0.0f))
        return 0.0f;
    // With floor -66 and range 66, a level of 0.1 (-20 dB) maps to 46 / 66 ≈ 0.70; the square root
    // gives 0.32.
    const float mapped = inDb ? std::clamp ((20.0f * std::log10 (m) - floor) / range, 0.0f, 1.0f) : std::sqrt (m);
    return value < 0.0f ? -mapped : mapped;
}

float waveformDbFloorOf (const std::vector<float>& peakMin, const std::vector<float>& peakMax)
{
    const size_t count = std::min (peakMin.size(), peakMax.size());
    if (count == 0)
        return -66.0f;

    std::vector<float> peaks (count);
    for (size_t k = 0; k < count; ++k)
        peaks[k] = std::max (-peakMin[k], peakMax[k]);
    // nth_element moves the tenth-smallest block peak to index count / 10; e.g. 25 blocks picks
    // index 2.
    const auto tenth = peaks.begin() + (std::ptrdiff_t) (count / 10);
    std::nth_element (peaks.begin(), tenth, peaks.end());

    const float value = *tenth;
    if (! (value > 0.0f))
        return -66.0f;
    // E.g. a tenth-percentile peak of 0.001 (-60 dB) gives a floor of -56 dB.
    return std::clamp (std::max (20.0f * std::log10 (value), -100.0f) + 4.0f, -84.0f, -40.0f);
}

WaveRange sampleRange (const float* samples, int64_t size, int64_t from, int64_t to) noexcept
{
    WaveRange r;
    if (samples == nullptr)
        return r;
    // Clipped to [0, size); an empty or inverted run returns the 0/0 start.
    for (int64_t j = std::max<int64_t> (0, from), end = std::min (to, size); j < end; ++j)
    {
        r.lo = std::min (r.lo, samples[j]);
        r.hi = std::max (r.hi, samples[j]);
    }
    return r;
}

PeakLevels::PeakLevels (const std::vector<float>& peakMin, const std::vector<float>& peakMax)
    : count (std::min (peakMin.size(), peakMax.size()))
{
    std::vector<WaveRange> blocks (count);
    for (size_t k = 0; k < count; ++k)
        blocks[k] = { peakMin[k], peakMax[k] };
    levels.push_back (std::move (blocks));

    // Adds levels until the top has at most 8 entries; e.g. 1000 blocks give levels of 250, 63, 16
    // and 4.
    while (levels.back().size() > directRun)
    {
        const auto& lower = levels.back();
        // Rounds up, so the last entry may merge fewer than four.
        std::vector<WaveRange> level ((lower.size() + fanOut - 1) / fanOut);
        for (size_t i = 0; i < level.size(); ++i)
        {
            auto& r = level[i] = lower[i * fanOut];
            for (size_t j = i * fanOut + 1, end = std::min (lower.size(), (i + 1) * fanOut); j < end; ++j)
            {
                r.lo = std::min (r.lo, lower[j].lo);
                r.hi = std::max (r.hi, lower[j].hi);
            }
        }
        levels.push_back (std::move (level));
    }
}

WaveRange PeakLevels::range (int64_t from, int64_t to) const noexcept
{
    WaveRange r;
    auto a = (size_t) std::max<int64_t> (0, from);
    auto b = (size_t) std::clamp<int64_t> (to, 0, (int64_t) count);
    const auto take = [&r] (const std::vector<WaveRange>& level, size_t begin, size_t end)
    {
        for (size_t i = begin; i < end; ++i)
        {
            r.lo = std::min (r.lo, level[i].lo);
            r.hi = std::max (r.hi, level[i].hi);
        }
    };

    // Read the ragged ends at each level and climb with what is left, whole entries of the next.
    for (size_t k = 0; k < levels.size() && a < b; ++k)
    {
        // Short runs, and runs that reach the top level, are read entry by entry.
        if (b - a <= directRun || k + 1 == levels.size())
        {
            take (levels[k], a, b);
            break;
        }
        // inner is the first whole group at or after a, and outer ends the whole groups before b;
        // e.g. a = 5, b = 30 reads 5..7 and 28..29 here, then entries 2..6 one level up.
        const size_t inner = (a + fanOut - 1) / fanOut, outer = b / fanOut;
        take (levels[k], a, inner * fanOut);
        take (levels[k], outer * fanOut, b);
        a = inner;
        b = outer;
    }
    return r;
}

void PeakLevels::prefetch (int64_t from, int64_t to) const noexcept
{
    auto a = (size_t) std::max<int64_t> (0, from);
    auto b = (size_t) std::clamp<int64_t> (to, 0, (int64_t) count);
    for (size_t k = 0; k < levels.size() && a < b; ++k)
    {
        // Touches the first and last entry of the run at this level.
        __builtin_prefetch (levels[k].data() + a);
        __builtin_prefetch (levels[k].data() + b - 1);
        if (b - a <= directRun)
            break;
        a = (a + fanOut - 1) / fanOut;
        b = b / fanOut;
    }
}

} // namespace vl
