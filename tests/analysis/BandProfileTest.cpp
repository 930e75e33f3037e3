/*
 * Tests the band-profile analysis: the band edges as FFT bins, the FFT itself, per-frame band
 * levels, the read pattern, short or invalid input, cancelling, percentiles, broadband sums and
 * lagged band correlation. VectorReader serves samples from a vector and logs each read, so tests
 * can check both the values and how the source was walked. noise and varyingProfile give seeded
 * input that repeats on every run, and profileOf wraps raw band values into a BandProfile.
 * referenceBands recomputes single frames directly in double precision, so computeBandProfile can
 * be held to 0.01 dB of it.
 */
#include "analysis/BandProfile.h"
#include "tests/support/QuickDistributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vl;

namespace
{
// Used for the test sine, the window and the DFT angles.
constexpr double pi = 3.14159265358979323846;

/** A reader over a vector, recording every call it gets. */
struct VectorReader
{
    // One logged read: the first sample index asked for and how many samples.
    struct Call
    {
        int64_t start;
        int32_t count;
    };

    std::vector<float> samples;
    std::vector<Call> calls;

    // The lambda captures this, so the VectorReader must outlive every use of the returned reader.
    // Every requested channel gets the same mono samples.
    SampleReader reader()
    {
        return [this] (int64_t start, int32_t n, float* const* dest, int32_t channels)
        {
            calls.push_back ({ start, n });
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < n; ++i)
                {
                    const int64_t p = start + i;
                    // Positions before 0 or at or past the end read as zero, so windows that
                    // overhang the track see silence.
                    dest[c][i] = p >= 0 && p < (int64_t) samples.size() ? samples[(size_t) p] : 0.0f;
                }
        };
    }
};

std::vector<float> noise (size_t count, float amplitude, unsigned seed)
{
    // A fixed seed gives the same sequence on every run.
    std::mt19937 random (seed);
    vl::test::QuickUniform<float> u (-amplitude, amplitude);
    std::vector<float> v (count);
    for (auto& s : v)
        s = u (random);
    return v;
}

/** One frame's 24 band values computed the slow way: zero-padded samples, a double-precision DFT of
    every bin the bands need, and the same window and scale. */
std::array<double, 24> referenceBands (const std::vector<float>& samples, double rate, double period, int frame)
{
    // Uses the same FFT size as the code under test, 1024 at 48 kHz.
    const int n = bandProfileFftSize (rate);
    // Frame f is centred half a period into its slot: at 48 kHz and 0.01 s, frame 0 centres on
    // sample 240 and frame 1 on 720.
    const auto centre = (int64_t) std::nearbyint ((frame + 0.5) * period * rate);
    std::vector<double> x ((size_t) n), w ((size_t) n);
    double windowPower = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Periodic Hann window (divides by n, not n - 1), with each value rounded through float.
        w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / n));
        windowPower += w[(size_t) i] * w[(size_t) i];
        // The window starts n / 2 before the centre: for frame 0 at 48 kHz (centre 240, n 1024) it
        // starts at sample -272, and those positions read as zero.
        const int64_t p = centre - n / 2 + i;
        x[(size_t) i] = p >= 0 && p < (int64_t) samples.size() ? samples[(size_t) p] * w[(size_t) i] : 0.0;
    }

    // 25 edges for 24 bands; band b sums bins edges[b] up to but not including edges[b + 1].
    const auto edges = bandEdgeBins (rate, n);
    std::array<double, 24> bands{};
    for (int b = 0; b < 24; ++b)
    {
        double power = 0.0;
        // At 8 kHz some bins lie above n / 2; the direct DFT gives their mirrored values without
        // special handling.
        for (int k = edges[(size_t) b]; k < edges[(size_t) b + 1]; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < n; ++i)
            {
                re += x[(size_t) i] * std::cos (2.0 * pi * i * k / n);
                im -= x[(size_t) i] * std::sin (2.0 * pi * i * k / n);
            }
            power += re * re + im * im;
        }
        // Doubled for the one-sided spectrum and divided by n times the window power; the 1e-20
        // floor keeps the log finite, so silence reads -200 dB.
        bands[(size_t) b] = 10.0 * std::log10 (1e-20 + power * 2.0 / (n * windowPower));
    }
    return bands;
}

// frameCount counts only whole 24-value rows; any leftover values stay in bandsDb uncounted.
BandProfile profileOf (const std::vector<float>& bandsPerFrame)
{
    BandProfile p;
    p.frameCount = (int32_t) (bandsPerFrame.size() / 24);
    p.bandsDb = bandsPerFrame;
    return p;
}

/** A profile whose bands move around from frame to frame. */
BandProfile varyingProfile (int frames, unsigned seed)
{
    std::mt19937 random (seed);
    // Each frame and band gets an independent level between -90 and -20 dB, so frames at different
    // lags are unrelated.
    vl::test::QuickUniform<float> level (-90.0f, -20.0f);
    std::vector<float> values ((size_t) frames * 24);
    for (auto& v : values)
        v = level (random);
    return profileOf (values);
}
} // namespace

TEST (BandProfile, BandEdgesAsBins)
{
    // Edge bins of a 1024-point FFT at 48 kHz, 46.875 Hz per bin.
    const std::array<int, 25> at48k{ 3,  4,  5,  6,  7,  8,  9,  10, 12,  14,  17,  20, 23,
                                     28, 33, 38, 45, 54, 63, 75, 88, 104, 123, 145, 171 };
    const std::array<int, 25> at44k{ 3,  4,  5,  6,  7,  8,  9,  11, 13,  15,  18,  22, 25,
                                     30, 35, 42, 49, 58, 69, 81, 96, 113, 133, 157, 186 };
    EXPECT_EQ (bandEdgeBins (48000.0, 1024), at48k);
    EXPECT_EQ (bandEdgeBins (44100.0, 1024), at44k);

    // Above 60 kHz the FFT doubles, so the bins stay where they were.
    EXPECT_EQ (bandProfileFftSize (60000.0), 1024);
    EXPECT_EQ (bandProfileFftSize (60001.0), 2048);
    // 96 kHz over 2048 points has the same 46.875 Hz bin width as 48 kHz over 1024, so the edges
    // are identical.
    EXPECT_EQ (bandEdgeBins (96000.0, 2048), at48k);

    // At 8 kHz the upper edges pass n / 2 and every band still holds a bin.
    const auto low = bandEdgeBins (8000.0, 1024);
    // The top band keeps exactly one bin even though it lies past the 512-bin Nyquist point.
    EXPECT_EQ (low[24], low[23] + 1);
    EXPECT_GT (low[24], 512);
    for (size_t i = 1; i < low.size(); ++i)
        EXPECT_GT (low[i], low[i - 1]);
}

TEST (BandProfile, FftMatchesTheDefinition)
{
    // Powers of two from 2 to 2048; the error limit grows with n as float rounding builds up.
    for (int n : { 2, 4, 8, 16, 64, 512, 2048 })
    {
        const auto re = noise ((size_t) n, 1.0f, (unsigned) n);
        const auto im = noise ((size_t) n, 1.0f, (unsigned) n + 1);
        std::vector<std::complex<float>> data ((size_t) n);
        for (int i = 0; i < n; ++i)
            data[(size_t) i] = { re[(size_t) i], im[(size_t) i] };
        const auto input = data;

        fftInPlace (data);

        double worst = 0.0;
        for (int k = 0; k < n; ++k)
        {
            std::complex<double> sum;
            for (int i = 0; i < n; ++i)
                sum += std::complex<double> (input[(size_t) i]) *
                       std::polar (1.0, -2.0 * pi * (double) ((int64_t) i * k % n) / n);
            worst = std::max (worst, std::abs (sum - std::complex<double> (data[(size_t) k])));
        }
        EXPECT_LT (worst, 1e-5 * n) << n << " points";
    }

    std::vector<std::complex<float>> odd{ 1.0f, 2.0f, 3.0f };
    fftInPlace (odd);
    // Only element 1 is checked to be unchanged.
    EXPECT_EQ (odd[1], std::complex<float> (2.0f)) << "a size that is no power of two is left alone";
}

TEST (BandProfile, FramesMatchASlowReference)
{
    // 8 kHz takes the bins above n / 2 (the mirror image); 22.05 kHz a period that is no whole
    // number of milliseconds.
    for (double rate : { 48000.0, 22050.0, 8000.0 })
    {
        // 220 samples per period at 22.05 kHz, about 9.977 ms.
        const double period = rate == 22050.0 ? 220.0 / 22050.0 : 0.01;
        VectorReader source;
        // 123 extra samples keep the length off a whole number of periods; a 1 kHz sine at 0.3 is
        // added to the noise.
        source.samples = noise ((size_t) (0.3 * rate) + 123, 0.5f, 3);
        for (size_t i = 0; i < source.samples.size(); ++i)
            source.samples[i] += 0.3f * (float) std::sin (2.0 * pi * 1000.0 * (double) i / rate);

        const auto profile = computeBandProfile (source.reader(), (int64_t) source.samples.size(), rate, period, {});
        // At 48 kHz: 14523 samples / 48000 / 0.01 = 30.26, so 30 frames; a trailing partial period
        // gives no frame.
        ASSERT_EQ (profile.frameCount, (int32_t) std::floor ((double) source.samples.size() / rate / period));
        ASSERT_EQ (profile.bandsDb.size(), (size_t) profile.frameCount * 24);

        // The first frames' windows reach before sample 0, the last ones' past the end.
        for (int frame : { 0, 1, profile.frameCount / 2, profile.frameCount - 2, profile.frameCount - 1 })
        {
            const auto expected = referenceBands (source.samples, rate, period, frame);
            for (int b = 0; b < 24; ++b)
                EXPECT_NEAR (profile.at (frame, b), expected[(size_t) b], 0.01)
                    << rate << " Hz, frame " << frame << ", band " << b;
        }
    }
}

TEST (BandProfile, FullScaleSineReadsMinusThreeDecibels)
{
    const double rate = 48000.0;
    VectorReader source;
    source.samples.resize (48000);
    // 4453.125 Hz is bin 95: the window spreads it over bins 94 .. 96, all inside band 20 (88 .. 103).
    for (size_t i = 0; i < source.samples.size(); ++i)
        source.samples[i] = (float) std::sin (2.0 * pi * 4453.125 * (double) i / rate);

    // 48000 samples in 10 ms periods give exactly 100 frames.
    const auto profile = computeBandProfile (source.reader(), 48000, rate, 0.01, {});
    ASSERT_EQ (profile.frameCount, 100);
    // A full-scale sine has mean power 0.5, about -3.01 dB; band 10 lies far from the tone.
    EXPECT_NEAR (profile.at (50, 20), 10.0 * std::log10 (0.5), 0.05);
    EXPECT_LT (profile.at (50, 10), -60.0f);
}

TEST (BandProfile, ReadsForwardInChunksAndStopsAtTheEnd)
{
    VectorReader source;
    source.samples = noise (200000, 0.1f, 5);
    // 200000 / 48000 / 0.01 = 416.67, so 416 frames.
    const auto profile = computeBandProfile (source.reader(), 200000, 48000.0, 0.01, {});
    EXPECT_EQ (profile.frameCount, 416);

    int64_t expected = 0;
    for (const auto& call : source.calls)
    {
        EXPECT_EQ (call.start, expected);
        // Reads are consecutive and at most 65536 long: three full chunks reach 196608, then one
        // of 3392.
        EXPECT_EQ (call.count, (int32_t) std::min<int64_t> (65536, 200000 - expected));
        expected += call.count;
    }
    // The reads cover exactly the track, with no read past its end.
    EXPECT_EQ (expected, 200000);
}

TEST (BandProfile, ShortTracksAndBadArguments)
{
    VectorReader source;
    source.samples.assign (479, 0.5f);

    struct Case
    {
        int64_t total;
        double rate, period;
        int32_t frames;
    };
    // 479 samples is one short of a 480-sample period, so 0 frames; 480 gives 1 and 1000 gives 2.
    // A zero or negative length, zero rate, zero period or NaN rate gives none.
    for (const auto& c : { Case{ 479, 48000.0, 0.01, 0 }, Case{ 0, 48000.0, 0.01, 0 }, Case{ -5, 48000.0, 0.01, 0 },
                           Case{ 480, 48000.0, 0.01, 1 }, Case{ 1000, 48000.0, 0.01, 2 }, Case{ 1000, 0.0, 0.01, 0 },
                           Case{ 1000, 48000.0, 0.0, 0 }, Case{ 1000, std::nan (""), 0.01, 0 } })
    {
        const auto p = computeBandProfile (source.reader(), c.total, c.rate, c.period, {});
        EXPECT_EQ (p.frameCount, c.frames) << c.total << " samples at " << c.rate;
        EXPECT_EQ (p.bandsDb.size(), (size_t) c.frames * 24);
    }

    // An empty reader reads silence.
    const auto silent = computeBandProfile ({}, 4800, 48000.0, 0.01, {});
    ASSERT_EQ (silent.frameCount, 10);
    EXPECT_EQ (silent.at (5, 5), -200.0f);
}

TEST (BandProfile, CancelLeavesTheRestUncomputed)
{
    VectorReader source;
    source.samples = noise (48000 * 25, 0.1f, 9);
    const auto total = (int64_t) source.samples.size();

    // Cancelling at the first look still reports all 2500 frames, each band left at -200.
    const auto atOnce = computeBandProfile (source.reader(), total, 48000.0, 0.01, [] { return true; });
    ASSERT_EQ (atOnce.frameCount, 2500);
    EXPECT_TRUE (std::all_of (atOnce.bandsDb.begin(), atOnce.bandsDb.end(), [] (float v) { return v == -200.0f; }));

    // Consulted at frames 0, 1024 and 2048: cancelling at the second look keeps 1024 frames.
    int looks = 0;
    const auto later = computeBandProfile (source.reader(), total, 48000.0, 0.01, [&] { return ++looks == 2; });
    // After the canceller returns true it is not consulted again.
    EXPECT_EQ (looks, 2);
    EXPECT_GT (later.at (1023, 12), -100.0f);
    EXPECT_EQ (later.at (1024, 12), -200.0f);
    EXPECT_EQ (later.at (2499, 0), -200.0f);
}

TEST (BandProfile, Percentiles)
{
    struct Case
    {
        std::vector<float> values;
        double q;
        float expected;
    };
    // The expectations fit picking sorted index floor(q × (n − 1)): q 0.95 over four values gives
    // floor(2.85) = 2, the value 3. q is clamped to 0..1, NaN reads as 0 and no values give -200.
    for (const auto& c :
         { Case{ { 4, 1, 3, 2 }, 0.5, 2 }, Case{ { 4, 1, 3, 2 }, 0.95, 3 }, Case{ { 4, 1, 3, 2 }, 1.0, 4 },
           Case{ { 4, 1, 3, 2 }, 0.0, 1 }, Case{ { 4, 1, 3, 2 }, 7.0, 4 }, Case{ { 4, 1, 3, 2 }, -1.0, 1 },
           Case{ { 4, 1, 3, 2 }, std::nan (""), 1 }, Case{ { -7 }, 0.5, -7 }, Case{ {}, 0.5, -200 } })
        EXPECT_EQ (percentileDb (c.values, c.q), c.expected) << c.values.size() << " values, q " << c.q;
}

TEST (BandProfile, BroadbandLevelsSumTheBandPowers)
{
    // Frame 0 is silent, frame 1 has one band at -20 dB and frame 2 has all 24 bands at -30 dB.
    std::vector<float> frames (3 * 24, -200.0f);
    frames[24 + 7] = -20.0f;
    for (int b = 0; b < 24; ++b)
        frames[48 + (size_t) b] = -30.0f;

    auto profile = profileOf (frames);
    const auto levels = broadbandLevels (profile);
    ASSERT_EQ (levels.size(), 3u);
    // Twenty-four floor-level bands plus one more 1e-20, about -186.0 dB.
    EXPECT_NEAR (levels[0], 10.0 * std::log10 (24e-20 + 1e-20), 1e-3);
    EXPECT_NEAR (levels[1], -20.0, 1e-4);
    // Twenty-four equal bands add 10 log10 24, about 13.8 dB, giving about -16.2 dB.
    EXPECT_NEAR (levels[2], -30.0 + 10.0 * std::log10 (24.0), 1e-4);

    // A profile claiming more frames than it holds: the missing ones read as silence, nothing past the end is read.
    profile.frameCount = 5;
    const auto padded = broadbandLevels (profile);
    ASSERT_EQ (padded.size(), 5u);
    EXPECT_EQ (padded[4], -200.0f);
}

TEST (BandProfile, CorrelationFindsTheLag)
{
    const auto mine = varyingProfile (400, 1);
    BandProfile other = mine;
    // Identical profiles at lag 0 correlate at 1, whatever the step and group size.
    EXPECT_NEAR (bandCorrelation (mine, other, std::vector<uint8_t> (400, 1), 0, 400, 0, 1, 1), 1.0f, 1e-5);
    EXPECT_NEAR (bandCorrelation (mine, other, std::vector<uint8_t> (400, 1), 0, 400, 0, 2, 3), 1.0f, 1e-5);

    // other(f) = mine(f + 5): the same sound heard 5 frames earlier in the other track.
    other.bandsDb.erase (other.bandsDb.begin(), other.bandsDb.begin() + 5 * 24);
    other.frameCount = 395;
    // The mask has one entry per frame of the shortened other track.
    const std::vector<uint8_t> active (395, 1);
    EXPECT_NEAR (bandCorrelation (mine, other, active, 5, 400, 5, 1, 1), 1.0f, 1e-5);
    // One frame off, the random levels no longer line up and the correlation falls below 0.3.
    EXPECT_LT (bandCorrelation (mine, other, active, 5, 400, 4, 1, 1), 0.3f);

    // Negated levels (about their means) correlate at -1.
    BandProfile flipped = mine;
    for (auto& v : flipped.bandsDb)
        v = -110.0f - v;
    EXPECT_NEAR (bandCorrelation (mine, flipped, std::vector<uint8_t> (400, 1), 0, 400, 0, 1, 3), -1.0f, 1e-5);
}

TEST (BandProfile, CorrelationRefusals)
{
    const auto mine = varyingProfile (800, 2);
    const auto other = varyingProfile (800, 3);
    // All frames start inactive; only the first 100 are switched on below.
    std::vector<uint8_t> active (800, 0);

    struct Case
    {
        const char* what;
        int32_t from, to, lag, step, groupSize;
    };
    std::fill (active.begin(), active.begin() + 100, 1);
    // Each of these arguments is refused with -2.
    for (const auto& c : { Case{ "from = to", 100, 100, 0, 1, 1 }, Case{ "other too short", 0, 800, -1, 1, 1 },
                           Case{ "before the other's start", 0, 800, 1, 1, 1 }, Case{ "past mine", 0, 801, 0, 1, 1 },
                           Case{ "negative from", -10, 790, -10, 1, 1 }, Case{ "step 0", 0, 800, 0, 0, 1 },
                           Case{ "group of 0", 0, 800, 0, 1, 0 } })
        EXPECT_EQ (bandCorrelation (mine, other, active, c.from, c.to, c.lag, c.step, c.groupSize), -2.0f) << c.what;

    // 800 frames need 100 active ones (with step 1).
    EXPECT_GT (bandCorrelation (mine, other, active, 0, 800, 0, 1, 1), -2.0f);
    // Only 99 active frames remain, one under the 100 needed, so the call is refused.
    active[99] = 0;
    EXPECT_EQ (bandCorrelation (mine, other, active, 0, 800, 0, 1, 1), -2.0f);

    // A mask shorter than the other track: the frames it leaves out are inactive, not read past its end.
    const std::vector<uint8_t> shortMask (50, 1);
    // Only 50 frames are marked active, too few for 800 frames, so the call is refused.
    EXPECT_EQ (bandCorrelation (mine, other, shortMask, 0, 800, 0, 1, 1), -2.0f);
}
