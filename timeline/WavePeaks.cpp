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
    const float m = std::min (std::abs (value), 1.0f);
    if (! (m > 0.0f))
        return 0.0f;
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
    const auto tenth = peaks.begin() + (std::ptrdiff_t) (count / 10);
    std::nth_element (peaks.begin(), tenth, peaks.end());

    const float value = *tenth;
    if (! (value > 0.0f))
        return -66.0f;
    return std::clamp (std::max (20.0f * std::log10 (value), -100.0f) + 4.0f, -84.0f, -40.0f);
}

WaveRange sampleRange (const float* samples, int64_t size, int64_t from, int64_t to) noexcept
{
    WaveRange r;
    if (samples == nullptr)
        return r;
    for (int64_t j = std::max<int64_t> (0, from), end = std::min (to, size); j < end; ++j)
    {
        r.lo = std::min (r.lo, samples[j]);
        r.hi = std::max (r.hi, samples[j]);
    }
    return r;
}

PeakLevels::PeakLevels (const std::vector<float>& peakMin, const std::vector<float>& peakMax)
    : baseMin (peakMin.data()), baseMax (peakMax.data()), count (std::min (peakMin.size(), peakMax.size()))
{
    const float* lowerMin = baseMin;
    const float* lowerMax = baseMax;
    size_t lowerCount = count;
    while (lowerCount > directRun)
    {
        const size_t n = (lowerCount + fanOut - 1) / fanOut;
        std::vector<float> levelMin (n), levelMax (n);
        for (size_t i = 0; i < n; ++i)
        {
            const size_t end = std::min (lowerCount, (i + 1) * fanOut);
            float lo = lowerMin[i * fanOut], hi = lowerMax[i * fanOut];
            for (size_t j = i * fanOut + 1; j < end; ++j)
            {
                lo = std::min (lo, lowerMin[j]);
                hi = std::max (hi, lowerMax[j]);
            }
            levelMin[i] = lo;
            levelMax[i] = hi;
        }
        mins.push_back (std::move (levelMin));
        maxs.push_back (std::move (levelMax));
        lowerMin = mins.back().data();
        lowerMax = maxs.back().data();
        lowerCount = n;
    }
}

bool PeakLevels::isFor (const std::vector<float>& peakMin, const std::vector<float>& peakMax) const noexcept
{
    return baseMin == peakMin.data() && baseMax == peakMax.data() && count == std::min (peakMin.size(), peakMax.size());
}

WaveRange PeakLevels::range (int64_t from, int64_t to) const noexcept
{
    WaveRange r;
    auto a = (size_t) std::max<int64_t> (0, from);
    auto b = (size_t) std::clamp<int64_t> (to, 0, (int64_t) count);

    const float* levelMin = baseMin;
    const float* levelMax = baseMax;
    const auto take = [&] (size_t i)
    {
        r.lo = std::min (r.lo, levelMin[i]);
        r.hi = std::max (r.hi, levelMax[i]);
    };

    // Read the ragged ends at each level and climb with what is left, whole entries of the next.
    for (size_t level = 0;; ++level)
    {
        if (a >= b)
            return r;
        if (b - a <= directRun || level == mins.size())
        {
            for (size_t i = a; i < b; ++i)
                take (i);
            return r;
        }
        const size_t inner = (a + fanOut - 1) / fanOut, outer = b / fanOut;
        for (size_t i = a; i < inner * fanOut; ++i)
            take (i);
        for (size_t i = outer * fanOut; i < b; ++i)
            take (i);
        a = inner;
        b = outer;
        levelMin = mins[level].data();
        levelMax = maxs[level].data();
    }
}

} // namespace vl
