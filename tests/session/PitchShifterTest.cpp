#include "session/PitchShifter.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/QuickDistributions.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace vl;

namespace
{
std::vector<std::complex<double>> naiveDft (const std::vector<std::complex<double>>& x, bool inverse)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> out (n);
    for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j)
        {
            const double angle = (inverse ? 2.0 : -2.0) * M_PI * (double) (j * k % n) / (double) n;
            out[k] += x[j] * std::complex<double> (std::cos (angle), std::sin (angle));
        }
    return out;
}
} // namespace

TEST (PitchShifter, fftMatchesTheDefinitionBothWays)
{
    std::mt19937 random (3);
    vl::test::QuickUniform<double> value (-1.0, 1.0);

    for (size_t n : { 1u, 2u, 8u, 64u, 512u })
    {
        std::vector<std::complex<double>> x (n);
        for (auto& v : x)
            v = { value (random), value (random) };

        for (bool inverse : { false, true })
        {
            auto y = x;
            fftRadix2 (y, makeFftTwiddles (n), inverse);
            const auto expected = naiveDft (x, inverse);
            for (size_t k = 0; k < n; ++k)
                ASSERT_NEAR (std::abs (y[k] - expected[k]), 0.0, 1e-9 * (double) n) << n << " " << inverse << " " << k;
        }
    }

    // Not a power of two: left alone rather than scribbled over.
    std::vector<std::complex<double>> odd { { 1, 0 }, { 2, 0 }, { 3, 0 } };
    fftRadix2 (odd, makeFftTwiddles (4), false);
    EXPECT_EQ (odd[1], std::complex<double> (2, 0));
}

TEST (PitchShifter, noShiftEmptyAndSilence)
{
    const auto speech = test::makeSpeechLike (48000.0, 20000);

    EXPECT_TRUE (pitchShiftClip (speech.data(), 0, 48000.0, 3.0).empty());

    // Below half a thousandth of a semitone, and for values that are no pitch at all, the input comes
    // back bit for bit.
    for (double semitones : { 0.0, 0.0004, -0.0004, std::nan (""), (double) INFINITY })
    {
        const auto out = pitchShiftClip (speech.data(), (int64_t) speech.size(), 48000.0, semitones);
        ASSERT_EQ (out.size(), speech.size());
        EXPECT_EQ (std::memcmp (out.data(), speech.data(), speech.size() * sizeof (float)), 0) << semitones;
    }

    const std::vector<float> silence (30000, 0.0f);
    for (double semitones : { 7.0, -12.0 })
    {
        const auto out = pitchShiftClip (silence.data(), (int64_t) silence.size(), 48000.0, semitones);
        ASSERT_EQ (out.size(), silence.size());
        for (float s : out)
            ASSERT_EQ (s, 0.0f);
    }
}

TEST (PitchShifter, lengthIsKeptAndOutputStaysFinite)
{
    // Short clips are shorter than one frame: every sample is computed from few frames and normalised
    // by a small window sum. Extreme shifts move every peak out of the spectrum.
    struct Case
    {
        int64_t n;
        double rate, semitones;
    };
    for (const Case& c : { Case { 1, 48000.0, 5.0 }, Case { 777, 48000.0, -3.0 }, Case { 12345, 44100.0, 12.0 },
                           Case { 9000, 16000.0, -24.5 }, Case { 9000, 96000.0, 24.5 }, Case { 5000, 48000.0, 1.0e6 },
                           Case { 5000, 48000.0, -1.0e6 } })
    {
        const auto speech = test::makeSpeechLike (c.rate, c.n);
        const auto out = pitchShiftClip (speech.data(), c.n, c.rate, c.semitones);
        ASSERT_EQ ((int64_t) out.size(), c.n) << c.n;
        for (float s : out)
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) < 4.0f) << c.n << " " << c.semitones;
    }
}

TEST (PitchShifter, sineMovesByTheIntervalAtTheSameLevel)
{
    struct Case
    {
        double rate, semitones, expectedHz;
    };
    for (const Case& c :
         { Case { 48000.0, 12.0, 2000.0 }, Case { 48000.0, -12.0, 500.0 }, Case { 44100.0, 12.0, 2000.0 } })
    {
        const int64_t n = (int64_t) (c.rate * 2.0);
        const auto sine = test::makeSine (1000.0, c.rate, n, 0.5f);
        const auto out = pitchShiftClip (sine.data(), n, c.rate, c.semitones);

        EXPECT_NEAR (test::dominantFrequency (out, n / 2 - 16384, c.rate), c.expectedHz, 12.0) << c.semitones;

        // Away from the edges, where fewer frames overlap.
        const int64_t edge = (int64_t) (c.rate * 0.2);
        EXPECT_NEAR (test::rmsDb (out, edge, n - edge), test::rmsDb (sine, edge, n - edge), 1.0) << c.semitones;
    }
}

TEST (PitchShifter, regressionOffBinPeaksKeepTheirLevel)
{
    // The region used to move to the bin nearest the new frequency, which could leave a frame's content
    // almost a bin away from the frequency its phase advanced at: the eight overlapping frames then
    // partly cancelled, and a sine came out up to 2.6 dB quieter (1.5 dB for 1 kHz an octave up).
    struct Case
    {
        double rate, hz, semitones;
    };
    for (const Case& c : { Case { 44100.0, 1000.0, 7.0 }, Case { 48000.0, 1000.0, 12.0 }, Case { 48000.0, 131.0, 2.0 },
                           Case { 48000.0, 2345.0, -5.0 }, Case { 44100.0, 612.0, 0.3 } })
    {
        const int64_t n = (int64_t) c.rate;
        const auto sine = test::makeSine (c.hz, c.rate, n, 0.5f);
        const auto out = pitchShiftClip (sine.data(), n, c.rate, c.semitones);
        const int64_t edge = (int64_t) (c.rate * 0.2);
        const double expectedHz = c.hz * std::pow (2.0, c.semitones / 12.0);
        EXPECT_NEAR (test::rmsDb (out, edge, n - edge), test::rmsDb (sine, edge, n - edge), 0.9)
            << c.hz << " " << c.semitones;
        EXPECT_NEAR (test::dominantFrequency (out, n / 2 - 16384, c.rate), expectedHz, 0.5);
    }
}

TEST (PitchShifter, regressionLongClipsNeedNoMoreMemoryThanTheirResult)
{
    // Three working arrays of n + 2N doubles each used to be allocated: 24 bytes for every sample, so
    // an hour-long clip at 48 kHz asked for more than 4 GB besides its result. Frames now overlap-add
    // into a ring of one frame; the result itself is the largest allocation.
    const int64_t n = 300000;
    const auto speech = test::makeSpeechLike (48000.0, n);

    test::AllocationCounter counter;
    const auto out = pitchShiftClip (speech.data(), n, 48000.0, 3.0);
    counter.stop();

    ASSERT_EQ ((int64_t) out.size(), n);
    EXPECT_EQ (counter.largestAllocation(), n * (int64_t) sizeof (float));
}
