#include "WordStarts.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
double sumOfSquares (const float* x, int64_t n) noexcept
{
    // Four running sums let the loop pipeline; the order of additions barely matters in double.
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        a += (double) x[i] * x[i];
        b += (double) x[i + 1] * x[i + 1];
        c += (double) x[i + 2] * x[i + 2];
        d += (double) x[i + 3] * x[i + 3];
    }
    for (; i < n; ++i)
        a += (double) x[i] * x[i];
    return (a + b) + (c + d);
}
} // namespace

std::vector<int64_t> detectWordStarts (const float* samples, int64_t count, double sampleRate, int64_t end)
{
    std::vector<int64_t> starts;
    const int64_t n = std::max<int64_t> (0, std::min (count, end));
    if (samples == nullptr || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return starts;

    const int64_t hop = std::max<int64_t> (1, std::llround (sampleRate * 0.004));
    const int64_t frames = n / hop;
    if (frames < 8)
        return starts;

    // Each frame's window is two hops (the last one cut at n), so sum each hop once and add pairs.
    std::vector<double> hopSums ((size_t) frames + 1);
    for (int64_t k = 0; k <= frames; ++k)
        hopSums[(size_t) k] = sumOfSquares (samples + k * hop, std::min (hop, n - k * hop));

    std::vector<float> energy ((size_t) frames);
    float loudest = -100.0f;
    for (int64_t k = 0; k < frames; ++k)
    {
        const int64_t length = std::max<int64_t> (1, std::min (k * hop + 2 * hop, n) - k * hop);
        const double mean = (hopSums[(size_t) k] + hopSums[(size_t) k + 1]) / (double) length;
        energy[(size_t) k] = (float) (10.0 * std::log10 (mean + 0.0000000001));
        loudest = std::max (loudest, energy[(size_t) k]);
    }

    const float floor = loudest - 45.0f;
    const int64_t spacing = std::llround (sampleRate * 0.12) / hop;
    const auto e = [&energy] (int64_t k) { return energy[(size_t) k]; };

    // How far each frame (or the next) rises above the quietest of the nine frames 3 to 11 before it.
    std::vector<float> rise ((size_t) frames, 0.0f);
    if (frames >= 14)
    {
        for (int64_t m = 11; m <= frames - 3; ++m)
        {
            const float peak = std::max (e (m), e (m + 1));
            if (! (peak > floor))
                continue;
            float base = 100.0f;
            for (int64_t j = m - 11; j <= m - 3; ++j)
                base = std::min (base, e (j));
            rise[(size_t) m] = peak - std::max (base, floor - 12.0f);
        }
    }

    int64_t last = -spacing;
    for (int64_t i = 1; i <= frames - 2; ++i)
    {
        const float r = rise[(size_t) i];
        if (! (r >= 9.0f && r >= rise[(size_t) i - 1] && r >= rise[(size_t) i + 1]))
            continue;

        // Back to where the rise began: the first earlier frame within 3 dB of the level before it.
        const float threshold = e (i) - r + 3.0f;
        int64_t s = i;
        while (s > 0 && s > i - 6 && e (s - 1) > threshold)
            --s;

        if (s - last >= spacing)
        {
            starts.push_back (s * hop);
            last = s;
        }
    }
    return starts;
}

} // namespace vl
