#include "audio/LoudnessMeter.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProgrammeMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vl;
using vl::test::StereoSignal;

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;
constexpr double silent = -std::numeric_limits<double>::infinity();

// EBU Tech 3341 and 3342 tolerances.
constexpr double loudnessTolerance = 0.1;  // LU
constexpr double rangeTolerance = 1.0;     // LU
constexpr double peakAbove = 0.2, peakBelow = 0.4;  // dB

/** A stretch of a sine whose peak is `dbfs` (silent for nothing), in both channels. */
struct Segment
{
    double dbfs;
    double seconds;
};

/** The segments one after another, the sine's phase running on across them. */
StereoSignal sineSegments (const std::vector<Segment>& segments, double hz = 1000.0, double sampleRate = rate)
{
    StereoSignal s;
    int64_t n = 0;
    for (const auto& segment : segments)
    {
        const auto count = (int64_t) std::llround (segment.seconds * sampleRate);
        const double amplitude = std::isinf (segment.dbfs) ? 0.0 : std::pow (10.0, segment.dbfs / 20.0);
        for (int64_t i = 0; i < count; ++i, ++n)
        {
            const auto v = (float) (amplitude * std::sin (twoPi * hz * (double) n / sampleRate));
            s.left.push_back (v);
            s.right.push_back (v);
        }
    }
    return s;
}

/** A sine of the given peak amplitude starting at `phaseDegrees`, faded in and out over 20 ms (raised
    cosine), as programme material is: a hard edge rings above the sine's peak when oversampled. */
StereoSignal fadedSine (double hz, double phaseDegrees, double amplitude, double seconds, double sampleRate)
{
    const auto count = (int) std::llround (seconds * sampleRate);
    const double fade = 0.02 * sampleRate;
    StereoSignal s;
    for (int i = 0; i < count; ++i)
    {
        const double edge = std::min ((double) i, (double) (count - 1 - i));
        const double gain = edge < fade ? 0.5 - 0.5 * std::cos (twoPi * 0.5 * edge / fade) : 1.0;
        const double phase = twoPi * hz * i / sampleRate + phaseDegrees * twoPi / 360.0;
        const auto v = (float) (gain * amplitude * std::sin (phase));
        s.left.push_back (v);
        s.right.push_back (v);
    }
    return s;
}

void feed (LoudnessMeter& meter, const StereoSignal& s, int block = 32768)
{
    for (int i = 0; i < s.size(); i += block)
        meter.process (s.left.data() + i, s.right.data() + i, std::min (block, s.size() - i));
}

/** The whole signal measured the way a finished recording is: prepare, every block, finish. */
LoudnessMeter measure (const StereoSignal& s, double sampleRate = rate, int block = 32768)
{
    LoudnessMeter meter;
    EXPECT_TRUE (meter.prepare (sampleRate));
    feed (meter, s, block);
    meter.finish();
    return meter;
}

void expectEmpty (const LoudnessMeter& m)
{
    EXPECT_EQ (m.getMomentary(), -100.0f);
    EXPECT_EQ (m.getShortTerm(), -100.0f);
    EXPECT_EQ (m.getMaxMomentary(), -100.0f);
    EXPECT_EQ (m.getMaxShortTerm(), -100.0f);
    EXPECT_EQ (m.getIntegrated(), -100.0f);
    EXPECT_EQ (m.getLoudnessRange(), 0.0f);
}
} // namespace

// EBU Tech 3341 cases 1 to 5 (case 6 is 5.1, cases 7 and 8 need the EBU's programme files), and the
// plain -18 dBFS tone.
TEST (LoudnessMeter, tech3341IntegratedMomentaryAndShortTerm)
{
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        double integrated;
        bool steady;  // momentary and short-term at the end read the same
    };
    const Case cases[] = {
        { "case 1", { { -23, 20 } }, -23.0, true },
        { "case 2", { { -33, 20 } }, -33.0, true },
        { "case 3", { { -36, 10 }, { -23, 60 }, { -36, 10 } }, -23.0, false },
        { "case 4", { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } }, -23.0, false },
        { "case 5", { { -26, 20 }, { -20, 20.1 }, { -26, 20 } }, -23.0, false },
        { "-18 dBFS tone", { { -18, 5 } }, -18.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto meter = measure (sineSegments (c.segments));
        EXPECT_NEAR (meter.getIntegrated(), c.integrated, loudnessTolerance);
        if (c.steady)
        {
            EXPECT_NEAR (meter.getMomentary(), c.integrated, loudnessTolerance);
            EXPECT_NEAR (meter.getShortTerm(), c.integrated, loudnessTolerance);
            EXPECT_NEAR (meter.getMaxShortTerm(), c.integrated, loudnessTolerance);
        }
    }
}

// Cases 9 and 12: a tone switching between -20 and -30 dBFS with the window's period reads a
// constant -23 LUFS in every window once the window is full.
TEST (LoudnessMeter, tech3341ConstantShortTermAndMomentary)
{
    struct Case
    {
        const char* name;
        double loud, quiet;  // seconds at -20 and -30 dBFS
        int repeats;
        bool momentaryWindow;
    };
    for (const Case c : { Case { "case 9", 1.34, 1.66, 5, false }, Case { "case 12", 0.18, 0.22, 25, true } })
    {
        SCOPED_TRACE (c.name);
        std::vector<Segment> segments;
        for (int i = 0; i < c.repeats; ++i)
        {
            segments.push_back ({ -20.0, c.loud });
            segments.push_back ({ -30.0, c.quiet });
        }
        const auto s = sineSegments (segments);

        LoudnessMeter meter;
        meter.prepare (rate);
        const int blocksPerWindow = c.momentaryWindow ? 4 : 30;
        int windows = 0;
        for (int block = 0; (block + 1) * 4800 <= s.size(); ++block)
        {
            meter.process (s.left.data() + block * 4800, s.right.data() + block * 4800, 4800);
            if (block + 1 < blocksPerWindow)
                continue;
            ++windows;
            const float reading = c.momentaryWindow ? meter.getMomentary() : meter.getShortTerm();
            ASSERT_NEAR (reading, -23.0, loudnessTolerance) << "after block " << block;
        }
        EXPECT_GT (windows, 60);
        EXPECT_NEAR (c.momentaryWindow ? meter.getMaxMomentary() : meter.getMaxShortTerm(), -23.0, loudnessTolerance);
    }
}

// Cases 10 and 13: a lone burst at -23 dBFS, as long as the window, reads -23 LUFS at its loudest.
// Short-term windows start every 100 ms, so a 3 s burst is caught whatever its offset; a 400 ms
// burst is caught only when it starts on the 100 ms grid.
TEST (LoudnessMeter, tech3341MaximumOfToneBursts)
{
    for (int offsetMs = 0; offsetMs < 100; offsetMs += 10)
    {
        SCOPED_TRACE ("short-term, offset " + std::to_string (offsetMs) + " ms");
        const double before = 1.0 + offsetMs / 1000.0;
        const auto meter = measure (sineSegments ({ { silent, before }, { -23, 3.0 }, { silent, 1.0 } }));
        EXPECT_NEAR (meter.getMaxShortTerm(), -23.0, loudnessTolerance);
    }
    for (int offsetMs : { 0, 100, 200, 300 })
    {
        SCOPED_TRACE ("momentary, offset " + std::to_string (offsetMs) + " ms");
        const double before = 1.0 + offsetMs / 1000.0;
        const auto meter = measure (sineSegments ({ { silent, before }, { -23, 0.4 }, { silent, 1.0 } }));
        EXPECT_NEAR (meter.getMaxMomentary(), -23.0, loudnessTolerance);
    }
}

// True-peak cases after Tech 3341 15 to 23: sines whose peaks fall on or between samples, at
// 48 and 192 kHz, up to above full scale between samples.
TEST (LoudnessMeter, tech3341TruePeak)
{
    struct Case
    {
        const char* name;
        double sampleRate, hz, phaseDegrees, amplitudeDb, expectedDb;
    };
    const Case cases[] = {
        { "fs/4, peaks on samples", 48000, 12000, 90, -6.0, -6.0 },
        { "fs/4, peaks half-way between samples", 48000, 12000, 45, -6.0, -6.0 },
        { "fs/6, peaks half-way between samples", 48000, 8000, 0, -6.0, -6.0 },
        { "fs/8, peaks half-way between samples", 48000, 6000, 22.5, -6.0, -6.0 },
        { "192 kHz, fs/4 with full-scale samples", 192000, 48000, 45, 20.0 * std::log10 (std::sqrt (2.0)), 3.01 },
        { "fs/4, full-scale peaks between samples", 48000, 12000, 45, 0.0, 0.0 },
        { "fs/6, full-scale peaks between samples", 48000, 8000, 0, 0.0, 0.0 },
        { "997 Hz, full scale", 48000, 997, 0, 0.0, 0.0 },
        { "4 kHz, 10 degrees off the samples", 48000, 4000, 10, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double amplitude = std::pow (10.0, c.amplitudeDb / 20.0);
        const auto meter = measure (fadedSine (c.hz, c.phaseDegrees, amplitude, 1.0, c.sampleRate), c.sampleRate);
        EXPECT_LE (meter.getTruePeakDb(), c.expectedDb + peakAbove);
        EXPECT_GE (meter.getTruePeakDb(), c.expectedDb - peakBelow);
    }
}

// EBU Tech 3342 cases 1 to 4 (5 and 6 need the EBU's programme files).
TEST (LoudnessMeter, tech3342LoudnessRange)
{
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        double range;
    };
    const Case cases[] = {
        { "case 1", { { -20, 20 }, { -30, 20 } }, 10 },
        { "case 2", { { -20, 20 }, { -15, 20 } }, 5 },
        { "case 3", { { -40, 20 }, { -20, 20 } }, 20 },
        { "case 4", { { -50, 20 }, { -35, 20 }, { -20, 20 }, { -35, 20 }, { -50, 20 } }, 15 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (measure (sineSegments (c.segments)).getLoudnessRange(), c.range, rangeTolerance);
    }
}

TEST (LoudnessMeter, windowsFillInOrder)
{
    SCOPED_TRACE ("under 400 ms: no loudness at all, but the true peak");
    auto meter = measure (sineSegments ({ { -20, 0.39 } }));
    expectEmpty (meter);
    EXPECT_NEAR (meter.getTruePeakDb(), -20.0, 0.05);

    SCOPED_TRACE ("400 ms to 3 s: short-term is everything so far, no maximum, no range");
    meter = measure (sineSegments ({ { -20, 1.0 }, { -30, 1.0 } }));
    EXPECT_NEAR (meter.getMomentary(), -30.0, loudnessTolerance);
    EXPECT_NEAR (meter.getShortTerm(), 10.0 * std::log10 ((0.01 + 0.001) / 2.0), loudnessTolerance);
    EXPECT_EQ (meter.getMaxShortTerm(), -100.0f);
    EXPECT_EQ (meter.getLoudnessRange(), 0.0f);
    EXPECT_NEAR (meter.getMaxMomentary(), -20.0, loudnessTolerance);
}

TEST (LoudnessMeter, silenceReadsNothing)
{
    StereoSignal s;
    s.left.assign (480000, 0.0f);
    s.right = s.left;
    const auto meter = measure (s);
    expectEmpty (meter);
    EXPECT_EQ (meter.getTruePeakDb(), -100.0f);
    EXPECT_EQ (meter.getReadings(), LoudnessReadings {});
}

TEST (LoudnessMeter, resetStartsAFreshMeasurement)
{
    const auto loud = sineSegments ({ { -6, 10 } });
    const auto quiet = sineSegments ({ { -30, 5 } });

    LoudnessMeter meter;
    meter.prepare (rate);
    feed (meter, loud);
    meter.reset();
    expectEmpty (meter);
    EXPECT_EQ (meter.getTruePeakDb(), -100.0f);
    EXPECT_EQ (meter.getSampleRate(), rate);

    // Nothing of the loud signal lingers in the filters or the true-peak history.
    feed (meter, quiet);
    meter.finish();
    const auto fresh = measure (quiet);
    EXPECT_EQ (meter.getReadings(), fresh.getReadings());
    EXPECT_NEAR (meter.getIntegrated(), -30.0, loudnessTolerance);
}

TEST (LoudnessMeter, windowsAboveTheTopBinCountAsItsCentre)
{
    // +15 LUFS lands in the top bin (centre 9.95), so the range to a -5 LUFS passage is about 15,
    // not 20.
    const auto meter = measure (sineSegments ({ { -5, 20 }, { 15, 20 } }));
    EXPECT_NEAR (meter.getLoudnessRange(), 9.95 - (-5.0), 0.11);
    EXPECT_NEAR (meter.getMaxMomentary(), 15.0, loudnessTolerance);
}

TEST (LoudnessMeter, gatesDropQuietPassages)
{
    struct Case
    {
        const char* name;
        double quietDb;
        double integrated;
    };
    // 20 s at -20 dBFS, then 20 s quieter: within 10 LU it counts, further down it drops out.
    for (const Case c : { Case { "5 LU down, counted", -25, 10.0 * std::log10 ((0.01 + std::pow (10.0, -2.5)) / 2.0) },
                          Case { "15 LU down, gated", -35, -20.0 } })
    {
        SCOPED_TRACE (c.name);
        const auto meter = measure (sineSegments ({ { -20, 20 }, { c.quietDb, 20 } }));
        EXPECT_NEAR (meter.getIntegrated(), c.integrated, loudnessTolerance);
    }
}

TEST (LoudnessMeter, prepareChecksTheRate)
{
    LoudnessMeter meter;
    ASSERT_TRUE (meter.prepare (44100.0));
    EXPECT_EQ (meter.getBlockSize(), 4410);

    for (double bad : { 0.0, -48000.0, std::nan (""), std::numeric_limits<double>::infinity(), 1.0e12 })
    {
        SCOPED_TRACE (bad);
        EXPECT_FALSE (meter.prepare (bad));
        EXPECT_EQ (meter.getSampleRate(), 44100.0);
        EXPECT_EQ (meter.getBlockSize(), 4410);
    }

    // Below 5 Hz a block is one sample: four samples make the first momentary window.
    ASSERT_TRUE (meter.prepare (4.0));
    EXPECT_EQ (meter.getBlockSize(), 1);
    const float x[4] = { 0.5f, -0.5f, 0.5f, -0.5f };
    meter.process (x, x, 3);
    EXPECT_EQ (meter.getMomentary(), -100.0f);
    meter.process (x + 3, x + 3, 1);
    EXPECT_GT (meter.getMomentary(), -100.0f);
    EXPECT_TRUE (std::isfinite (meter.getMomentary()));
}

// The playback source prepares, resets and feeds its meter on the audio thread.
TEST (LoudnessMeter, neverTouchesTheHeap)
{
    const auto programme = vl::test::makeProgrammeMaterial (5.0, rate, 3);
    LoudnessMeter meter;

    vl::test::AllocationCounter counter;
    meter.prepare (44100.0);
    meter.prepare (rate);
    for (int i = 0; i + 512 <= programme.size(); i += 512)
        meter.process (programme.left.data() + i, programme.right.data() + i, 512);
    meter.finish();
    const auto readings = meter.getReadings();
    meter.reset();
    counter.stop();

    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
    EXPECT_GT (readings.integrated, -100.0f);
}

TEST (LoudnessMeter, blockSizesDoNotChangeTheReadings)
{
    const auto programme = vl::test::makeProgrammeMaterial (20.0, rate, 11);
    const auto whole = measure (programme, rate, programme.size());
    for (int block : { 1, 7, 255, 256, 4800, 32768 })
    {
        SCOPED_TRACE (block);
        const auto m = measure (programme, rate, block);
        EXPECT_EQ (m.getTruePeak(), whole.getTruePeak());
        EXPECT_NEAR (m.getIntegrated(), whole.getIntegrated(), 1.0e-4);
        EXPECT_NEAR (m.getLoudnessRange(), whole.getLoudnessRange(), 1.0e-4);
        EXPECT_NEAR (m.getMaxMomentary(), whole.getMaxMomentary(), 1.0e-4);
        EXPECT_NEAR (m.getMaxShortTerm(), whole.getMaxShortTerm(), 1.0e-4);
    }
}

// The oversampling filter evaluated directly, every point, in double precision: the meter's vector
// loop and its skipping of stretches that cannot raise the peak must find the same maximum.
TEST (LoudnessMeter, truePeakMatchesTheOversamplingFilterEvaluatedDirectly)
{
    auto s = vl::test::makeProgrammeMaterial (12.0, rate, 5);
    for (auto* channel : { &s.left, &s.right })
        for (auto& v : *channel)
            v *= 0.3f;

    // A tone peaking on its samples at 0.6, then one whose samples reach only 0.57 but whose peaks,
    // half-way between them, reach 0.8: only the filter sees that it is louder.
    for (int i = 0; i < 480; ++i)
    {
        s.left[(size_t) (100000 + i)] = (float) (0.6 * std::sin (twoPi * i / 4.0 + twoPi / 4.0));
        s.right[(size_t) (400000 + i)] = (float) (0.8 * std::sin (twoPi * i / 4.0 + twoPi / 8.0));
    }

    double taps[4][48];
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 48; ++i)
        {
            const double x = i - 23.5 + 0.25 * p;
            const double sinc = std::abs (x) < 1.0e-9 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
            taps[p][i] = sinc * std::max (0.0, 0.5 + 0.5 * std::cos (M_PI * x / 24.5));
        }

    double expected = 0.0;
    for (const auto* channel : { &s.left, &s.right })
    {
        // Silence before and after, 47 samples each way: every window touching a real sample.
        std::vector<double> x (47, 0.0);
        x.insert (x.end(), channel->begin(), channel->end());
        x.resize (x.size() + 47, 0.0);
        for (size_t n = 0; n + 48 <= x.size() - 23; ++n)
            for (int p = 0; p < 4; ++p)
            {
                double y = 0.0;
                for (int i = 0; i < 48; ++i)
                    y += taps[p][i] * x[n + (size_t) i];
                expected = std::max (expected, std::abs (y));
            }
    }

    for (int block : { 100, 32768 })
    {
        SCOPED_TRACE (block);
        EXPECT_NEAR (measure (s, rate, block).getTruePeak(), expected, expected * 1.0e-5);
    }
}

// The oversampling filter's output lags its input by 24 samples, so the true peak never saw the
// last 24 samples of a measurement; finish checks them.
TEST (LoudnessMeter, regressionFinishChecksThePeakInTheLastSamples)
{
    for (int fromEnd = 1; fromEnd <= 30; ++fromEnd)
    {
        SCOPED_TRACE (fromEnd);
        StereoSignal s;
        s.left.assign (48000, 0.0f);
        s.right = s.left;
        s.right[(size_t) (s.size() - fromEnd)] = -0.5f;

        LoudnessMeter meter;
        meter.prepare (rate);
        feed (meter, s, 1000);
        const auto before = meter.getReadings();
        meter.finish();
        EXPECT_GE (meter.getTruePeak(), 0.5);
        EXPECT_LT (meter.getTruePeak(), 0.5 * 1.2);

        // Only the true peak moves, and finishing twice changes nothing more.
        auto after = meter.getReadings();
        after.truePeakDb = before.truePeakDb;
        EXPECT_EQ (after, before);
        const double peak = meter.getTruePeak();
        meter.finish();
        EXPECT_EQ (meter.getTruePeak(), peak);
    }
}

// Below 3.4 kHz the shelf's corner lies beyond half the rate and its bilinear design was unstable:
// every reading went to -100 within a second.
TEST (LoudnessMeter, regressionLowSampleRatesStayStable)
{
    // Only the high-pass stage remains; a 300 Hz tone reads near its level less 0.691.
    const auto meter = measure (sineSegments ({ { -20, 10 } }, 300.0, 2000.0), 2000.0);
    EXPECT_NEAR (meter.getIntegrated(), -20.7, 1.5);
    EXPECT_NEAR (meter.getMomentary(), meter.getIntegrated(), 0.05);
}

// One NaN sample used to leave the filters holding NaN: the meter read -100 until the next reset.
TEST (LoudnessMeter, regressionNonFiniteSampleOnlySilencesItsBlock)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        auto s = sineSegments ({ { -20, 10 } });
        s.left[240000] = bad;

        const auto meter = measure (s);
        EXPECT_NEAR (meter.getMomentary(), -20.0, loudnessTolerance);
        EXPECT_NEAR (meter.getShortTerm(), -20.0, loudnessTolerance);
        EXPECT_NEAR (meter.getIntegrated(), -20.0, 0.2);
        EXPECT_NEAR (meter.getTruePeakDb(), -20.0, 0.05);
    }
}
