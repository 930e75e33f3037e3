#include "LeakDetection.h"

#include "BandProfile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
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
    bool agrees = false;   // its best lag within 2 frames of the lag followed so far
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

    /** A view of `frames` rows held elsewhere (which must outlive it). */
    Rows (const std::vector<float>& values, int32_t frameCount) : data (values.data()), frames (frameCount) {}

    Rows (Rows&&) = default;
    Rows (const Rows&) = delete;
    Rows& operator= (const Rows&) = delete;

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

    // Rows held at the noise floor throughout vary by rounding alone: no evidence either way (their
    // ratio could be anything).
    if (xx <= 1e-3 * count || yy <= 1e-3 * count)
        return 0.0f;

    return (float) std::clamp (xy / std::sqrt (xx * yy), -1.0, 1.0);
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
    std::vector<double> sum;        // (frames.size() + 1) x groups; empty when levels are given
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

        // With levels (the louder rule) each lag sums the pairs it counts itself: no running sums.
        const bool running = otherLevels == nullptr;
        sum.assign (running ? (frames.size() + 1) * groups : 0, 0.0);
        sumSquares.assign (running ? (frames.size() + 1) * groups : 0, 0.0);

        for (size_t i = 0; i < frames.size(); ++i)
        {
            float* v = values.data() + i * groups;

            for (int g = 0; g < groups; ++g)
                v[g] = (float) (v[g] - mean[(size_t) g]);

            if (running)
                for (int g = 0; g < groups; ++g)
                {
                    sum[(i + 1) * groups + (size_t) g] = sum[i * groups + (size_t) g] + v[g];
                    sumSquares[(i + 1) * groups + (size_t) g] =
                        sumSquares[i * groups + (size_t) g] + (double) v[g] * v[g];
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

/** A window agrees with the delay followed so far when its precise peak lies this close to it and
    correlates at least this much; so many agreeing windows, at least half of those that could be
    compared, make a leak. */
constexpr int32_t agreeingFrames = 2;
constexpr float agreeingScore = 0.3f;
constexpr int32_t minAgreeingWindows = 8;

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

/** 10^(dB / 10) and its inverse to about 1e-4 dB, without the library's calls, so that a whole
    profile's values go through them quickly (the search rows need two per value). */
inline float powerOfDb (float db) noexcept
{
    const float y = std::clamp (db * 0.33219281f, -126.0f, 126.0f); // log2 of the power
    const float whole = std::floor (y);
    const float f = y - whole;
    // 2^f on [0, 1).
    const float p =
        1.0f + f * (0.69314720f + f * (0.24022652f + f * (0.05550411f + f * (0.00961813f + f * 0.00133336f))));
    const auto bits = (uint32_t) ((int32_t) whole + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

inline float dbOfPower (float power) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &power, sizeof (bits));
    const auto exponent = (int32_t) ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy (&m, &bits, sizeof (m));
    // log2 (m) on [1, 2) through t = (m - 1) / (m + 1): 2 / ln 2 (t + t^3 / 3 + t^5 / 5 + t^7 / 7).
    const float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    const float log2m = t * (2.88539008f + t2 * (0.96179669f + t2 * (0.57707801f + t2 * 0.41219858f)));
    return 3.01029996f * ((float) exponent + log2m);
}

/** A track's rows as the correlations read them. Each band's power is averaged over three frames
    (at high rates the band profile's short windows leave noise ragged from frame to frame), then
    held up at the band's noise floor, its mean power over the track's quietest frames: the room
    noise, which the microphones do not share, then no longer weighs in, and only what rises above
    it is correlated. */
std::vector<float> searchBands (const BandProfile& p, const std::vector<float>& levels)
{
    const Rows rows (p);
    const int32_t frames = rows.frames;
    std::vector<float> values ((size_t) frames * bands);
    const float quietLevel = percentileDb (levels, 0.15);
    std::array<double, bands> quietPower{};
    double quietFrames = 0.0;

    // Powers of the frames before, at and after the one being smoothed.
    std::array<float, bands> before{}, at{}, after{};
    const auto powers = [&rows] (int32_t f, std::array<float, bands>& out)
    {
        const float* r = rows.row (f);
        for (int b = 0; b < bands; ++b)
            out[(size_t) b] = powerOfDb (std::max (-200.0f, r[b]));
    };

    if (frames > 0)
        powers (0, at);

    for (int32_t f = 0; f < frames; ++f)
    {
        if (f + 1 < frames)
            powers (f + 1, after);

        const float neighbours = (f > 0 ? 1.0f : 0.0f) + (f + 1 < frames ? 1.0f : 0.0f);
        const float weight = 1.0f / (1.0f + neighbours);
        const bool quiet = (size_t) f < levels.size() && levels[(size_t) f] <= quietLevel;
        float* out = values.data() + (size_t) f * bands;

        for (int b = 0; b < bands; ++b)
        {
            const float sum =
                at[(size_t) b] + (f > 0 ? before[(size_t) b] : 0.0f) + (f + 1 < frames ? after[(size_t) b] : 0.0f);
            const float smoothed = sum * weight;
            out[b] = dbOfPower (smoothed + 1e-20f);

            if (quiet)
                quietPower[(size_t) b] += smoothed;
        }

        quietFrames += quiet ? 1.0 : 0.0;
        before = at;
        at = after;
    }

    if (quietFrames > 0.0)
    {
        std::array<float, bands> floors{};

        for (int b = 0; b < bands; ++b)
            floors[(size_t) b] = (float) dbOf (quietPower[(size_t) b] / quietFrames);

        for (int32_t f = 0; f < frames; ++f)
        {
            float* v = values.data() + (size_t) f * bands;

            for (int b = 0; b < bands; ++b)
                v[b] = std::max (v[b], floors[(size_t) b]);
        }
    }

    return values;
}

/** 10 log10 (power + 1e-20) to within roughDbError for a finite power that is not negative; not
    finite otherwise. Several times faster than dbOf, for ranking values before taking a few exactly. */
constexpr double roughDbError = 0.01;

inline double roughDbOf (double power) noexcept
{
    const double x = power + 1e-20;

    if (! (x >= std::numeric_limits<double>::min() && x <= std::numeric_limits<double>::max()))
        return std::numeric_limits<double>::quiet_NaN();

    uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const auto exponent = (int32_t) ((bits >> 52) & 0x7ff) - 1023;
    bits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
    double m;
    std::memcpy (&m, &bits, sizeof (m));
    // log2 (m) on [1, 2) through t = (m - 1) / (m + 1): 2 / ln 2 (t + t^3 / 3 + t^5 / 5 + t^7 / 7),
    // off by under 2e-5 (6e-5 dB).
    const double t = (m - 1.0) / (m + 1.0), t2 = t * t;
    const double log2m =
        t * (2.8853900817779268 + t2 * (0.96179669392597560 + t2 * (0.57707801635558536 + t2 * 0.41219858311113240)));
    return 3.0102999566398120 * ((double) exponent + log2m);
}

/** The per-frame prediction of a found leak (the three margin vectors). Returns false when cancelled. */
bool predictLeak (const Rows& mine, const Rows& other, const std::vector<float>& own, const std::vector<Window>& good,
                  int32_t W, LeakResult& result, const CancelCheck& cancelled)
{
    const int32_t n = mine.frames, m = other.frames;

    std::array<double, bands> floorPower{};
    double F = 0.0;
    {
        // The bands' columns eight at a time, each pass over the rows filling eight.
        constexpr int together = 8;
        static_assert (bands % together == 0);
        std::vector<std::vector<float>> columns (together, std::vector<float> ((size_t) n));

        for (int first = 0; first < bands; first += together)
        {
            for (int32_t p = 0; p < n; ++p)
            {
                const float* r = mine.row (p) + first;

                for (int c = 0; c < together; ++c)
                    columns[(size_t) c][(size_t) p] = r[c];
            }

            for (int b = first; b < first + together; ++b)
            {
                const float floorBand = std::max (-110.0f, percentileInPlace (columns[(size_t) (b - first)], 0.1));
                floorPower[(size_t) b] = powerOf (floorBand);
                F += floorPower[(size_t) b];
            }
        }
    }
    const double floorTotalDb = dbOf (F);

    if (cancelled && cancelled())
        return false;

    const auto g = good.size();
    size_t j = 0;
    std::array<float, bands> recent{}, margins{};
    std::array<double, bands> heard{}, rough{}, ranked{};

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
        bool roughOk = true;

        for (int b = 0; b < bands; ++b)
        {
            const double o = A.bandLeakDb[(size_t) b] + u * (B.bandLeakDb[(size_t) b] - A.bandLeakDb[(size_t) b]);
            const double Pb = powerOf (o + recent[(size_t) b]);
            P += Pb;
            heard[(size_t) b] = floorPower[(size_t) b] + Pb;
            rough[(size_t) b] = mineRow[b] - roughDbOf (heard[(size_t) b]);
            roughOk = roughOk && std::isfinite (rough[(size_t) b]);
        }

        // Only the third largest margin is kept: the exact logarithm is needed only for the bands
        // whose rough margin could be among the three largest.
        size_t candidates = 0;

        if (roughOk)
        {
            ranked = rough;
            std::nth_element (ranked.begin(), ranked.begin() + 2, ranked.end(), std::greater<double>());
            const double least = ranked[2] - 2.0 * roughDbError;

            for (size_t b = 0; b < (size_t) bands; ++b)
                if (rough[b] >= least)
                    margins[candidates++] = (float) (mineRow[b] - dbOf (heard[b]));
        }
        else
        {
            for (size_t b = 0; b < (size_t) bands; ++b)
                margins[candidates++] = (float) (mineRow[b] - dbOf (heard[b]));
        }

        std::nth_element (margins.begin(), margins.begin() + 2, margins.begin() + (std::ptrdiff_t) candidates,
                          std::greater<float>());
        result.bandMarginDb[(size_t) p] = margins[2];
        result.ownMarginDb[(size_t) p] = (float) (own[(size_t) p] - dbOf (P + F));
        result.leakAboveFloorDb[(size_t) p] = (float) (dbOf (P) - floorTotalDb);
    }

    return true;
}
} // namespace

namespace
{
/** What both the near and the far searches of one pair share: the rows, where the other speaker
    talks, and the candidate windows. The tracks' prepared values must be their profiles'. */
struct Pair
{
    Pair (const BandProfile& mineProfile, const LeakTrack& mineTrack, const BandProfile& otherProfile,
          const LeakTrack& otherTrack)
        : mine (mineProfile), other (otherProfile), levels (otherTrack.levelsDb), ownLevels (mineTrack.levelsDb),
          mineSearch (mineTrack.searchDb, mine.frames), otherSearch (otherTrack.searchDb, other.frames)
    {
    }

    Rows mine, other;
    const std::vector<float>& levels;    // the other track's broadband level per frame
    const std::vector<float>& ownLevels; // this track's
    Rows mineSearch, otherSearch;        // as the correlations read them
    std::vector<uint8_t> active;         // the other speaker talks
    std::vector<Window> windows;         // the near search's candidate windows
    int32_t n = 0, m = 0, W = 0;
    double fps = 100.0;
};

/** Lags lo .. hi (both even-aligned with lo) for the wide search. */
struct LagRange
{
    int64_t lo = 0, hi = 0;
};

/** The wide, consensus and precise stages over the given lag ranges, filling `result` as far as they
    get. byAgreementOnly: a few good windows are not enough, most must agree (for a far delay, where
    the recordings have little in common and many delays were looked at). Returns false when
    cancelled. */
bool searchPair (const Pair& pair, std::vector<Window> windows, const std::vector<LagRange>& ranges,
                 bool byAgreementOnly, LeakResult& result, const CancelCheck& cancelled)
{
    auto isCancelled = [&cancelled] { return cancelled && cancelled(); };
    const Rows& mine = pair.mine;
    const Rows& other = pair.other;
    const Rows& mineSearch = pair.mineSearch;
    const Rows& otherSearch = pair.otherSearch;
    const auto& levels = pair.levels;
    const auto& ownLevels = pair.ownLevels;
    const auto& active = pair.active;
    // The wide search's windows: the most active; equal activity ranks the earlier window first.
    std::vector<size_t> ranked (windows.size());

    for (size_t i = 0; i < ranked.size(); ++i)
        ranked[i] = i;

    std::stable_sort (ranked.begin(), ranked.end(),
                      [&windows] (size_t a, size_t b) { return windows[a].activeFrames > windows[b].activeFrames; });
    const int32_t n = pair.n, m = pair.m, W = pair.W;
    const double fps = pair.fps;

    // Both searches pair frames only where the other microphone is clearly louder, as the leak's
    // level is measured below.
    const LouderRule louder{ ownLevels.data(), levels.data() };
    std::vector<int32_t> wideLags;
    LagCorrelator<wideGroups, 2> wide;

    for (size_t r = 0; r < std::min<size_t> (16, ranked.size()); ++r)
    {
        const int32_t from = windows[ranked[r]].start, to = from + W;
        float best = -2.0f;
        int32_t bestLag = 0;

        // Every second lag; a few hundred at a time between looks at the cancel check.
        for (const auto& range : ranges)
            for (int64_t first = range.lo; first <= range.hi; first += 2 * lagsBetweenCancelChecks)
            {
                if (isCancelled())
                    return false;

                const int64_t last = std::min<int64_t> (range.hi, first + 2 * (lagsBetweenCancelChecks - 1));
                wide.prepare (mineSearch, otherSearch, active, from, to, first, last, louder);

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
        return true;

    // Precise search of every window around the lag, following it from window to window.
    const int32_t half = roundEven (0.5 * fps);
    int32_t centre = consensus;
    std::vector<float> correlations;
    std::vector<float> differences, sources;
    std::vector<int32_t> measuredFrames;
    const int32_t minMeasuredFrames = std::max (1, roundEven (0.5 * fps));
    LagCorrelator<bands, 1> precise;

    for (auto& w : windows)
    {
        if (isCancelled())
            return false;

        const int32_t from = w.start, to = from + W;
        precise.prepare (mineSearch, otherSearch, active, from, to, centre - half, centre + half, louder);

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
        w.agrees = w.bestScore >= agreeingScore && std::abs (w.bestLag - centre) <= agreeingFrames;

        if (! w.good && ! w.agrees)
            continue;

        // A window that agrees moves the centre by two frames at most, so a delay that changes
        // slowly is followed even where no window is good on its own.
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

            w.bandLeakDb[(size_t) b] = percentileInPlace (differences, 0.5);
            w.bandSourceDb[(size_t) b] = percentileInPlace (sources, 0.5);
        }
    }

    std::vector<Window> good, agreeing, measured;
    int32_t compared = 0;

    for (auto& w : windows)
    {
        if (w.good)
            good.push_back (w);
        if (w.agrees)
            agreeing.push_back (w);
        if (w.bestScore > -2.0f)
            ++compared;
    }

    result.goodWindows = (int32_t) good.size();
    result.agreeingWindows = (int32_t) agreeing.size();

    // The delay, level and score of a set of windows in order of start; the windows among them that
    // measured the leak's level go to `measured`.
    const auto summarise = [&] (const std::vector<Window>& used, LeakResult& into)
    {
        std::vector<float> usedScores, lags, leakLevels;
        measured.clear();
        into.lags.clear();

        for (auto& w : used)
        {
            usedScores.push_back (w.bestScore);
            lags.push_back ((float) w.lag);
            into.lags.push_back ({ (w.start + W / 2) / fps, w.lag / fps });

            if (! w.measured)
                continue;

            measured.push_back (w);

            // The leak's power over the source's, band by band as the source speaks. A plain mean of
            // the band offsets would let bands where both microphones hear only their own noise
            // (offset near 0 dB) outweigh the bands that carry the voice.
            double leakPower = 0.0, sourcePower = 0.0;

            for (int b = 0; b < bands; ++b)
            {
                leakPower += powerOf ((double) w.bandLeakDb[(size_t) b] + w.bandSourceDb[(size_t) b]);
                sourcePower += powerOf (w.bandSourceDb[(size_t) b]);
            }

            leakLevels.push_back (sourcePower > 0.0 ? (float) (10.0 * std::log10 (leakPower / sourcePower + 1e-20))
                                                    : -200.0f);
        }

        into.score = percentileDb (usedScores, 0.5);
        into.delaySeconds = (float) (percentileDb (lags, 0.5) / fps);
        into.leakDb = percentileDb (leakLevels, 0.5);
    };

    if (good.size() >= 3 && ! byAgreementOnly)
    {
        summarise (good, result);
        // No leak level without windows that measured it.
        result.found = (int64_t) result.goodWindows * 5 >= result.windows && result.score >= 0.65f &&
                       measured.size() >= 3 && result.leakDb <= -4.0f;
    }

    // A leak at the noise floor correlates weakly in every window, but at one delay window after
    // window: most of the windows that could be compared peaking within two frames of the delay
    // followed is evidence that no single window's score shows. Unrelated recordings peak anywhere
    // within the half second either side, so few of their windows agree.
    if (! result.found && (int32_t) agreeing.size() >= minAgreeingWindows && (int32_t) agreeing.size() * 2 >= compared)
    {
        auto byAgreement = result;
        summarise (agreeing, byAgreement);

        if (measured.size() >= 3 && byAgreement.leakDb <= -4.0f)
        {
            result = std::move (byAgreement);
            result.found = true;
        }
        else if (good.size() >= 3)
        {
            summarise (good, result); // the good windows' measures, as before
        }
    }

    if (! result.found)
    {
        if (good.size() < 3)
            result.lags.clear();
        return true;
    }

    if (! predictLeak (mine, other, ownLevels, measured, W, result, cancelled))
    {
        // Cancelled while predicting: as if it had stopped at the last window.
        result.found = false;
        result.ownMarginDb.assign ((size_t) n, 99.0f);
        result.leakAboveFloorDb.assign ((size_t) n, -99.0f);
        result.bandMarginDb.assign ((size_t) n, 99.0f);
        return false;
    }

    return true;
}

/** The 8 s windows of this track in which the other speaker, `lag` frames earlier, talks for at
    least 1.5 s. */
std::vector<Window> candidateWindows (const Pair& pair, int32_t lag)
{
    std::vector<Window> windows;
    const int32_t W = pair.W;
    const int32_t windowStep = std::max (1, roundEven (2.0 * pair.fps));
    const int32_t need = roundEven (1.5 * pair.fps);

    for (int64_t start = 0; start + W <= pair.n; start += windowStep)
    {
        int32_t count = 0;

        for (int64_t f = start; f < start + W; ++f)
            if (const int64_t q = f - lag; q >= 0 && q < pair.m)
                count += pair.active[(size_t) q];

        if (count >= need)
        {
            Window w;
            w.start = (int32_t) start;
            w.activeFrames = count;
            windows.push_back (w);
        }
    }

    return windows;
}

/** Where the other speaker talks, and the near search's candidate windows. */
void preparePair (Pair& pair, double period)
{
    pair.n = pair.mine.frames;
    pair.m = pair.other.frames;
    pair.fps = 1.0 / period;
    const int32_t m = pair.m;
    const double fps = pair.fps;

    // Where the other speaker talks.
    const auto& levels = pair.levels;
    const float p10 = percentileDb (levels, 0.1);
    const float p95 = percentileDb (levels, 0.95);
    const float threshold = std::max (p95 - 25.0f, std::max (p10, -100.0f) + 20.0f);
    pair.active.assign ((size_t) m, 0);

    for (int32_t f = 0; f < m; ++f)
        pair.active[(size_t) f] = levels[(size_t) f] >= threshold ? 1 : 0;

    pair.W = std::max (1, roundEven (8.0 * fps));
    pair.windows = candidateWindows (pair, 0);
}

LeakResult emptyResult (const BandProfile& mineProfile)
{
    LeakResult result;
    const auto n = (size_t) std::max (0, mineProfile.frameCount);
    result.ownMarginDb.assign (n, 99.0f);
    result.leakAboveFloorDb.assign (n, -99.0f);
    result.bandMarginDb.assign (n, 99.0f);
    return result;
}

/** Profiles that can be compared: long enough, and of one frame rate (else frames of unrelated
    moments would be paired). */
bool comparable (const BandProfile& mine, const BandProfile& other)
{
    const double period = mine.framePeriod;
    return mine.frameCount >= 200 && other.frameCount >= 200 && period > 0.0 && std::isfinite (period) &&
           std::abs (other.framePeriod - period) <= 1e-9 * period;
}

/** In-place forward FFT (or inverse, unscaled) of a power-of-two length, twiddles from a table. */
void transform (std::vector<std::complex<float>>& x, const std::vector<std::complex<float>>& twiddles, bool inverse)
{
    const size_t N = x.size();

    for (size_t i = 1, j = 0; i < N; ++i)
    {
        size_t bit = N >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
            std::swap (x[i], x[j]);
    }

    std::vector<std::complex<float>> stage (N / 2);

    for (size_t len = 2; len <= N; len <<= 1)
    {
        // This stage's twiddles side by side.
        const size_t stride = N / len, half = len / 2;

        for (size_t j = 0; j < half; ++j)
            stage[j] = inverse ? std::conj (twiddles[j * stride]) : twiddles[j * stride];

        for (size_t block = 0; block < N; block += len)
        {
            auto* lo = x.data() + block;
            auto* hi = lo + half;

            for (size_t j = 0; j < half; ++j)
            {
                const auto a = lo[j];
                const auto w = stage[j];
                const std::complex<float> b (hi[j].real() * w.real() - hi[j].imag() * w.imag(),
                                             hi[j].real() * w.imag() + hi[j].imag() * w.real());
                lo[j] = a + b;
                hi[j] = a - b;
            }
        }
    }
}

/** Delays beyond the near range, best first, that the whole of both recordings points to: each
    band group's level above the noise, its slow course taken out (so that who talks when does not
    count, only the quick rise and fall of syllables), correlated at every lag at once, the groups
    pooled and each lag's sum weighed against the number of frame pairs behind it. At most
    `count` lags, at least a second apart, each with 20 s of frames in common. */
std::vector<int32_t> farLags (const Pair& pair, int32_t nearLag, size_t count, const CancelCheck& cancelled)
{
    const int32_t n = pair.n, m = pair.m;
    // Frames four at a time (40 ms at 10 ms frames: syllables still rise and fall), in four groups of
    // six bands: what the wide search then checks around each lag needs no finer a guess.
    constexpr int decimation = 4;
    constexpr int groups = 4, groupSize = bands / groups;
    const auto dn = (size_t) (n / decimation), dm = (size_t) (m / decimation);
    size_t N = 1;

    while (N < dn + dm)
        N <<= 1;

    std::vector<std::complex<float>> twiddles (N / 2);

    for (size_t k = 0; k < N / 2; ++k)
    {
        const double angle = -2.0 * std::numbers::pi * (double) k / (double) N;
        twiddles[k] = { (float) std::cos (angle), (float) std::sin (angle) };
    }

    // One group's course with its slow part (a second's moving average) removed; where a mask is
    // given, nothing where it shows no activity.
    const int32_t slow = std::max (1, roundEven (0.5 * pair.fps / decimation));
    std::vector<float> series;
    std::vector<double> prefix;
    const auto groupSeries = [&] (const Rows& rows, size_t count, int g, const std::vector<uint8_t>* mask)
    {
        series.assign (count, 0.0f);

        for (size_t i = 0; i < count; ++i)
            for (int k = 0; k < decimation; ++k)
            {
                const float* r = rows.row ((int32_t) (i * decimation) + k);

                for (int j = 0; j < groupSize; ++j)
                    series[i] += std::max (floorDb, r[g * groupSize + j]) / (float) decimation;
            }

        prefix.assign (count + 1, 0.0);

        for (size_t i = 0; i < count; ++i)
            prefix[i + 1] = prefix[i] + series[i];

        for (size_t i = 0; i < count; ++i)
        {
            const size_t lo = i >= (size_t) slow ? i - (size_t) slow : 0, hi = std::min (count, i + (size_t) slow + 1);
            series[i] = (float) (series[i] - (prefix[hi] - prefix[lo]) / (double) (hi - lo));

            if (mask != nullptr && std::none_of (mask->begin() + (std::ptrdiff_t) (i * decimation),
                                                 mask->begin() + (std::ptrdiff_t) ((i + 1) * decimation),
                                                 [] (uint8_t a) { return a != 0; }))
                series[i] = 0.0f;
        }
    };

    std::vector<std::complex<float>> both (N), sum (N);

    for (int g = 0; g < groups; ++g)
    {
        if (cancelled && cancelled())
            return {};

        std::fill (both.begin(), both.end(), std::complex<float>());
        groupSeries (pair.mineSearch, dn, g, nullptr);

        for (size_t i = 0; i < dn; ++i)
            both[i].real (series[i]);

        groupSeries (pair.otherSearch, dm, g, &pair.active);

        for (size_t i = 0; i < dm; ++i)
            both[i].imag (series[i]);

        transform (both, twiddles, false);

        // The two real series' spectra from the one complex transform; their cross-spectrum added up.
        for (size_t k = 0; k < N; ++k)
        {
            const auto a = both[k], b = std::conj (both[(N - k) % N]);
            const auto X = 0.5f * (a + b), Y = std::complex<float> (0.0f, -0.5f) * (a - b);
            sum[k] += X * std::conj (Y);
        }
    }

    if (cancelled && cancelled())
        return {};

    transform (sum, twiddles, true);

    // Lag L (in decimated frames) pairs frame f here with f - L there: entry L mod N.
    const int64_t minCommon = (int64_t) std::llround (20.0 * pair.fps / decimation);
    struct Peak
    {
        int64_t lag;
        double z;
    };
    std::vector<Peak> peaks;

    for (int64_t L = -(int64_t) dm + 1; L < (int64_t) dn; ++L)
    {
        if (std::abs (L * decimation) <= nearLag)
            continue;

        const int64_t common = std::min<int64_t> ((int64_t) dn, (int64_t) dm + L) - std::max<int64_t> (0, L);

        if (common < minCommon)
            continue;

        const auto value = sum[(size_t) ((L % (int64_t) N + (int64_t) N) % (int64_t) N)].real();
        peaks.push_back ({ L, (double) value / std::sqrt ((double) common) });
    }

    // The best lags, each at least a second from those chosen before it.
    std::vector<int32_t> chosen;
    const auto apart = (int64_t) std::llround (pair.fps);

    while (chosen.size() < count)
    {
        const Peak* best = nullptr;

        for (const auto& p : peaks)
            if ((best == nullptr || p.z > best->z) &&
                std::none_of (chosen.begin(), chosen.end(),
                              [&] (int32_t c) { return std::abs ((int64_t) c - p.lag * decimation) < apart; }))
                best = &p;

        if (best == nullptr)
            break;

        chosen.push_back ((int32_t) (best->lag * decimation));
    }

    return chosen;
}

/** True when `track` holds as many values as prepareLeakTrack makes of `profile`. */
bool fits (const LeakTrack& track, const BandProfile& profile)
{
    const auto frames = (size_t) std::max (0, profile.frameCount);
    return track.levelsDb.size() == frames && track.searchDb.size() == frames * bands;
}

// The two profiles paired and their windows chosen, then `search (pair, result)` when the profiles
// can be compared at all. A track not prepared (null), or whose size does not fit its profile, is
// prepared here.
template <typename Search>
LeakResult searchProfiles (const BandProfile& mineProfile, const LeakTrack* mineTrack, const BandProfile& otherProfile,
                           const LeakTrack* otherTrack, Search&& search)
{
    juce::ScopedNoDenormals noDenormals;
    LeakResult result = emptyResult (mineProfile);

    if (! comparable (mineProfile, otherProfile))
        return result;

    LeakTrack mineOwn, otherOwn;
    if (mineTrack == nullptr || ! fits (*mineTrack, mineProfile))
        mineTrack = &(mineOwn = prepareLeakTrack (mineProfile));
    if (otherTrack == nullptr || ! fits (*otherTrack, otherProfile))
        otherTrack = &(otherOwn = prepareLeakTrack (otherProfile));

    Pair pair (mineProfile, *mineTrack, otherProfile, *otherTrack);
    preparePair (pair, mineProfile.framePeriod);
    result.windows = (int32_t) pair.windows.size();
    search (pair, result);
    return result;
}

// A lag beyond both tracks can never be correlated: no need to try it.
int32_t lagFrames (const Pair& pair, double seconds)
{
    const double limit = std::isfinite (seconds) ? std::max (0.0, seconds) * pair.fps : 0.0;
    return roundEven (std::min (limit, (double) pair.n + (double) pair.m));
}

// Lags within `nearLag` first; when nothing is found there, the delays the whole overlap points to,
// each searched as the near range is.
void searchNearThenFar (const Pair& pair, const BandProfile& mineProfile, int32_t nearLag, LeakResult& result,
                        const CancelCheck& cancelled)
{
    if (! pair.windows.empty() &&
        (! searchPair (pair, pair.windows, { { -nearLag, nearLag } }, false, result, cancelled) || result.found))
        return;

    constexpr int32_t around = 8; // frames either side of a far delay
    constexpr size_t farCandidates = 3;

    for (const auto lag : farLags (pair, nearLag + around, farCandidates, cancelled))
    {
        LeakResult far = emptyResult (mineProfile);
        auto windows = candidateWindows (pair, lag);
        far.windows = (int32_t) windows.size();

        if (! searchPair (pair, std::move (windows), { { lag - around, lag + around } }, true, far, cancelled))
            return;

        if (far.found)
        {
            result = std::move (far);
            return;
        }
    }
}
} // namespace

LeakResult detectLeak (const BandProfile& mineProfile, const BandProfile& otherProfile, double maxLagSeconds,
                       const CancelCheck& cancelled)
{
    return searchProfiles (mineProfile, nullptr, otherProfile, nullptr, [&] (const Pair& pair, LeakResult& result)
    {
        if (pair.windows.empty())
            return;

        const int32_t maxLag = lagFrames (pair, maxLagSeconds);
        searchPair (pair, pair.windows, { { -maxLag, maxLag } }, false, result, cancelled);
    });
}

LeakTrack prepareLeakTrack (const BandProfile& profile)
{
    juce::ScopedNoDenormals noDenormals;
    LeakTrack track;
    track.levelsDb = broadbandLevels (profile);
    track.searchDb = searchBands (profile, track.levelsDb);
    return track;
}

LeakResult detectLeakAcrossOverlap (const BandProfile& mineProfile, const BandProfile& otherProfile,
                                    double nearLagSeconds, const CancelCheck& cancelled)
{
    return detectLeakAcrossOverlap (mineProfile, nullptr, otherProfile, nullptr, nearLagSeconds, cancelled);
}

LeakResult detectLeakAcrossOverlap (const BandProfile& mineProfile, const LeakTrack* mineTrack,
                                    const BandProfile& otherProfile, const LeakTrack* otherTrack,
                                    double nearLagSeconds, const CancelCheck& cancelled)
{
    return searchProfiles (mineProfile, mineTrack, otherProfile, otherTrack, [&] (const Pair& pair, LeakResult& result)
    {
        searchNearThenFar (pair, mineProfile, lagFrames (pair, nearLagSeconds), result, cancelled);
    });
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
