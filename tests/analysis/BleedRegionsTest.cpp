#include "analysis/BleedRegions.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;
constexpr int32_t hop = 480; // 100 frames a second
constexpr int frames = 1000;

/** A found leak with no own voice and no predicted leak anywhere. */
LeakResult quietLeak()
{
    LeakResult leak;
    leak.found = true;
    leak.ownMarginDb.assign (frames, 0.0f);
    leak.leakAboveFloorDb.assign (frames, 0.0f);
    leak.bandMarginDb.assign (frames, 0.0f);
    return leak;
}

void set (std::vector<float>& v, int from, int to, float value)
{
    for (int i = from; i <= to; ++i)
        v[(size_t) i] = value;
}

SampleRange framesRange (int64_t from, int64_t to)
{
    return {from * hop, to * hop};
}

std::vector<SampleRange> regionsOf (const LeakResult& leak, float sensitivity = 50.0f,
                                    int64_t length = (int64_t) frames * hop)
{
    return findBleedRegions (leak, hop, length, rate, {sensitivity}).regions;
}
} // namespace

TEST (BleedRegions, aLeakFrameMarksThreeFramesBeforeAndTwentyFiveAfter)
{
    auto leak = quietLeak();
    leak.leakAboveFloorDb[100] = 6.0f;
    leak.leakAboveFloorDb[400] = 5.9f; // not far enough above the floor

    const auto found = findBleedRegions (leak, hop, (int64_t) frames * hop, rate, {});
    EXPECT_EQ (found.hop, hop);
    EXPECT_EQ (found.regions, std::vector<SampleRange>{framesRange (97, 126)});

    // A single own frame protects nothing.
    leak.ownMarginDb[110] = 30.0f;
    EXPECT_EQ (regionsOf (leak), std::vector<SampleRange>{framesRange (97, 126)});

    // Not found: nothing, whatever the vectors say.
    leak.found = false;
    EXPECT_TRUE (regionsOf (leak).empty());

    // A hop or rate that cannot be used: nothing.
    leak.found = true;
    EXPECT_TRUE (findBleedRegions (leak, 0, 480000, rate, {}).regions.empty());
    EXPECT_TRUE (findBleedRegions (leak, hop, 480000, 0.0, {}).regions.empty());
}

TEST (BleedRegions, ownVoiceProtectsItsSurroundings)
{
    struct Case
    {
        int ownFrom; // three own frames from here protect 10 frames before to 20 after
        std::vector<SampleRange> expected;
    };
    const Case cases[] = {
        {112, {}},                      // the run is cut to 97..101: 5 frames, dropped
        {113, {framesRange (97, 103)}}, // 97..102: 6 frames, kept
        {90, {framesRange (113, 126)}}, // protection up to 112 (92 + 20)
    };

    for (auto& c : cases)
    {
        auto leak = quietLeak();
        leak.leakAboveFloorDb[100] = 10.0f;
        set (leak.ownMarginDb, c.ownFrom, c.ownFrom + 2, 20.0f);
        EXPECT_EQ (regionsOf (leak), c.expected) << c.ownFrom;
    }
}

TEST (BleedRegions, sensitivitySetsTheOwnMarginAndBandsCountOnlyWhenWhole)
{
    struct Case
    {
        float ownMargin, bandMargin;
        bool bandsWhole;
        float sensitivity;
        bool cut; // the own frames at 112..114 protect and the region goes
    };
    const Case cases[] = {
        {10.0f, 0.0f, true, 50.0f, true}, // 10 dB at 50
        {9.9f, 0.0f, true, 50.0f, false},
        {15.9f, 0.0f, true, 150.0f, false}, // treated as 100: 16 dB
        {16.0f, 0.0f, true, 150.0f, true},
        {4.0f, 0.0f, true, -5.0f, true},  // treated as 0: 4 dB
        {0.0f, 14.0f, true, 50.0f, true}, // a band margin 4 dB above the own one
        {0.0f, 13.9f, true, 50.0f, false},
        {0.0f, 30.0f, false, 50.0f, false}, // band margins of another length are ignored
        {10.0f, 0.0f, true, NAN, true},     // a sensitivity that is not a number reads as 50
    };

    for (auto& c : cases)
    {
        auto leak = quietLeak();
        leak.leakAboveFloorDb[100] = 10.0f;
        set (leak.ownMarginDb, 112, 114, c.ownMargin);
        set (leak.bandMarginDb, 112, 114, c.bandMargin);
        if (!c.bandsWhole)
            leak.bandMarginDb.pop_back();

        const auto regions = regionsOf (leak, c.sensitivity);
        EXPECT_EQ (regions.empty(), c.cut) << c.ownMargin << " " << c.bandMargin << " " << c.sensitivity;
    }
}

TEST (BleedRegions, nearbyRegionsMergeUnlessOwnVoiceLiesBetween)
{
    struct Case
    {
        int gapFrames;
        bool ownBetween;
        std::vector<SampleRange> expected;
    };
    const Case cases[] = {
        {90, false, {framesRange (97, 245)}},                          // 0.9 s apart: one
        {100, false, {framesRange (97, 255)}},                         // exactly 1 s: still one
        {110, false, {framesRange (97, 126), framesRange (236, 265)}}, // 1.1 s: two
        {90, true, {framesRange (97, 126), framesRange (216, 245)}},   // protected frames between: two
    };

    for (auto& c : cases)
    {
        auto leak = quietLeak();
        leak.leakAboveFloorDb[100] = 10.0f;
        leak.leakAboveFloorDb[(size_t) (126 + c.gapFrames + 3)] = 10.0f;
        if (c.ownBetween)
            set (leak.ownMarginDb, 160, 162, 20.0f); // protects 150..182, inside the gap
        EXPECT_EQ (regionsOf (leak), c.expected) << c.gapFrames;
    }
}

TEST (BleedRegions, theLastRegionEndsAtTheTracksEnd)
{
    auto leak = quietLeak();
    leak.leakAboveFloorDb[frames - 5] = 10.0f;
    const int64_t length = (int64_t) frames * hop - 100; // the last frame is partial

    const std::vector<SampleRange> expected{{(int64_t) (frames - 8) * hop, length}};
    EXPECT_EQ (regionsOf (leak, 50.0f, length), expected);
}

// Own voice used to protect the 200 ms after it whatever they held, so the other speaker's quick
// reply heard through the leak counted as this speaker's line until the margin ran out. A frame no
// louder than the predicted leak and floor is the leak's, margin or not.
TEST (BleedRegions, regressionLeakRightAfterOwnVoiceIsNotProtected)
{
    auto leak = quietLeak();
    set (leak.ownMarginDb, 90, 92, 20.0f);        // protects 80 .. 112
    set (leak.leakAboveFloorDb, 100, 110, 10.0f); // the reply's leak
    set (leak.ownMarginDb, 100, 110, -1.0f);      // explained by it
    EXPECT_EQ (regionsOf (leak), (std::vector<SampleRange>{framesRange (100, 111), framesRange (113, 136)}));

    // A frame that stands above the prediction is still this speaker's decay: protected as before.
    set (leak.ownMarginDb, 100, 110, 3.0f);
    EXPECT_EQ (regionsOf (leak), (std::vector<SampleRange>{framesRange (113, 136)}));
}
