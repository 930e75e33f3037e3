#include "analysis/SpeechThreshold.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;

namespace
{
/** 20 levels whose 10th percentile (index 1) is p10 and 95th (index 18) is p95, with silent frames
    mixed in that must not count. */
std::vector<float> spread (float p10, float p95)
{
    std::vector<float> levels{ p95, p10, p10, p95, -100.0f, -100.0f };
    for (int i = 0; i < 16; ++i)
        levels.push_back (p10 + (p95 - p10) * (float) (i + 1) / 17.0f);
    return levels;
}

/** A histogram drawn as straight lines between (dB below full scale, count) corners; every bin k
    becomes that many frames at exactly -k dB. */
std::vector<float> histogram (const std::vector<std::pair<int, double>>& corners)
{
    std::vector<float> levels;
    for (size_t c = 0; c + 1 < corners.size(); ++c)
    {
        const auto [k0, n0] = corners[c];
        const auto [k1, n1] = corners[c + 1];
        for (int k = k0; k < k1 || (c + 2 == corners.size() && k == k1); ++k)
        {
            const auto count = (int) std::lround (n0 + (n1 - n0) * (k - k0) / (double) (k1 - k0));
            levels.insert (levels.end(), (size_t) count, (float) -k);
        }
    }
    return levels;
}

/** Frames at exact levels: `count` frames at -dB for each (dB below full scale, count). */
std::vector<float> modes (const std::vector<std::pair<int, int>>& at)
{
    std::vector<float> levels;
    for (const auto& [db, count] : at)
        levels.insert (levels.end(), (size_t) count, (float) -db);
    return levels;
}
} // namespace

TEST (SpeechThreshold, PlainEstimate)
{
    struct Case
    {
        const char* what;
        std::vector<float> levels;
        float expected;
    };
    const std::vector<Case> cases{
        { "all silent", std::vector<float> (500, -100.0f), -45.0f },
        { "a quarter of the spread", spread (-60.0f, -20.0f), -50.0f },
        { "at least 6 dB", spread (-60.0f, -50.0f), -54.0f },
        { "no lower than p95 - 35", spread (-70.0f, -10.0f), -45.0f },
        { "clamped to -80", spread (-90.0f, -85.0f), -80.0f },
        { "clamped to -6", spread (-3.0f, 0.0f), -6.0f },
        // Ten levels: p10 is the quietest (index 0), p95 the second loudest (index 8).
        { "ten levels", { -60, -50, -50, -50, -50, -50, -50, -50, -25, -20 }, -60.0f + 8.75f },
        { "nine levels", { -60, -50, -50, -50, -50, -50, -50, -25, -20, -100 }, -45.0f },
        { "-99 is left out", { -60, -50, -50, -50, -50, -50, -50, -25, -20, -99 }, -45.0f },
        { "-98.9 is kept", { -60, -50, -50, -50, -50, -50, -50, -25, -20, -98.9f }, -60.0f },
        { "no levels", {}, -45.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (autoThreshold (c.levels), c.expected) << c.what;

    EXPECT_EQ (levelPercentile ({ 3, 1, 2 }, 0.5), 2.0f);
    EXPECT_EQ (levelPercentile ({ 3, 1, 2 }, 2.0), 3.0f);
    EXPECT_EQ (levelPercentile ({}, 0.5), -100.0f);
}

TEST (SpeechThreshold, ValleyBetweenVoiceAndLeak)
{
    // Own voice 20 dB down, the leak 45 dB down, the noise floor at 70; the valley is at 33.
    const auto threeModes =
        histogram ({ { 0, 0 }, { 20, 100 }, { 33, 20 }, { 45, 100 }, { 58, 10 }, { 70, 60 }, { 100, 0 } });
    EXPECT_EQ (autoThresholdWithBleed (threeModes), -33.0f);

    struct Case
    {
        const char* what;
        std::vector<float> levels;
        float expected; // NaN: the plain estimate
    };
    const float plain = std::nanf ("");
    const std::vector<Case> cases{
        // The two modes without the noise floor's: only two peaks.
        { "two peaks", histogram ({ { 0, 0 }, { 20, 100 }, { 33, 20 }, { 45, 100 }, { 100, 0 } }), plain },
        { "a shallow valley",
          histogram ({ { 0, 0 }, { 20, 100 }, { 33, 80 }, { 45, 100 }, { 58, 10 }, { 70, 60 }, { 100, 0 } }), plain },
        // A flat valley floor from 28 to 38: the first of the equal smoothed bins (31) wins.
        { "flat valley",
          histogram (
              { { 0, 0 }, { 20, 100 }, { 28, 20 }, { 38, 20 }, { 45, 100 }, { 58, 10 }, { 70, 60 }, { 100, 0 } }),
          -31.0f },
        // Narrow modes: the smoothing merges two 7 dB apart into one; 8 dB apart they stay two,
        // their smoothed peaks at 23 and 31 with the valley's first empty bin at 24.
        { "modes 7 dB apart", modes ({ { 20, 100 }, { 27, 100 }, { 70, 100 } }), plain },
        { "modes 8 dB apart", modes ({ { 20, 100 }, { 28, 100 }, { 70, 100 } }), -24.0f },
        // A valley 81 dB down is limited to -80.
        { "clamped", modes ({ { 77, 100 }, { 87, 100 }, { 95, 100 } }), -80.0f },
    };
    for (const auto& c : cases)
    {
        const float expected = std::isnan (c.expected) ? autoThreshold (c.levels) : c.expected;
        EXPECT_FLOAT_EQ (autoThresholdWithBleed (c.levels), expected) << c.what;
    }
}

TEST (SpeechThreshold, HistogramNeedsAHundredFramesAtOrBelowFullScale)
{
    // 96 frames in three clear modes: too few, so the plain estimate (-55).
    const auto few = modes ({ { 20, 30 }, { 45, 30 }, { 70, 36 } });
    EXPECT_FLOAT_EQ (autoThresholdWithBleed (few), autoThreshold (few));
    EXPECT_FLOAT_EQ (autoThreshold (few), -55.0f);

    // Four frames at +0.4 dB round into bin 0 and make the hundred; at +0.5 dB they round to -1 and do not.
    auto counted = few, notCounted = few;
    counted.insert (counted.end(), 4, 0.4f);
    notCounted.insert (notCounted.end(), 4, 0.5f);
    EXPECT_EQ (autoThresholdWithBleed (counted), -24.0f);
    EXPECT_FLOAT_EQ (autoThresholdWithBleed (notCounted), autoThreshold (notCounted));

    // A level of -99 stays out of the histogram too.
    auto quiet = few;
    quiet.insert (quiet.end(), 4, -99.0f);
    EXPECT_FLOAT_EQ (autoThresholdWithBleed (quiet), autoThreshold (quiet));
}

// With a -20 dB leak the valley between voice and leak put the threshold so high that this
// speaker's quiet line ends fell under it and were cut by up to 340 ms. Where the bleed regions
// cover the leak, the threshold comes from the frames outside them and stays under those ends.
TEST (SpeechThreshold, regressionBleedRegionsKeepTheThresholdUnderOwnLineEnds)
{
    // Voice 20 dB down, its decays 40 dB down, the leak 45 dB down, the noise floor 62 dB down.
    auto levels = modes ({{20, 300}, {40, 60}});
    const auto voiceFrames = (int64_t) levels.size();
    const auto leak = modes ({{45, 300}});
    levels.insert (levels.end(), leak.begin(), leak.end());
    const auto noise = modes ({{62, 300}});
    levels.insert (levels.end(), noise.begin(), noise.end());
    constexpr int32_t frameHop = 480;
    const std::vector<SampleRange> bleed{{voiceFrames * frameHop, (voiceFrames + (int64_t) leak.size()) * frameHop}};

    EXPECT_GT (autoThresholdWithBleed (levels), -40.0f) << "the valley cuts the decays";
    const float threshold = autoThresholdWithBleed (levels, bleed, frameHop);
    EXPECT_LT (threshold, -40.0f);
    EXPECT_FLOAT_EQ (threshold, autoThreshold ([&]
    {
        auto outside = levels;
        outside.erase (outside.begin() + voiceFrames, outside.begin() + voiceFrames + (std::ptrdiff_t) leak.size());
        return outside;
    }()));

    // No region known: the valley as before.
    EXPECT_FLOAT_EQ (autoThresholdWithBleed (levels, {}, frameHop), autoThresholdWithBleed (levels));
}
