/*
 * Tests of the feature pass that analyses one track. analyseTrack fills a TrackAnalysis with a
 * hop, per-frame peak levels in dB after a speech high-pass, and a 24-band profile. TrackFeatures
 * can take samples through repeated process calls before finish. readTrackSamples copies a track
 * into several channel buffers and fills zeros where the range falls outside it. The helpers wrap
 * sample vectors in a shared TrackAudio and make sines, so each test can build a signal of known
 * level and length.
 */
#include "analysis/FeaturePass.h"
#include "tests/support/QuickDistributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vl;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Wraps plain samples as a TrackAudio so they can be passed to analyseTrack and readTrackSamples
// by reference.
std::shared_ptr<TrackAudio> audioOf (std::vector<float> samples)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->samples = std::move (samples);
    return audio;
}

// Sample i is amplitude times sin(2π·hz·i/rate); at 1000 Hz and 48000 Hz one period spans 48
// samples, about a tenth of a 480-sample frame.
std::vector<float> sine (double hz, double amplitude, double rate, size_t count)
{
    std::vector<float> v (count);
    for (size_t i = 0; i < count; ++i)
        v[i] = (float) (amplitude * std::sin (2.0 * pi * hz * (double) i / rate));
    return v;
}

/** The steady peak level of a sine after the speech filter, in dB (the loudest frame of the second
    half second, since a frame may hold less than one period). */
float filteredLevel (double hz, double rate)
{
    TrackAnalysis analysis;
    analyseTrack (*audioOf (sine (hz, 0.5, rate, (size_t) rate)), rate, analysis);
    const auto& levels = analysis.levelsDb;
    // At 48000 Hz one second gives 100 level frames, so the maximum is taken over frames 50 to 99.
    return *std::max_element (levels.begin() + (std::ptrdiff_t) levels.size() / 2, levels.end());
}
} // namespace

TEST (FeaturePass, FramesAndHops)
{
    // Worked counts: 1000 samples at hop 480 are 2 whole frames plus 40 left over, giving 3 level
    // frames and 2 profile frames. 88500 samples at hop 441 are 200 whole frames plus 300, giving
    // 201 and 200. At 22050 Hz the hop rounds to 220, so the period is 220/22050 rather than 0.01.
    struct Case
    {
        double rate;
        int64_t samples;
        int32_t hop;
        size_t levelFrames, profileFrames;
        double period;
    };
    // Level frames count the partial last frame, profile frames only whole periods.
    for (const auto& c :
         { Case{ 48000.0, 1000, 480, 3, 2, 0.01 }, Case{ 48000.0, 48000, 480, 100, 100, 0.01 },
           Case{ 44100.0, 88500, 441, 201, 200, 0.01 }, Case{ 22050.0, 22050, 220, 101, 100, 220.0 / 22050.0 },
           Case{ 48000.0, 0, 480, 0, 0, 0.01 }, Case{ 50.0, 7, 1, 7, 7, 0.02 } })
    {
        TrackAnalysis analysis;
        // The constant 0.01 value is arbitrary; only the sample count and rate decide the frame
        // counts checked here.
        analyseTrack (*audioOf (std::vector<float> ((size_t) c.samples, 0.01f)), c.rate, analysis);
        EXPECT_EQ (analysis.hop, c.hop) << c.rate;
        EXPECT_EQ (analysis.levelsDb.size(), c.levelFrames) << c.rate << " Hz, " << c.samples << " samples";
        EXPECT_EQ (analysis.profile.frameCount, (int32_t) c.profileFrames) << c.rate << " Hz, " << c.samples;
        // Each profile frame holds 24 band values, stored frame after frame.
        EXPECT_EQ (analysis.profile.bandsDb.size(), c.profileFrames * 24);
        EXPECT_DOUBLE_EQ (analysis.profile.framePeriod, c.period);
    }

    // The hop is a hundredth of the rate, so 96000 Hz gives 960; a zero or NaN rate still gives a
    // hop of 1, never 0.
    EXPECT_EQ (analysisHop (96000.0), 960);
    EXPECT_EQ (analysisHop (0.0), 1);
    EXPECT_EQ (analysisHop (std::nan ("")), 1);
}

TEST (FeaturePass, SpeechBandLevels)
{
    // The fourth-order 80 Hz high-pass: -3 dB at the cutoff, about -48 dB two octaves below.
    EXPECT_NEAR (filteredLevel (1000.0, 48000.0), 20.0 * std::log10 (0.5), 0.05);
    // A 1 kHz tone lies far above the 80 Hz cutoff and keeps its 0.5 peak, which is about -6.02 dB
    // at either rate.
    EXPECT_NEAR (filteredLevel (1000.0, 44100.0), 20.0 * std::log10 (0.5), 0.05);
    EXPECT_NEAR (filteredLevel (80.0, 48000.0), 20.0 * std::log10 (0.5) - 3.0, 0.2);
    EXPECT_NEAR (filteredLevel (20.0, 48000.0), 20.0 * std::log10 (0.5) - 48.2, 1.0);

    TrackAnalysis silent;
    analyseTrack (*audioOf (std::vector<float> (48000, 0.0f)), 48000.0, silent);
    // Digital silence reads as the -100 dB floor in every frame, not as minus infinity.
    EXPECT_TRUE (std::all_of (silent.levelsDb.begin(), silent.levelsDb.end(), [] (float v) { return v == -100.0f; }));
}

TEST (FeaturePass, BlockSizeChangesNothing)
{
    std::mt19937 random (4);
    vl::test::QuickNormal<float> noise (0.0f, 0.1f);
    // Three seconds plus 77 samples, so the last frame is a partial one.
    std::vector<float> samples (48000 * 3 + 77);
    for (auto& s : samples)
        s = noise (random);

    TrackFeatures whole, pieces;
    whole.prepare (48000.0, 80.0f);
    pieces.prepare (48000.0, 80.0f);

    const float* all = samples.data();
    whole.process (&all, (int32_t) samples.size());
    whole.finish();

    std::uniform_int_distribution<int> blockSize (1, 2000);
    // Block sizes of 1 to 2000 samples split frames at random points, so the filter and frame
    // state must carry across process calls.
    for (size_t at = 0; at < samples.size();)
    {
        const auto n = std::min ((size_t) blockSize (random), samples.size() - at);
        const float* p = samples.data() + at;
        pieces.process (&p, (int32_t) n);
        at += n;
    }
    pieces.finish();

    EXPECT_EQ (whole.speechPeakDb, pieces.speechPeakDb);
    // 144077 samples at hop 480 are 300 whole frames plus 77 left over, giving 301 peaks.
    EXPECT_EQ (whole.speechPeakDb.size(), 301u);
}

TEST (FeaturePass, HighPassDesign)
{
    Biquad high, clamped;
    high.setHighPass (1000.0, 600.0, 0.7071);
    clamped.setHighPass (1000.0, 450.0, 0.7071);
    // 0.45 of a 1000 Hz rate is 450 Hz, so a 600 Hz request gives the same coefficients as 450 Hz.
    EXPECT_EQ (high.b0, clamped.b0) << "a cutoff above 0.45 rate is designed at 0.45 rate";
    EXPECT_EQ (high.a1, clamped.a1);

    Biquad low, one;
    low.setHighPass (48000.0, 0.1, 0.7071);
    one.setHighPass (48000.0, 1.0, 0.7071);
    EXPECT_EQ (low.a2, one.a2) << "a cutoff below 1 Hz is designed at 1 Hz";

    // The cookbook values at 48 kHz, 1 kHz, Q 0.7071, and the state left alone.
    Biquad b;
    b.z1 = 0.25f;
    b.setHighPass (48000.0, 1000.0, 0.7071);
    const double w0 = 2.0 * pi * 1000.0 / 48000.0, alpha = std::sin (w0) / (2.0 * 0.7071), a0 = 1.0 + alpha;
    EXPECT_FLOAT_EQ (b.b0, (float) ((1.0 + std::cos (w0)) / 2.0 / a0));
    EXPECT_FLOAT_EQ (b.b1, (float) (-(1.0 + std::cos (w0)) / a0));
    EXPECT_FLOAT_EQ (b.a2, (float) ((1.0 - alpha) / a0));
    EXPECT_EQ (b.z1, 0.25f);
}

TEST (FeaturePass, ReadsZeroOutsideTheTrack)
{
    const auto audio = audioOf ({ 1, 2, 3, 4, 5 });

    struct Case
    {
        int64_t start;
        std::vector<float> expected;
    };
    // A start of -2 reads two zeros and then samples 1 and 2. Starts at the int64 limits must
    // still come out as all zeros.
    for (const auto& c : { Case{ -2, { 0, 0, 1, 2 } }, Case{ 1, { 2, 3, 4, 5 } }, Case{ 3, { 4, 5, 0, 0 } },
                           Case{ 5, { 0, 0, 0, 0 } }, Case{ -4, { 0, 0, 0, 0 } }, Case{ -3, { 0, 0, 0, 1 } },
                           Case{ std::numeric_limits<int64_t>::min(), { 0, 0, 0, 0 } },
                           Case{ std::numeric_limits<int64_t>::max() - 2, { 0, 0, 0, 0 } } })
    {
        std::vector<float> left (4, -1.0f), right (4, -1.0f);
        // Both channels are filled with the same mono samples.
        float* channels[] = { left.data(), right.data() };
        readTrackSamples (*audio, c.start, 4, channels, 2);
        EXPECT_EQ (left, c.expected) << "from " << c.start;
        EXPECT_EQ (right, c.expected) << "from " << c.start;
    }

    std::vector<float> one (3, -1.0f);
    float* channel = one.data();
    readTrackSamples (TrackAudio(), 0, 3, &channel, 1);
    EXPECT_EQ (one, std::vector<float> (3, 0.0f)) << "an empty track reads as zeros";
}

TEST (FeaturePass, FillsOnlyItsOwnFields)
{
    TrackAnalysis defaults{};
    EXPECT_EQ (defaults.hop, 480);
    EXPECT_EQ (defaults.thresholdDb, -45.0f);
    EXPECT_EQ (defaults.profile.framePeriod, 0.01);
    EXPECT_EQ (defaults.profile.frameCount, 0);
    EXPECT_FALSE (defaults.hasBleed);
    EXPECT_EQ (defaults.leakDb, 0.0f);

    TrackAnalysis analysis;
    analysis.thresholdDb = -30.0f;
    analysis.bleed = { { 10, 20 } };
    analysis.hasBleed = true;
    analysis.leakDb = -12.0f;
    // These eleven old levels must be replaced: 4410 samples at hop 441 give exactly 10 frames.
    analysis.levelsDb = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    analyseTrack (*audioOf (sine (440.0, 0.1, 44100.0, 4410)), 44100.0, analysis);

    EXPECT_EQ (analysis.hop, 441);
    EXPECT_EQ (analysis.levelsDb.size(), 10u);
    // Threshold, bleed, hasBleed and leakDb are not produced by the pass, so the values set
    // beforehand must survive it.
    EXPECT_EQ (analysis.thresholdDb, -30.0f);
    EXPECT_EQ (analysis.bleed, (std::vector<SampleRange>{ { 10, 20 } }));
    EXPECT_TRUE (analysis.hasBleed);
    EXPECT_EQ (analysis.leakDb, -12.0f);
}

TEST (FeaturePass, NanSampleDoesNotSilenceTheRestOfTheTrack)
{
    // Regression: one NaN in a damaged float file stayed in the filter's state for good, so every
    // later frame read as silence and the track lost all its lines.
    auto samples = sine (1000.0, 0.5, 48000.0, 48000);
    // Sample 4800 is the first sample of level frame 10 at hop 480.
    samples[4800] = std::numeric_limits<float>::quiet_NaN();
    TrackAnalysis analysis;
    analyseTrack (*audioOf (samples), 48000.0, analysis);

    ASSERT_EQ (analysis.levelsDb.size(), 100u);
    EXPECT_NEAR (analysis.levelsDb[50], 20.0 * std::log10 (0.5), 0.1);
    EXPECT_NEAR (analysis.levelsDb[99], 20.0 * std::log10 (0.5), 0.1);

    // The profile keeps only the frames whose windows hold the NaN out of its statistics.
    int spoiled = 0;
    for (float v : analysis.profile.bandsDb)
    {
        EXPECT_FALSE (std::isnan (v));
        // -200 marks a profile value whose analysis window held the NaN; three frames of 24 bands
        // is the most allowed.
        spoiled += v == -200.0f ? 1 : 0;
    }
    EXPECT_LE (spoiled, 3 * 24);
    EXPECT_GT (analysis.profile.at (50, 11), -20.0f); // 1 kHz lies in band 11
}

TEST (FeaturePass, CancelHeardDuringTheLevelPass)
{
    // Regression: the level pass consulted nobody, so a cancel waited for the whole track's levels
    // (most of a second for an hour of audio) before the band profile noticed it.
    const auto audio = audioOf (sine (300.0, 0.5, 48000.0, 48000 * 60));
    int checks = 0;
    TrackAnalysis analysis;
    // The callback first returns true on its third call, so the pass must ask it during the level
    // pass and stop on that answer.
    analyseTrack (*audio, 48000.0, analysis, [&checks] { return ++checks > 2; });
    EXPECT_EQ (checks, 3);
    // Two blocks of 32768 samples at hop 480 give 65536/480 ≈ 136.5, so at most 137 level frames.
    EXPECT_LE (analysis.levelsDb.size(), (size_t) (2 * 32768 / 480 + 1)) << "two blocks of levels, then it stopped";
    // Once cancelled, no band profile frames are produced.
    EXPECT_EQ (analysis.profile.frameCount, 0);

    // A check that never cancels changes nothing.
    TrackAnalysis plain, checked;
    analyseTrack (*audio, 48000.0, plain);
    // A check that always answers false must give levels and bands equal to a run with no check at
    // all.
    analyseTrack (*audio, 48000.0, checked, [] { return false; });
    EXPECT_EQ (plain.levelsDb, checked.levelsDb);
    EXPECT_EQ (plain.profile.bandsDb, checked.profile.bandsDb);
}
