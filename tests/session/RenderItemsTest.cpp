#include "session/RenderItems.h"
#include "tests/support/Clips.h"
#include "session/RenderPlan.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;

namespace
{

/** A clip whose line is its whole audio. */
Clip plainClip (int64_t from, int64_t to) { return test::makeLine (0, from, to); }
} // namespace

TEST (FadeCurve, tableOfValues)
{
    struct Case
    {
        double t;
        float curve, pivot;
        double expected;
    };

    const double s25 = 0.15625;  // smoothstep (0.25)
    const Case cases[] = {
        { 0.0, 0.0f, 0.5f, 0.0 },         { 1.0, 0.0f, 0.5f, 1.0 },
        { 0.0, 0.7f, 0.2f, 0.0 },         { 1.0, -0.7f, 0.9f, 1.0 },
        { -0.5, 0.0f, 0.5f, 0.0 },        { 1.5, 0.3f, 0.5f, 1.0 },
        { 0.5, 0.0f, 0.5f, 0.5 },         { 0.25, 0.0f, 0.5f, s25 },
        { 0.25, 0.5f, 0.5f, std::sqrt (s25) },
        { 0.25, -0.5f, 0.5f, s25 * s25 },  // curve -0.5 squares the smoothstep
        { 0.25, 0.0f, 0.25f, 0.5 },       // the pivot becomes the midpoint
        { 0.02, 0.0f, 0.0f, 0.5 },        // pivot 0 acts as 0.02
        { 0.98, 0.0f, 1.0f, 0.5 },        // pivot 1 acts as 0.98
    };

    for (const auto& c : cases)
        EXPECT_NEAR (fadeCurve (c.t, c.curve, c.pivot), c.expected, 1e-12)
            << "t " << c.t << " curve " << c.curve << " pivot " << c.pivot;
}

TEST (FadeCurve, equalPowerCrossfadeAtCurveHalfAndPivotHalf)
{
    // The two sides as the renderer samples them: a fade-in at (i + 0.5) / n, a fade-out at (n - i - 0.5) / n.
    const int n = 301;
    for (int i = 0; i < n; ++i)
    {
        const double in = fadeCurve ((i + 0.5) / n, 0.5f, 0.5f);
        const double out = fadeCurve ((n - i - 0.5) / n, 0.5f, 0.5f);
        EXPECT_NEAR (in * in + out * out, 1.0, 1e-12) << i;
    }
}

TEST (FadeCurve, damagedParametersGiveFiniteGains)
{
    const double nan = std::nan ("");
    EXPECT_EQ (fadeCurve (nan, 0.0f, 0.5f), 0.0);
    EXPECT_TRUE (std::isfinite (fadeCurve (0.3, (float) nan, 0.5f)));
    EXPECT_TRUE (std::isfinite (fadeCurve (0.3, 0.2f, (float) nan)));
}

TEST (DbToGain, zeroIsExactlyOneAndTwentyIsAFactorOfTen)
{
    EXPECT_EQ (dbToGain (0.0f), 1.0f);
    EXPECT_NEAR (dbToGain (-20.0f), 0.1f, 1e-7f);
    EXPECT_NEAR (dbToGain (20.0f), 10.0f, 1e-5f);
}

TEST (BuildTimedItems, placesTheLineStartOnItsTimedStartAndClampsTheAudio)
{
    std::vector<Clip> clips { test::makeClip (0, -500, 1000, 3000, 4000), test::makeClip (0, 9000, 9500, 11000, 12000) };
    const auto items = buildTimedItems (clips, std::vector<int64_t> { 50000, 80000 }, 0, 10000, 0);

    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].source, 0);
    EXPECT_EQ (items[0].length, 4000);
    EXPECT_EQ (items[0].destination, 49000);  // the 1000 samples of head play just ahead
    EXPECT_EQ (items[0].audioStart, 0);
    EXPECT_EQ (items[0].audioEnd, 4000);
    EXPECT_EQ (items[1].source, 9000);
    EXPECT_EQ (items[1].length, 1000);  // cut at the track's end
    EXPECT_EQ (items[1].destination, 79500);
}

TEST (BuildTimedItems, leavesOutWhatCannotSound)
{
    std::vector<Clip> clips { plainClip (20000, 30000),  // wholly after the track
                              plainClip (-3000, -1000),  // wholly before it
                              plainClip (500, 500),      // empty
                              plainClip (1000, 2000),    // struck: not placed
                              plainClip (1000, 2000),    // another track
                              plainClip (3000, 4000) };  // beyond the layout's starts
    clips[4].track = 1;
    const std::vector<int64_t> starts { 0, 0, 0, -1, 0 };

    EXPECT_TRUE (buildTimedItems (clips, starts, 0, 10000, 0).empty());
}

TEST (BuildTimedItems, fadesAreTheRuleMinimumOrTheClipsOwn)
{
    struct Case
    {
        int64_t length, clipFadeIn, clipFadeOut, minFade, fadeIn, fadeOut;
    };
    const Case cases[] = {
        { 1000, 0, 0, 800, 500, 500 },          // the rule fade never exceeds half the item
        { 10000, 2000, 0, 800, 2000, 800 },     // a longer fade of the clip is kept
        { 10000, 300, 400, 0, 300, 400 },       // rule fade 0: exactly the clip's fades
        { 1000, 5000, 300, 0, 1000, 0 },        // limited to the item, fade-out to what is left
        { 1000, -50, -50, 0, 0, 0 },            // damaged negative fades are no fades
    };

    for (const auto& c : cases)
    {
        std::vector<Clip> clips { plainClip (0, c.length) };
        clips[0].fadeIn = c.clipFadeIn;
        clips[0].fadeOut = c.clipFadeOut;
        clips[0].fadeInCurve = 0.3f;
        clips[0].fadeOutPivot = 0.7f;
        clips[0].gainDb = -20.0f;

        const auto items = buildTimedItems (clips, std::vector<int64_t> { 0 }, 0, 100000, c.minFade);
        ASSERT_EQ (items.size(), 1u);
        EXPECT_EQ (items[0].fadeIn, c.fadeIn) << c.length << " " << c.clipFadeIn << " " << c.minFade;
        EXPECT_EQ (items[0].fadeOut, c.fadeOut) << c.length << " " << c.clipFadeOut << " " << c.minFade;
        EXPECT_EQ (items[0].fadeInCurve, 0.3f);
        EXPECT_EQ (items[0].fadeOutPivot, 0.7f);
        EXPECT_NEAR (items[0].gain, 0.1f, 1e-7f);
    }
}

TEST (BuildTimedItems, overlapAtTheSameAlignmentCutsTheLaterHead)
{
    // Both clips play the recording at the same shift (10000): 700..1000 would play twice.
    std::vector<Clip> clips { plainClip (0, 1000), plainClip (700, 2000) };
    clips[1].fadeIn = 400;
    const auto items = buildTimedItems (clips, std::vector<int64_t> { 10000, 10700 }, 0, 100000, 0);

    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].length, 1000);
    EXPECT_EQ (items[1].source, 1000);
    EXPECT_EQ (items[1].destination, 11000);  // 300 later
    EXPECT_EQ (items[1].length, 1000);        // 300 shorter
    EXPECT_EQ (items[1].fadeIn, 100);         // what is left of its fade
}

TEST (BuildTimedItems, overlapAtDifferentAlignmentsCrossfadesAtEqualPower)
{
    std::vector<Clip> clips { plainClip (0, 1000), plainClip (5000, 6300) };
    clips[0].fadeOut = 50;
    clips[0].fadeOutCurve = -0.4f;
    clips[1].fadeInPivot = 0.2f;
    // Clip 1 is first in the list but later on the timeline: the result is sorted by destination.
    std::swap (clips[0], clips[1]);
    const auto items = buildTimedItems (clips, std::vector<int64_t> { 10700, 10000 }, 0, 100000, 0);

    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].destination, 10000);
    EXPECT_EQ (items[1].destination, 10700);
    EXPECT_EQ (items[0].fadeOut, 300);
    EXPECT_EQ (items[1].fadeIn, 300);
    EXPECT_EQ (items[0].fadeOutCurve, 0.5f);
    EXPECT_EQ (items[1].fadeInCurve, 0.5f);
    EXPECT_EQ (items[0].fadeOutPivot, 0.5f);
    EXPECT_EQ (items[1].fadeInPivot, 0.5f);
    EXPECT_EQ (items[1].length, 1300);  // nothing cut
}

TEST (BuildTimedItems, itemWhollyInsideAtTheSameAlignmentKeepsZeroLength)
{
    std::vector<Clip> clips { plainClip (0, 1000), plainClip (200, 500) };
    const auto items = buildTimedItems (clips, std::vector<int64_t> { 0, 200 }, 0, 100000, 0);

    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[1].length, 0);
}

// Used to go wrong: an item emptied by the join (wholly inside the first) ended the comparison, so a
// third item overlapping the first at the same alignment was not cut and that stretch played twice,
// 6 dB too loud.
TEST (BuildTimedItems, zeroLengthItemDoesNotHideAnOverlapWithAnEarlierItem)
{
    std::vector<Clip> clips { plainClip (0, 10000), plainClip (2000, 3000), plainClip (5000, 15000) };
    const auto items = buildTimedItems (clips, std::vector<int64_t> { 0, 2000, 5000 }, 0, 100000, 0);

    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[1].length, 0);
    EXPECT_EQ (items[2].source, 10000);
    EXPECT_EQ (items[2].destination, 10000);
    EXPECT_EQ (items[2].length, 5000);

    const std::vector<float> ones (100000, 1.0f);
    std::vector<float> out (16000, 0.0f);
    renderItems (items, ones.data(), (int64_t) ones.size(), 0, (int32_t) out.size(), out.data(), 1.0f);
    EXPECT_EQ (*std::max_element (out.begin(), out.end()), 1.0f);
    EXPECT_EQ (out[7000], 1.0f);
}

TEST (BuildTimedItems, layoutOverloadMatchesTheStartsOverload)
{
    std::vector<Clip> clips { plainClip (0, 1000), plainClip (500, 3000) };
    TimedLayout layout;
    layout.starts = { 100, 2000 };

    const auto a = buildTimedItems (clips, layout, 0, 5000, 100);
    const auto b = buildTimedItems (clips, layout.starts, 0, 5000, 100);
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ (a[i].destination, b[i].destination);
        EXPECT_EQ (a[i].fadeIn, b[i].fadeIn);
        EXPECT_EQ (a[i].fadeOut, b[i].fadeOut);
    }
}

TEST (BuildOriginalItems, wholeRecordingAtItsOffset)
{
    EXPECT_TRUE (buildOriginalItems (1000, 0).empty());

    const auto items = buildOriginalItems (-250, 48000);
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].source, 0);
    EXPECT_EQ (items[0].destination, -250);
    EXPECT_EQ (items[0].length, 48000);
    EXPECT_EQ (items[0].fadeIn + items[0].fadeOut, 0);
    EXPECT_EQ (items[0].gain, 1.0f);
    EXPECT_EQ (items[0].audioStart, items[0].audioEnd);
    EXPECT_EQ (items[0].prerendered, nullptr);
}
