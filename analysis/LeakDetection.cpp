#include "LeakDetection.h"

#include "BandProfile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>

namespace vl
{

namespace
{
constexpr int bands = BandProfile::bandCount; // 24
constexpr int wideGroups = 8;                 // the wide search sums 3 adjacent bands
constexpr int wideGroupSize = bands / wideGroups;
constexpr float floorDb = -120.0f; // band values are floored here before correlating

// The wide search asks the cancel check again after this many lags, so that even a lag range of
// several minutes answers a cancel within milliseconds.
constexpr int lagsBetweenCancelChecks = 512;

// Sums run in single precision over at most this many frames, then move into double.
constexpr size_t chunkFrames = 64;

int32_t roundEven (double x)
{
    return (int32_t) std::nearbyint (x);
}

struct Window
{
    int32_t start = 0;
    int32_t activeFrames = 0;
    int32_t bestLag = 0;
    double lag = 0.0; // bestLag refined between its neighbours, frames
    float bestScore = -2.0f;
    bool good = false;
    bool measured = false; // enough frames where the other speaker's voice stands out
    std::array<float, bands> bandLeakDb{};
    std::array<float, bands> bandSourceDb{}; // the other track's median level in the frames measured
};

/** A profile's rows, padded with -200 (never computed) when its values stop short of its frame count. */
struct Rows
{
    const float* data = nullptr;
    int32_t frames = 0;
    std::vector<float> padded;

    explicit Rows (const BandProfile& p)
    {
        frames = std::max (0, p.frameCount);
        const auto needed = (size_t) frames * bands;

        if (p.bandsDb.size() >= needed)
        {
            data = p.bandsDb.data();
            return;
        }

        padded = p.bandsDb;
        padded.resize (needed, -200.0f);
        data = padded.data();
    }

    const float* row (int32_t frame) const noexcept { return data + (size_t) frame * bands; }
};

/** Correlation sums of one lag, pooled the way the band correlation pools them: each group centred
    on its own means over the counted frames. */
template <int groups>
float pooledCorrelation (const double* sx, const double* sxx, const double* sxy, const double* sy, const double* syy,
                         double count)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;

    for (int g = 0; g < groups; ++g)
    {
        xy += sxy[g] - sx[g] * sy[g] / count;
        xx += sxx[g] - sx[g] * sx[g] / count;
        yy += syy[g] - sy[g] * sy[g] / count;
    }

    return (float) (xy / std::sqrt (std::max (0.0, xx) * std::max (0.0, yy) + 1e-30));
}

/** The frames of one track that a window's correlations read, as rows of `groups` values (floored
    band sums), each column shifted by a constant to keep single-precision sums small. Only the
    frames listed are kept; prefix sums of the values and their squares run along the list. */
template <int groups> struct OtherFrames
{
    std::vector<int32_t> frames;    // ascending
    std::vector<int32_t> positions; // (frame - first) / step
    int32_t first = 0;              // the first frame that could be listed
    std::vector<float> values;      // frames.size() x groups
    std::vector<double> sum;        // (frames.size() + 1) x groups
    std::vector<double> sumSquares;
    std::vector<float> levels; // broadband level of each listed frame, when levels are given

    void build (const Rows& other, const std::vector<uint8_t>& active, const float* otherLevels, int32_t lo, int32_t hi,
                int32_t step)
    {
        frames.clear();
        positions.clear();
        values.clear();
        levels.clear();
        first = lo;

        for (int32_t g = lo; g < hi; g += step)
            if ((size_t) g < active.size() && active[(size_t) g] != 0)
            {
                frames.push_back (g);
                positions.push_back ((g - lo) / step);

                if (otherLevels != nullptr)
                    levels.push_back (otherLevels[g]);
            }

        values.resize (frames.size() * groups);
        std::array<double, groups> mean{};

        for (size_t i = 0; i < frames.size(); ++i)
        {
            const float* r = other.row (frames[i]);
            float* v = values.data() + i * groups;

            for (int g = 0; g < groups; ++g)
            {
                float s = 0.0f;

                for (int j = 0; j < bands / groups; ++j)
                    s += std::max (floorDb, r[g * (bands / groups) + j]);

                v[g] = s;
                mean[(size_t) g] += s;
            }
        }

        for (auto& m : mean)
            m = frames.empty() ? 0.0 : m / (double) frames.size();

        sum.assign ((frames.size() + 1) * groups, 0.0);
        sumSquares.assign ((frames.size() + 1) * groups, 0.0);

        for (size_t i = 0; i < frames.size(); ++i)
        {
            float* v = values.data() + i * groups;

            for (int g = 0; g < groups; ++g)
            {
                v[g] = (float) (v[g] - mean[(size_t) g]);
                sum[(i + 1) * groups + (size_t) g] = sum[i * groups + (size_t) g] + v[g];
                sumSquares[(i + 1) * groups + (size_t) g] = sumSquares[i * groups + (size_t) g] + (double) v[g] * v[g];
            }
        }
    }

    size_t firstAtOrAfter (int32_t frame) const
    {
        return (size_t) (std::lower_bound (frames.begin(), frames.end(), frame) - frames.begin());
    }
};

/** This track's frames from, from + step, ... below to as floored, centred group sums and squares. */
template <int groups>
void windowValues (const Rows& mine, int32_t from, int32_t to, int32_t step, std::vector<float>& x,
                   std::vector<float>& xx)
{
    const auto count = (size_t) ((to - from + step - 1) / step);
    x.resize (count * groups);
    xx.resize (count * groups);
    std::array<double, groups> mean{};

    for (size_t i = 0; i < count; ++i)
    {
        const float* r = mine.row (from + (int32_t) i * step);

        for (int g = 0; g < groups; ++g)
        {
            float s = 0.0f;

            for (int j = 0; j < bands / groups; ++j)
                s += std::max (floorDb, r[g * (bands / groups) + j]);

            x[i * groups + (size_t) g] = s;
            mean[(size_t) g] += s;
        }
    }

    for (size_t i = 0; i < count; ++i)
        for (int g = 0; g < groups; ++g)
        {
            auto& v = x[i * groups + (size_t) g];
            v = (float) (v - mean[(size_t) g] / (double) count);
            xx[i * groups + (size_t) g] = v * v;
        }
}

using v4 = float __attribute__ ((vector_size (16)));

inline v4 load4 (const float* p) noexcept
{
    v4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

/** Broadband levels of both tracks for the rule that a frame pair counts only where the other
    microphone is clearly louder than this one. */
struct LouderRule
{
    const float* mine = nullptr;  // one level per frame of this track
    const float* other = nullptr; // one level per frame of the other track
};

/** Where the other speaker's voice stands out in a frame pair: the other microphone at least this
    much louder than this one. Where this speaker talks, the other microphone holds only this
    speaker's own leak, and such frames pair two different relations of level between the
    microphones. */
constexpr float louderByDb = 3.0f;

/** The band correlations of one window over many lags: bandCorrelation (mine, other, active, from, to,
    lag, step, bands / groups) up to rounding. What does not depend on the lag (this window's group
    sums, the other track's active frames and their running sums) is prepared once. With a louder
    rule, a frame pair counts only when the other microphone is clearly louder there. */
template <int groups, int step> struct LagCorrelator
{
    std::vector<float> x, xx;
    std::vector<float> xLevels; // this window's frames' levels, with a louder rule
    OtherFrames<groups> other;
    int32_t from = 0, to = 0, m = 0;
    bool louder = false;

    /** Prepares the lags firstLag .. lastLag that differ from firstLag by multiples of step. */
    void prepare (const Rows& mine, const Rows& otherRows, const std::vector<uint8_t>& active, int32_t windowFrom,
                  int32_t windowTo, int64_t firstLag, int64_t lastLag, LouderRule rule = {})
    {
        from = windowFrom;
        to = windowTo;
        m = otherRows.frames;
        louder = rule.mine != nullptr && rule.other != nullptr;
        windowValues<groups> (mine, from, to, step, x, xx);
        xLevels.clear();

        if (louder)
            for (int32_t f = from; f < to; f += step)
                xLevels.push_back (rule.mine[f] + louderByDb);

        // The frames read there, f - lag, all lie in one residue class of step.
        const int64_t lo64 = (int64_t) from - lastLag;
        int64_t lo = std::max<int64_t> (lo64, 0);
        lo += ((lo - lo64) % step + step) % step;
        lo = std::min<int64_t> (lo, m);
        const int64_t hi = std::min<int64_t> ((int64_t) to - firstLag, m);
        other.build (otherRows, active, louder ? rule.other : nullptr, (int32_t) lo, (int32_t) std::max (lo, hi), step);
    }

    float at (int32_t lag) const;

private:
    template <bool louderRule> float correlate (int32_t lag, size_t i0, size_t i1) const;
};

template <int groups, int step> float LagCorrelator<groups, step>::at (int32_t lag) const
{
    if ((int64_t) from - lag < 0 || (int64_t) to - lag > m)
        return -2.0f;

    const size_t i0 = other.firstAtOrAfter (from - lag);
    const size_t i1 = other.firstAtOrAfter (to - lag);
    return louder ? correlate<true> (lag, i0, i1) : correlate<false> (lag, i0, i1);
}

/** The correlation over the listed frames i0 .. i1 - 1 there. Without the louder rule every listed
    pair counts and the other track's sums come from its running sums; with it, each pair counts or
    not, and the other track's sums are taken along with this track's. */
template <int groups, int step>
template <bool louderRule>
float LagCorrelator<groups, step>::correlate (int32_t lag, size_t i0, size_t i1) const
{
    int64_t counted = louderRule ? 0 : (int64_t) (i1 - i0);

    if (! louderRule && counted * step < (to - from) / 8)
        return -2.0f;

    double sx[groups] = {}, sxx[groups] = {}, sxy[groups] = {}, sy[groups] = {}, syy[groups] = {};

    if constexpr (! louderRule)
        for (int g = 0; g < groups; ++g)
        {
            sy[g] = other.sum[i1 * groups + (size_t) g] - other.sum[i0 * groups + (size_t) g];
            syy[g] = other.sumSquares[i1 * groups + (size_t) g] - other.sumSquares[i0 * groups + (size_t) g];
        }

    // Listed frame g there pairs with frame g + lag here, whose index among this window's frames is
    // (g - first listed frame) / step plus a constant of the lag.
    const auto base = ((int64_t) other.first + lag - from) / step;

    // Four groups a vector; twelve at most at a time, so the sums stay in registers.
    constexpr int lanes = groups % 12 == 0 ? 3 : groups / 4;
    constexpr int passes = groups / (4 * lanes);
    static_assert (passes * lanes * 4 == groups);

    for (int pass = 0; pass < passes; ++pass)
    {
        const int offset = pass * lanes * 4;

        for (size_t chunk = i0; chunk < i1; chunk += chunkFrames)
        {
            v4 ax[lanes] = {}, axx[lanes] = {}, axy[lanes] = {}, ay[lanes] = {}, ayy[lanes] = {};
            const size_t end = std::min (i1, chunk + chunkFrames);

            for (size_t i = chunk; i < end; ++i)
            {
                const auto index = (size_t) (base + other.positions[i]);

                if constexpr (louderRule)
                {
                    if (! (other.levels[i] >= xLevels[index]))
                        continue;

                    if (pass == 0)
                        ++counted;
                }

                const float* px = x.data() + index * groups + offset;
                const float* pxx = xx.data() + index * groups + offset;
                const float* py = other.values.data() + i * groups + offset;

#pragma GCC unroll 4
                for (int l = 0; l < lanes; ++l)
                {
                    const v4 vx = load4 (px + 4 * l);
                    const v4 vy = load4 (py + 4 * l);
                    ax[l] += vx;
                    axx[l] += load4 (pxx + 4 * l);
                    axy[l] += vx * vy;

                    if constexpr (louderRule)
                    {
                        ay[l] += vy;
                        ayy[l] += vy * vy;
                    }
                }
            }

            for (int l = 0; l < lanes; ++l)
                for (int k = 0; k < 4; ++k)
                {
                    const int g = offset + 4 * l + k;
                    sx[g] += ax[l][k];
                    sxx[g] += axx[l][k];
                    sxy[g] += axy[l][k];

                    if constexpr (louderRule)
                    {
                        sy[g] += ay[l][k];
                        syy[g] += ayy[l][k];
                    }
                }
        }
    }

    if (louderRule && counted * step < (to - from) / 8)
        return -2.0f;

    if (counted == 0)
        return 0.0f;

    return pooledCorrelation<groups> (sx, sxx, sxy, sy, syy, (double) counted);
}

double powerOf (double db)
{
    return std::exp (db * (std::numbers::ln10 / 10.0));
}

double dbOf (double power)
{
    return 10.0 * std::log10 (power + 1e-20);
}

/** The per-frame prediction of a found leak (the three margin vectors). Returns false when cancelled. */
bool predictLeak (const Rows& mine, const Rows& other, const std::vector<float>& own, const std::vector<Window>& good,
                  int32_t W, LeakResult& result, const CancelCheck& cancelled)
{
    const int32_t n = mine.frames, m = other.frames;

    std::array<double, bands> floorPower{};
    double F = 0.0;
    {
        std::vector<float> column ((size_t) n);

        for (int b = 0; b < bands; ++b)
        {
            for (int32_t p = 0; p < n; ++p)
                column[(size_t) p] = mine.row (p)[b];

            const float floorBand = std::max (-110.0f, percentileDb (column, 0.1));
            floorPower[(size_t) b] = powerOf (floorBand);
            F += floorPower[(size_t) b];
        }
    }
    const double floorTotalDb = dbOf (F);

    if (cancelled && cancelled())
        return false;

    const auto g = good.size();
    size_t j = 0;
    std::array<float, bands> recent{}, margins{};

    for (int32_t p = 0; p < n; ++p)
    {
        if ((p & 8191) == 8191 && cancelled && cancelled())
            return false;

        while (j + 1 < g && p >= good[j + 1].start + W / 2)
            ++j;

        const Window& A = good[j];
        const Window& B = good[std::min (j + 1, g - 1)];
        double u = 0.0;

        if (B.start > A.start)
            u = std::clamp ((double) (p - (A.start + W / 2)) / (double) (B.start - A.start), 0.0, 1.0);

        const int32_t d = roundEven (A.bestLag + u * (B.bestLag - A.bestLag));

        // The other track's level at the lagged position with a room tail decaying 2.5 dB a frame:
        // frames p - d + 1 .. p - d - 1 in full, then up to 11 frames further back.
        const int64_t newest = (int64_t) p - d + 1;
        recent.fill (-1e30f);
        bool any = false;

        for (int64_t q = newest; q >= newest - 13; --q)
        {
            if (q < 0 || q >= m)
                continue;

            any = true;
            const float decay = 2.5f * (float) std::max<int64_t> (0, newest - 2 - q);
            const float* r = other.row ((int32_t) q);

            for (int b = 0; b < bands; ++b)
                recent[(size_t) b] = std::max (recent[(size_t) b], r[b] - decay);
        }

        if (! any)
            recent.fill (-200.0f);

        const float* mineRow = mine.row (p);
        double P = 0.0;

        for (int b = 0; b < bands; ++b)
        {
            const double o = A.bandLeakDb[(size_t) b] + u * (B.bandLeakDb[(size_t) b] - A.bandLeakDb[(size_t) b]);
            const double Pb = powerOf (o + recent[(size_t) b]);
            P += Pb;
            margins[(size_t) b] = (float) (mineRow[b] - dbOf (floorPower[(size_t) b] + Pb));
        }

        std::nth_element (margins.begin(), margins.begin() + 2, margins.end(), std::greater<float>());
        result.bandMarginDb[(size_t) p] = margins[2];
        result.ownMarginDb[(size_t) p] = (float) (own[(size_t) p] - dbOf (P + F));
        result.leakAboveFloorDb[(size_t) p] = (float) (dbOf (P) - floorTotalDb);
    }

    return true;
}
} // namespace

LeakResult detectLeak (const BandProfile& mineProfile, const BandProfile& otherProfile, double maxLagSeconds,
                       const CancelCheck& cancelled)
{
    juce::ScopedNoDenormals noDenormals;
    LeakResult result;

    const int32_t n = std::max (0, mineProfile.frameCount);
    const int32_t m = std::max (0, otherProfile.frameCount);
    result.ownMarginDb.assign ((size_t) n, 99.0f);
    result.leakAboveFloorDb.assign ((size_t) n, -99.0f);
    result.bandMarginDb.assign ((size_t) n, 99.0f);

    auto isCancelled = [&cancelled] { return cancelled && cancelled(); };

    const double period = mineProfile.framePeriod;

    // Profiles of different frame rates would pair unrelated frames.
    if (n < 200 || m < 200 || ! (period > 0.0) || ! std::isfinite (period) ||
        std::abs (otherProfile.framePeriod - period) > 1e-9 * period)
        return result;

    const Rows mine (mineProfile), other (otherProfile);
    const double fps = 1.0 / period;

    // Where the other speaker talks.
    const auto levels = broadbandLevels (otherProfile);
    const float p10 = percentileDb (levels, 0.1);
    const float p95 = percentileDb (levels, 0.95);
    const float threshold = std::max (p95 - 25.0f, std::max (p10, -100.0f) + 20.0f);
    std::vector<uint8_t> active ((size_t) m);

    for (int32_t f = 0; f < m; ++f)
        active[(size_t) f] = levels[(size_t) f] >= threshold ? 1 : 0;

    // Candidate windows.
    const int32_t W = std::max (1, roundEven (8.0 * fps));
    const int32_t windowStep = std::max (1, roundEven (2.0 * fps));
    const int32_t need = roundEven (1.5 * fps);
    std::vector<Window> windows;

    for (int64_t start = 0; start + W <= n; start += windowStep)
    {
        int32_t count = 0;

        for (int64_t f = start; f < start + W && f < m; ++f)
            count += active[(size_t) f];

        if (count >= need)
        {
            Window w;
            w.start = (int32_t) start;
            w.activeFrames = count;
            windows.push_back (w);
        }
    }

    result.windows = (int32_t) windows.size();

    if (windows.empty())
        return result;

    // A lag beyond both tracks can never be correlated: no need to try it.
    const double lagLimit = std::isfinite (maxLagSeconds) ? std::max (0.0, maxLagSeconds) * fps : 0.0;
    const int32_t maxLag = roundEven (std::min (lagLimit, (double) n + (double) m));

    // Wide search over the most active windows; equal activity ranks the earlier window first.
    std::vector<size_t> ranked (windows.size());

    for (size_t i = 0; i < ranked.size(); ++i)
        ranked[i] = i;

    std::stable_sort (ranked.begin(), ranked.end(),
                      [&windows] (size_t a, size_t b) { return windows[a].activeFrames > windows[b].activeFrames; });

    // Both searches pair frames only where the other microphone is clearly louder, as the leak's
    // level is measured below.
    const auto ownLevels = broadbandLevels (mineProfile);
    const LouderRule louder{ ownLevels.data(), levels.data() };
    std::vector<int32_t> wideLags;
    LagCorrelator<wideGroups, 2> wide;

    for (size_t r = 0; r < std::min<size_t> (16, ranked.size()); ++r)
    {
        const int32_t from = windows[ranked[r]].start, to = from + W;
        float best = -2.0f;
        int32_t bestLag = 0;

        // Every second lag; a few hundred at a time between looks at the cancel check.
        for (int64_t first = -maxLag; first <= maxLag; first += 2 * lagsBetweenCancelChecks)
        {
            if (isCancelled())
                return result;

            const int64_t last = std::min<int64_t> (maxLag, first + 2 * (lagsBetweenCancelChecks - 1));
            wide.prepare (mine, other, active, from, to, first, last, louder);

            for (int64_t L = first; L <= last; L += 2)
            {
                const float c = wide.at ((int32_t) L);

                if (c > best)
                {
                    best = c;
                    bestLag = (int32_t) L;
                }
            }
        }

        if (best >= 0.45f)
            wideLags.push_back (bestLag);
    }

    // Consensus: the wide lag with the most others within 6 frames, the earliest on ties.
    int bestSupport = 0;
    int32_t consensus = 0;

    for (auto a : wideLags)
    {
        const auto support =
            (int) std::count_if (wideLags.begin(), wideLags.end(), [a] (int32_t b) { return std::abs (b - a) <= 6; });

        if (support > bestSupport)
        {
            bestSupport = support;
            consensus = a;
        }
    }

    if (bestSupport < 2)
        return result;

    // Precise search of every window around the lag, following it from window to window.
    const int32_t half = roundEven (0.5 * fps);
    int32_t centre = consensus;
    std::vector<float> scores, correlations;
    std::vector<float> differences, sources;
    std::vector<int32_t> measuredFrames;
    const int32_t minMeasuredFrames = std::max (1, roundEven (0.5 * fps));
    LagCorrelator<bands, 1> precise;

    for (auto& w : windows)
    {
        if (isCancelled())
            return result;

        const int32_t from = w.start, to = from + W;
        precise.prepare (mine, other, active, from, to, centre - half, centre + half, louder);

        correlations.clear();

        for (int32_t L = centre - half; L <= centre + half; ++L)
        {
            const float c = precise.at (L);
            correlations.push_back (c);

            if (c > w.bestScore)
            {
                w.bestScore = c;
                w.bestLag = L;
            }
        }

        // The peak between frames: a parabola through the best lag and its two neighbours.
        w.lag = w.bestLag;
        const auto k = (size_t) (w.bestLag - (centre - half));

        if (k > 0 && k + 1 < correlations.size() && correlations[k - 1] > -2.0f && correlations[k + 1] > -2.0f)
        {
            const double a = correlations[k - 1], b = correlations[k], c = correlations[k + 1];
            const double curvature = a - 2.0 * b + c;

            if (curvature < 0.0)
                w.lag += std::clamp (0.5 * (a - c) / curvature, -0.5, 0.5);
        }

        w.good = w.bestScore >= 0.6f;

        if (! w.good)
            continue;

        scores.push_back (w.bestScore);
        centre = w.bestLag;

        // The leak is measured where the other speaker's voice stands out: its microphone is active and
        // at least 3 dB louder than this one. Where this speaker talks, the other microphone holds
        // this speaker's leak, and where a third speaker talks both hold that speaker's leak; those
        // frames correlate at the same lag but would measure the wrong leak.
        measuredFrames.clear();

        for (int32_t f = from; f < to; ++f)
        {
            const int64_t q = (int64_t) f - w.bestLag;

            if (q >= 0 && q < m && active[(size_t) q] != 0 && levels[(size_t) q] >= ownLevels[(size_t) f] + louderByDb)
                measuredFrames.push_back (f);
        }

        w.measured = (int32_t) measuredFrames.size() >= minMeasuredFrames;

        for (int b = 0; b < bands && w.measured; ++b)
        {
            differences.clear();
            sources.clear();

            for (auto f : measuredFrames)
            {
                const float source = other.row (f - w.bestLag)[b];
                differences.push_back (mine.row (f)[b] - source);
                sources.push_back (source);
            }

            w.bandLeakDb[(size_t) b] = percentileDb (differences, 0.5);
            w.bandSourceDb[(size_t) b] = percentileDb (sources, 0.5);
        }
    }

    std::vector<Window> good, measured;

    for (auto& w : windows)
    {
        if (w.good)
            good.push_back (w);

        if (w.good && w.measured)
            measured.push_back (w);
    }

    result.goodWindows = (int32_t) good.size();

    if (good.size() < 3)
        return result;

    std::vector<float> lags, leakLevels;

    for (auto& w : good)
    {
        lags.push_back ((float) w.lag);
        result.lags.push_back ({ (w.start + W / 2) / fps, w.lag / fps });
    }

    for (auto& w : measured)
    {
        // The leak's power over the source's, band by band as the source speaks. A plain mean of the
        // band offsets would let bands where both microphones hear only their own noise (offset near
        // 0 dB) outweigh the bands that carry the voice.
        double leakPower = 0.0, sourcePower = 0.0;

        for (int b = 0; b < bands; ++b)
        {
            leakPower += powerOf ((double) w.bandLeakDb[(size_t) b] + w.bandSourceDb[(size_t) b]);
            sourcePower += powerOf (w.bandSourceDb[(size_t) b]);
        }

        leakLevels.push_back (sourcePower > 0.0 ? (float) (10.0 * std::log10 (leakPower / sourcePower + 1e-20))
                                                : -200.0f);
    }

    result.score = percentileDb (scores, 0.5);
    result.delaySeconds = (float) (percentileDb (lags, 0.5) / fps);
    result.leakDb = percentileDb (leakLevels, 0.5);
    // No leak level without windows that measured it.
    result.found = (int64_t) result.goodWindows * 5 >= result.windows && result.score >= 0.65f &&
                   measured.size() >= 3 && result.leakDb <= -4.0f;

    if (! result.found)
        return result;

    if (! predictLeak (mine, other, ownLevels, measured, W, result, cancelled))
    {
        // Cancelled while predicting: as if it had stopped at the last window.
        result.found = false;
        result.ownMarginDb.assign ((size_t) n, 99.0f);
        result.leakAboveFloorDb.assign ((size_t) n, -99.0f);
        result.bandMarginDb.assign ((size_t) n, 99.0f);
    }

    return result;
}

std::vector<float> bandCorrelations (const BandProfile& mine, const BandProfile& other,
                                     const std::vector<uint8_t>& active, int32_t from, int32_t to, int32_t firstLag,
                                     int32_t lagStep, int32_t lagCount, int32_t step, int32_t groupSize)
{
    std::vector<float> result ((size_t) std::max (0, lagCount), -2.0f);
    auto lagAt = [&] (int32_t k) { return (int64_t) firstLag + (int64_t) k * lagStep; };
    const bool lagsFit = lagCount <= 0 || (lagAt (lagCount - 1) >= INT32_MIN && lagAt (lagCount - 1) <= INT32_MAX);

    if (result.empty() || ! lagsFit)
        return result;

    const Rows mineRows (mine), otherRows (other);
    const bool windowFits = from >= 0 && to > from && to <= mineRows.frames;

    auto run = [&] (auto& correlator)
    {
        if (! windowFits)
            return;

        const int64_t lo = std::min (lagAt (0), lagAt (lagCount - 1)), hi = std::max (lagAt (0), lagAt (lagCount - 1));
        correlator.prepare (mineRows, otherRows, active, from, to, lo, hi);

        for (int32_t k = 0; k < lagCount; ++k)
            result[(size_t) k] = correlator.at ((int32_t) lagAt (k));
    };

    if (step == 2 && groupSize == wideGroupSize && lagStep % 2 == 0)
    {
        LagCorrelator<wideGroups, 2> correlator;
        run (correlator);
    }
    else if (step == 1 && groupSize == 1)
    {
        LagCorrelator<bands, 1> correlator;
        run (correlator);
    }
    else
    {
        for (int32_t k = 0; k < lagCount; ++k)
            result[(size_t) k] = bandCorrelation (mine, other, active, from, to, (int32_t) lagAt (k), step, groupSize);
    }

    return result;
}

} // namespace vl
