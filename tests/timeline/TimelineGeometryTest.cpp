/*
 * Checks TimelineView's screen geometry against pixel numbers worked out by hand: lane placement
 * and sizing, header controls, sample and x conversion, clip rectangles, the hit test that names a
 * clip and its part, crossfades, fades, markers, left-out marks, and loop tabs and handles. Most
 * tests build HitScene, whose fixed layout lets each expected coordinate be derived as x = 168 +
 * position / 100, with 200 px lanes from y 46. Tests that edit the session or layout call
 * refresh() before asking again. setTimedView(false) switches to the Original view, where the
 * expectations show no crossfades or fades and where clips sit at their said positions.
 */
#include "TimelineTestKit.h"
#include "tests/support/Clips.h"

#include "session/WarpMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vl;
using vl::test::bursts;
using vl::test::makeClip;
using vl::test::makeTrack;
using Part = TimelineView::ClipPart;

namespace
{
// A 1168 x 446 view (two 200 px lanes from y 46 and 246, lanes from x 168) at 100 samples a pixel,
// so x = 168 + position / 100 in the Timed view:
//   clip 0, track 0: audio x 248..448, crossfading at its end with
//   clip 1, track 0: audio x 428..628;
//   clip 2, track 0: 10 px wide at x 768;
//   clip 3, track 0: left out;
//   clip 4, track 1: audio x 220..700 with fades of 48 and 96 px and a warp marker at x 480.
struct HitScene
{
    HitScene()
    {
        session.tracks.push_back (makeTrack ("anna", 200000));
        // Track 1 is built from bursts so it has word starts, which hitTestTable reads through
        // wordStartsForTrack(1).
        session.tracks.push_back (makeTrack ("ben", bursts (60000, { 12000, 36000 })));
        // One empty sync entry for each of the two tracks.
        session.edit.syncs = { {}, {} };

        auto& clips = session.edit.clips;
        clips.push_back (makeClip (0, 0, 2000, 18000, 20000, 1));
        clips.push_back (makeClip (0, 50000, 52000, 68000, 70000, 2));
        clips.push_back (makeClip (0, 100000, 100000, 101000, 101000, 3));
        clips.push_back (makeClip (0, 79000, 80000, 90000, 91000, 4));
        // Struck marks clip 3 as left out: it gets no layout start (-1 below), and hitTestClip
        // passes over it.
        clips.back().struck = true;
        clips.push_back (makeClip (1, 0, 4800, 43200, 48000, 5));
        clips.back().fadeIn = 4800;
        clips.back().fadeOut = 9600;
        // The middle warp point's destination 26000, plus the clip's 5200 sample offset (x 220 -
        // 168 = 52 px), gives x 168 + 31200 / 100 = 480, where the hit test finds warp marker 1.
        clips.back().warp = { { 0, 0 }, { 24000, 26000 }, { 48000, 48000 } };

        // One start per clip, in clip order. The crossfades test appends a sixth when it adds a
        // clip.
        layout.starts = { 10000, 28000, 60000, -1, 10000 };
        layout.length = 200000;
        // Showing with the layout puts the view in the Timed view, placed by these starts.
        // warpMode lets warp markers and word starts answer the hit test.
        test::show (view, session, &layout, 1168, 446);
        view.samplesPerPixel = 100.0;
        view.viewStart = 0.0;
        view.warpMode = true;
    }

    Session session;
    TimedLayout layout;
    TimelineView view;
};
} // namespace

TEST (TimelineGeometry, laneBounds)
{
    struct Case
    {
        int tracks, height;
        std::vector<int> custom;
        std::vector<std::pair<int, int>> lanes;  // y, height per track
    };
    // Lanes start under a 46 px strip. Without custom heights the rest is split evenly, e.g. (446
    // - 46) / 2 = 200 and (1200 - 46) / 2 = 577, and each lane is kept within 40..900. Custom
    // heights that overfill are scaled by 400 / total, e.g. {300, 500} x 0.5, and 333 x 400 / 999
    // = 133.3 is truncated to 133.
    const Case cases[] = {
        { 0, 446, {}, { { 46, 400 } } },                        // no tracks: one automatic lane
        { 0, 60, {}, { { 46, 40 } } },                          // at least 40
        { 2, 446, {}, { { 46, 200 }, { 246, 200 } } },
        { 2, 1200, {}, { { 46, 577 }, { 623, 577 } } },         // a tall window's height is shared out
        { 2, 2000, {}, { { 46, 900 }, { 946, 900 } } },         // at most 900, a dragged lane's limit
        { 3, 100, {}, { { 46, 40 }, { 86, 40 }, { 126, 40 } } },  // below the bottom edge
        { 2, 446, { 100, 150 }, { { 46, 100 }, { 146, 150 } } },  // room left under the last lane
        { 2, 446, { 300, 500 }, { { 46, 150 }, { 196, 250 } } },  // scaled down to fit
        { 3, 446, { 333, 333, 333 }, { { 46, 133 }, { 179, 133 }, { 312, 133 } } },  // each truncated
        { 2, 446, { 100 }, { { 46, 200 }, { 246, 200 } } },      // not one per track: automatic
    };

    for (const auto& c : cases)
    {
        Session session;
        for (int t = 0; t < c.tracks; ++t)
            session.tracks.push_back (makeTrack ("t", 10));
        TimelineView view;
        // No layout is given, and lanes span the full 900 px width, header included.
        test::show (view, session, nullptr, 900, c.height);
        view.laneHeights = c.custom;

        for (size_t t = 0; t < c.lanes.size(); ++t)
        {
            EXPECT_EQ (view.laneBounds ((int) t), juce::Rectangle<int> (0, c.lanes[t].first, 900, c.lanes[t].second))
                << c.tracks << " tracks, height " << c.height << ", lane " << t;
            EXPECT_EQ (view.laneHeight ((int) t), c.lanes[t].second);
        }
    }
}

// A lane far past the tracks (a script's selection may name any int) was placed at 46 + lane x height,
// which overflowed an int; it now stands next to the tracks, in both layouts.
TEST (TimelineGeometry, regressionALaneFarPastTheTracksDoesNotOverflow)
{
    HitScene s;  // two automatic 200 px lanes from y 46
    // Both the automatic and the custom path are checked. A lane past the tracks sits at 446, the
    // bottom of lane 1, and a negative lane ends at or above 46 and starts no more than one lane
    // height (200) above it.
    for (const bool custom : { false, true })
    {
        s.view.laneHeights = custom ? std::vector<int> { 200, 200 } : std::vector<int>();
        for (const int lane : { std::numeric_limits<int>::max(), 3300000, 2 })
            EXPECT_EQ (s.view.laneBounds (lane).getY(), 446) << lane << (custom ? " custom" : "");
        for (const int lane : { std::numeric_limits<int>::min(), -3300000, -1 })
        {
            EXPECT_LE (s.view.laneBounds (lane).getBottom(), 46) << lane << (custom ? " custom" : "");
            EXPECT_GE (s.view.laneBounds (lane).getY(), -154) << lane << (custom ? " custom" : "");
        }
    }
}

TEST (TimelineGeometry, tracksAndLaneEdgesUnderThePointer)
{
    HitScene s;
    // The lanes cover y 46..245 and 246..445; the strip above and the space below answer -1.
    const std::pair<int, int> tracks[] = { { 45, -1 }, { 46, 0 }, { 245, 0 }, { 246, 1 }, { 445, 1 }, { 446, -1 } };
    for (auto [y, track] : tracks)
        EXPECT_EQ (s.view.trackAtY (y), track) << "y " << y;

    struct Edge
    {
        int x, y, track;
    };
    // Lane edges are the lane bottoms at y 246 and 446, caught 3 px either way (243..249, up to
    // 449), only over the header or empty lane space and not over a clip (x 300). y 40 lies above
    // the lanes.
    const Edge edges[] = { { 100, 246, 0 }, { 100, 243, 0 }, { 100, 249, 0 }, { 100, 242, -1 }, { 100, 449, 1 },
                           { 900, 245, 0 },   // empty lane space
                           { 300, 245, -1 },  // over a clip
                           { 100, 40, -1 } };
    for (auto e : edges)
        EXPECT_EQ (s.view.laneEdgeAt ({ e.x, e.y }), e.track) << e.x << ", " << e.y;

    Session none;
    // With an empty session, every y and every edge answers -1.
    s.view.setSession (&none, nullptr);
    EXPECT_EQ (s.view.trackAtY (100), -1);
    EXPECT_EQ (s.view.laneEdgeAt ({ 100, 86 }), -1);
}

TEST (TimelineGeometry, resettingALaneHeightDropsTheCustomListOnceAllAreEqual)
{
    HitScene s;  // automatic height 200
    // Resetting one lane sets it to the automatic 200, and an index past the list changes nothing.
    // Once every entry equals 200 the list is cleared, so the lanes go back to automatic sizing.
    s.view.laneHeights = { 100, 150 };
    s.view.resetLaneHeight (0);
    EXPECT_EQ (s.view.laneHeights, (std::vector<int> { 200, 150 }));
    s.view.resetLaneHeight (5);
    EXPECT_EQ (s.view.laneHeights, (std::vector<int> { 200, 150 }));
    s.view.resetLaneHeight (1);
    EXPECT_TRUE (s.view.laneHeights.empty());
    s.view.resetLaneHeight (1);
    EXPECT_TRUE (s.view.laneHeights.empty());
}

TEST (TimelineGeometry, headerControls)
{
    HitScene s;  // lane 0: y 46, 200 high
    using R = juce::Rectangle<int>;
    // The button row sits 26 px above lane 0's bottom (246 - 26 = 220) at x 12, 38 and 64, in 26
    // px steps. Lane 1's volume slider sits 50 px above its bottom (446 - 50 = 396).
    EXPECT_EQ (s.view.muteButtonBounds (0), R (12, 220, 22, 18));
    EXPECT_EQ (s.view.soloButtonBounds (0), R (38, 220, 22, 18));
    EXPECT_EQ (s.view.armButtonBounds (0), R (64, 220, 22, 18));
    EXPECT_EQ (s.view.panSliderBounds (0), R (94, 220, 56, 18));
    EXPECT_EQ (s.view.volumeSliderBounds (1), R (12, 396, 138, 18));
    // The meter strip is 5 px wide down the lane's left side and one pixel shorter than the lane.
    EXPECT_EQ (s.view.meterStripBounds (1), R (0, 246, 5, 199));
    EXPECT_EQ (s.view.lanesArea(), R (168, 46, 1000, 400));
    EXPECT_TRUE (s.view.hasVolumeSlider (0));

    // A 95 px lane is too short for the volume slider; a 96 px lane still has one.
    s.view.laneHeights = { 95, 96 };
    EXPECT_FALSE (s.view.hasVolumeSlider (0));
    EXPECT_TRUE (s.view.hasVolumeSlider (1));
}

TEST (TimelineGeometry, xAndSamplePositionsConvertBothWays)
{
    HitScene s;
    // With viewStart 5000, x = 168 + (p - 5000) / 100, so 15000 gives 268 and 15050 gives 268.5.
    // Going back, 268.6 gives 5000 + 100.6 x 100 = 15060, and x 100 in the header still converts,
    // to 5000 - 68 x 100 = -1800.
    s.view.viewStart = 5000.0;
    EXPECT_DOUBLE_EQ (s.view.sampleToX (15000), 268.0);
    EXPECT_DOUBLE_EQ (s.view.sampleToX (15050), 268.5);
    EXPECT_EQ (s.view.xToSample (268.0), 15000);
    EXPECT_EQ (s.view.xToSample (268.6), 15060);
    EXPECT_EQ (s.view.xToSample (100.0), -1800) << "left of the lanes";

    // Round trips must return the exact sample at fine, coarse and fractional zooms, with a whole
    // or a fractional view start.
    for (double spp : { 4.0, 100.0, 1234.5 })
        for (double start : { 0.0, 777.25 })
            for (int64_t p : { int64_t (0), int64_t (1), int64_t (999), int64_t (123456789) })
            {
                s.view.samplesPerPixel = spp;
                s.view.viewStart = start;
                EXPECT_EQ (s.view.xToSample (s.view.sampleToX (p)), p) << spp << " " << start;
            }
}

TEST (TimelineGeometry, clipRectangles)
{
    HitScene s;
    using R = juce::Rectangle<float>;
    // Clip rectangles take the lane's top and are one pixel shorter than the 200 px lane. Widths
    // are audio length / 100, e.g. 200 px for clip 0.
    EXPECT_EQ (s.view.clipBounds (0, s.view.laneBounds (0)), R (248, 46, 200, 199));
    EXPECT_EQ (s.view.clipBounds (2, s.view.laneBounds (0)), R (768, 46, 10, 199));
    EXPECT_EQ (s.view.clipBounds (4, s.view.laneBounds (1)), R (220, 246, 480, 199));

    // With its audio end moved, clip 2 is drawn at the 2 px minimum width once the view is
    // refreshed.
    s.session.edit.clips[2].audioEnd = 100001;
    s.view.refresh();
    EXPECT_EQ (s.view.clipBounds (2, s.view.laneBounds (0)).getWidth(), 2.0f) << "at least 2 px";

    // The Original view ignores the layout and puts clip 0 at x 168.
    s.view.setTimedView (false);
    EXPECT_EQ (s.view.clipBounds (0, s.view.laneBounds (0)), R (168, 46, 200, 199)) << "where it was said";
}

TEST (TimelineGeometry, hitTestTable)
{
    HitScene s;
    // Word starts are in track 1's source samples. wordX maps the first one through clip 4's warp
    // map, adds the clip's 5200 sample offset and converts the result to x.
    const auto& words = s.view.wordStartsForTrack (1);
    ASSERT_FALSE (words.empty());
    const auto word = words.front();
    const int wordX = (int) std::lround (168 + (5200 + std::llround (warpSourceToDest (s.session.edit.clips[4].warp,
                                                                                       (double) word))) / 100.0);

    struct Case
    {
        int x, y, clip;
        Part part;
        int warpMarker = -1;
    };
    // At y 270, x 480 and 484 hit warp marker 1. Lower down (y 350) or in the top bar (y 250) the
    // same x is body or top bar.
    const Case cases[] = {
        { 300, 50, 0, Part::topBar },
        { 300, 150, 0, Part::body },
        { 436, 100, 0, Part::body },             // both clips hold it: the first in the list
        { 430, 100, 1, Part::startEdge },        // the crossfade's edges, 4 px either way below the top bar
        { 446, 100, 0, Part::endEdge },
        { 435, 70, 1, Part::startEdge },         // 7 px in the top bar
        { 250, 100, 0, Part::startEdge },
        { 250, 240, 0, Part::bottomLeftSquare },
        { 625, 240, 1, Part::bottomRightSquare },  // its start shares a crossfade, its end doesn't
        { 770, 50, 2, Part::topBar },            // 10 px wide: no edges, squares or handles
        { 770, 150, 2, Part::body },
        { 773, 240, 2, Part::body },
        { 780, 150, 2, Part::body },             // 2 px past its end
        { 900, 150, -1, Part::none },
        { 100, 150, -1, Part::none },            // the header
        { 970, 150, -1, Part::none },            // where the left-out clip would be
        { 270, 265, 4, Part::fadeInSquare },
        { 600, 268, 4, Part::fadeOutSquare },
        { 245, 352, 4, Part::fadeInHandle },
        { 651, 350, 4, Part::fadeOutHandle },
        { 222, 300, 4, Part::startEdge },
        { 698, 300, 4, Part::endEdge },
        { 480, 270, 4, Part::warpMarker, 1 },
        { 484, 270, 4, Part::warpMarker, 1 },
        { 480, 350, 4, Part::body },
        { 480, 250, 4, Part::topBar },
    };

    // No case lies on a word start, so wordStart stays 0 throughout.
    for (const auto& c : cases)
    {
        const auto hit = s.view.hitTestClip ({ c.x, c.y });
        EXPECT_EQ (hit.clip, c.clip) << c.x << ", " << c.y;
        EXPECT_EQ (hit.part, c.part) << c.x << ", " << c.y;
        EXPECT_EQ (hit.warpMarker, c.warpMarker) << c.x << ", " << c.y;
        EXPECT_EQ (hit.wordStart, 0) << c.x << ", " << c.y;
    }

    // The word's own x at y 270 answers wordStart, carrying that word's position.
    const auto onWord = s.view.hitTestClip ({ wordX, 270 });
    EXPECT_EQ (onWord.clip, 4);
    EXPECT_EQ (onWord.part, Part::wordStart);
    EXPECT_EQ (onWord.wordStart, word);

    // Without warp mode, neither warp markers nor word starts are hit, and both points fall back
    // to the clip body.
    s.view.warpMode = false;
    EXPECT_EQ (s.view.hitTestClip ({ 480, 270 }).part, Part::body);
    EXPECT_EQ (s.view.hitTestClip ({ wordX, 270 }).part, Part::body);
}

TEST (TimelineGeometry, hitTestInTheOriginalView)
{
    HitScene s;
    s.view.setTimedView (false);  // x = 168 + track position / 100: no crossfades, no fades
    struct Case
    {
        int x, y, clip;
        Part part;
    };
    // In this view x 480 on clip 4 is only body, and no point reports a crossfade edge.
    const Case cases[] = {
        { 300, 150, 0, Part::body }, { 170, 150, 0, Part::startEdge }, { 740, 50, 1, Part::topBar },
        { 670, 100, 1, Part::startEdge }, { 173, 240, 0, Part::bottomLeftSquare },
        { 970, 150, -1, Part::none },  // a left-out clip answers nothing
        { 175, 265, 4, Part::fadeInSquare }, { 250, 350, 4, Part::body }, { 480, 270, 4, Part::body },
    };
    for (const auto& c : cases)
    {
        const auto hit = s.view.hitTestClip ({ c.x, c.y });
        EXPECT_EQ (hit.clip, c.clip) << c.x << ", " << c.y;
        EXPECT_EQ (hit.part, c.part) << c.x << ", " << c.y;
    }
    // clipAt still returns the struck clip 3 there; only hitTestClip skips left-out clips.
    EXPECT_EQ (s.view.clipAt ({ 970, 150 }), 3) << "clipAt itself still finds it";
}

TEST (TimelineGeometry, whereTwoClipsMeetEachPixelBelongsToOneOfThem)
{
    // Two clips that continue each other in the recording: audio x 268..368 and 368..468 in the
    // Original view. The pixel where the later one starts is its own, the one before is the
    // earlier clip's, whichever comes first in the list.
    for (const bool laterFirst : { false, true })
    {
        Session session;
        session.tracks.push_back (makeTrack ("anna", 100000));
        session.edit.syncs = { {} };
        session.edit.clips = { makeClip (0, 10000, 10000, 20000, 20000, 1),
                               makeClip (0, 20000, 20000, 30000, 30000, 2) };
        if (laterFirst)
            std::swap (session.edit.clips[0], session.edit.clips[1]);

        TimelineView view;
        test::show (view, session, nullptr, 1168, 446);
        view.samplesPerPixel = 100.0;
        view.viewStart = 0.0;
        SCOPED_TRACE (laterFirst ? "the later clip first in the list" : "in order");

        // idAt reports the clip's id rather than its index, so one expectation holds for both list
        // orders.
        const auto idAt = [&] (int x)
        {
            const auto hit = view.hitTestClip ({ x, 150 });
            return hit.clip < 0 ? -1 : session.edit.clips[(size_t) hit.clip].id;
        };
        const auto partAt = [&] (int x) { return view.hitTestClip ({ x, 150 }).part; };
        // x 368 is position 20000, where clip 2 begins, so it is clip 2's start edge. x 367 is
        // clip 1's last pixel, its end edge. clipAt agrees for both orders.
        EXPECT_EQ (idAt (368), 2);
        EXPECT_EQ (partAt (368), Part::startEdge);
        EXPECT_EQ (idAt (367), 1);
        EXPECT_EQ (partAt (367), Part::endEdge);
        EXPECT_EQ (session.edit.clips[(size_t) view.clipAt ({ 368, 150 })].id, 2);
        EXPECT_EQ (session.edit.clips[(size_t) view.clipAt ({ 367, 150 })].id, 1);
    }
}

TEST (TimelineGeometry, leftOutClipOverAKeptClipInTheOriginalViewNoLongerHidesIt)
{
    // Used to answer "no clip": the left-out line came first in the list and held the point exactly.
    Session session;
    session.tracks.push_back (makeTrack ("anna", 100000));
    session.edit.syncs = { {} };
    session.edit.clips.push_back (makeClip (0, 10000, 10000, 20000, 20000, 1));
    session.edit.clips.back().struck = true;
    session.edit.clips.push_back (makeClip (0, 0, 0, 48000, 48000, 2));

    TimelineView view;
    test::show (view, session, nullptr, 1168, 446);
    view.samplesPerPixel = 100.0;
    view.viewStart = 0.0;

    // clipAt answers index 0, the struck clip over x 300. hitTestClip passes over it to clip 1
    // underneath, which spans x 168..648.
    EXPECT_EQ (view.clipAt ({ 300, 150 }), 0);
    const auto hit = view.hitTestClip ({ 300, 150 });
    EXPECT_EQ (hit.clip, 1);
    EXPECT_EQ (hit.part, Part::body);
}

TEST (TimelineGeometry, crossfades)
{
    HitScene s;
    // neighbour starts at 7 so each call can be seen to overwrite it, with -1 where there is no
    // crossfade.
    int neighbour = 7;
    // Clip 0's end overlaps clip 1's start over x 428..448: 20 px, 2000 samples.
    EXPECT_EQ (s.view.crossfadeOverlap (0, true, &neighbour), 2000);
    EXPECT_EQ (neighbour, 1);
    EXPECT_EQ (s.view.crossfadeOverlap (1, false, &neighbour), 2000);
    EXPECT_EQ (neighbour, 0);
    EXPECT_EQ (s.view.crossfadeOverlap (0, false, &neighbour), 0);
    EXPECT_EQ (neighbour, -1);
    EXPECT_EQ (s.view.crossfadeOverlap (1, true), 0);
    EXPECT_EQ (s.view.crossfadeOverlap (3, true), 0) << "not placed";

    int clip = -1;
    bool atEnd = false;
    // Edges are caught a few pixels either side of clip 1's start at 428 and clip 0's end at 448.
    // They are not caught above the band (y 58, in the top bar) or in the middle at 438.
    EXPECT_TRUE (s.view.crossfadeEdgeAt ({ 431, 100 }, clip, atEnd));
    EXPECT_EQ (clip, 1);
    EXPECT_FALSE (atEnd);
    EXPECT_TRUE (s.view.crossfadeEdgeAt ({ 448, 200 }, clip, atEnd));
    EXPECT_EQ (clip, 0);
    EXPECT_TRUE (atEnd);
    EXPECT_FALSE (s.view.crossfadeEdgeAt ({ 430, 58 }, clip, atEnd)) << "above the band";
    EXPECT_FALSE (s.view.crossfadeEdgeAt ({ 438, 100 }, clip, atEnd));

    // A clip that continues clip 2 in the recording (the same shift) makes no crossfade, even where
    // their audio overlaps; shifted by 100 samples it does.
    s.session.edit.clips.push_back (makeClip (0, 100800, 100800, 102000, 102000, 6));
    // The new clip becomes index 5. Layout start 60800 keeps clip 2's shift; 60900 breaks it by
    // 100 samples, which crossfadeOverlap then reports.
    s.layout.starts.push_back (60800);
    s.view.refresh();
    EXPECT_EQ (s.view.crossfadeOverlap (2, true), 0);
    EXPECT_EQ (s.view.crossfadeOverlap (5, false), 0);
    s.layout.starts.back() = 60900;
    s.view.refresh();
    EXPECT_EQ (s.view.crossfadeOverlap (2, true, &neighbour), 100);
    EXPECT_EQ (neighbour, 5);

    // The Original view has no crossfades.
    s.view.setTimedView (false);
    EXPECT_EQ (s.view.crossfadeOverlap (0, true), 0);
    EXPECT_FALSE (s.view.crossfadeEdgeAt ({ 431, 100 }, clip, atEnd));
}

TEST (TimelineGeometry, effectiveFadeLengths)
{
    HitScene s;
    s.session.edit.rules.fade = 0.01f;  // 480 samples
    const auto& clips = s.session.edit.clips;
    // Clip 0 has no fade of its own, so its start gets the rules' 480. Its end shares the
    // crossfade with clip 1 and gets none. Clip 4 keeps its own 4800 and 9600.
    EXPECT_EQ (s.view.effectiveFadeLength (clips[0], false), 480);
    EXPECT_EQ (s.view.effectiveFadeLength (clips[0], true), 0) << "shares a crossfade";
    EXPECT_EQ (s.view.effectiveFadeLength (clips[4], false), 4800);
    EXPECT_EQ (s.view.effectiveFadeLength (clips[4], true), 9600);

    Clip shortClip = makeClip (0, 0, 0, 600, 600);
    EXPECT_EQ (s.view.effectiveFadeLength (shortClip, false), 300) << "never more than half on the rules' account";
    shortClip.fadeIn = 500;
    shortClip.fadeOut = 500;
    EXPECT_EQ (s.view.effectiveFadeLength (shortClip, false), 500);
    EXPECT_EQ (s.view.effectiveFadeLength (shortClip, true), 300) << "what the fade-in leaves, then the minimum";

    // Clip 1's start lies in the crossfade, so even its own fade-in of 5000 yields 0.
    s.session.edit.clips[1].fadeIn = 5000;
    EXPECT_EQ (s.view.effectiveFadeLength (clips[1], false), 0);

    // The Original view applies no fades.
    s.view.setTimedView (false);
    EXPECT_EQ (s.view.effectiveFadeLength (clips[4], false), 0);
}

TEST (TimelineGeometry, fadeSquaresAndHandles)
{
    HitScene s;
    const juce::Rectangle<float> r (200, 46, 300, 199);
    // The rectangle runs x 200..500, and 4800 samples are 48 px, so the handle sits at 248 or 500
    // - 48 = 452. A zero fade keeps it 5 px in, at 205 or 495. An oversized fade is held at the
    // far inset, or at the near one when the clip is only 6 px wide.
    EXPECT_FLOAT_EQ (s.view.fadeHandleX (r, 4800, false), 248);
    EXPECT_FLOAT_EQ (s.view.fadeHandleX (r, 4800, true), 452);
    EXPECT_FLOAT_EQ (s.view.fadeHandleX (r, 0, false), 205);
    EXPECT_FLOAT_EQ (s.view.fadeHandleX (r, 0, true), 495);
    EXPECT_FLOAT_EQ (s.view.fadeHandleX (r, 1000000, false), 495);
    EXPECT_FLOAT_EQ (s.view.fadeHandleX ({ 200, 46, 6, 199 }, 1000000, false), 205);
    // 4800 / 48.0 = 100 px past x 200.
    EXPECT_FLOAT_EQ (TimelineView::fadeEndX (r, 4800, false, 48.0), 300);

    // The handle sits on the drawn curve at the pivot.
    const auto straight = s.view.fadeCurveHandle (r, 4800, 0.0f, 0.5f, false);
    EXPECT_FLOAT_EQ (straight.x, 200.5f + 47.5f * 0.5f);
    EXPECT_FLOAT_EQ (straight.y, 244.5f - 0.5f * (244.5f - 61.5f));
    const auto bent = s.view.fadeCurveHandle (r, 4800, 1.0f, 0.25f, true);
    EXPECT_FLOAT_EQ (bent.x, 499.5f + (452.0f - 499.5f) * 0.25f);
    EXPECT_NEAR (bent.y, 244.5f - std::pow (0.5f, 0.25f) * (244.5f - 61.5f), 1e-3);

    // The 8 px squares sit 1 px in from the left edge and 9 px in from the right and bottom edges
    // (500 - 9 = 491, 245 - 9 = 236).
    EXPECT_EQ (TimelineView::bottomSquareBounds (r, false), juce::Rectangle<float> (201, 236, 8, 8));
    EXPECT_EQ (TimelineView::bottomSquareBounds (r, true), juce::Rectangle<float> (491, 236, 8, 8));
}

TEST (TimelineGeometry, markersInTheStrip)
{
    HitScene s;
    // markerAt returns a list index. Position 30000 is x 468 and 5000 is x 218. The strip answers
    // from y 27 to 45, from 4 px left of a marker across its label box.
    s.session.edit.markers = { { 1, "Intro", -1, 0, 30000 }, { 2, "Later", -1, 0, 30000 }, { 3, "Far", -1, 0, 5000 } };
    struct Case
    {
        int x, y, marker;
    };
    const Case cases[] = { { 468, 30, 1 },  // two at one x: the later one in the list
                           { 464, 45, 1 }, { 463, 30, -1 }, { 490, 40, 1 },  // inside the label box
                           { 468, 26, -1 }, { 468, 46, -1 }, { 218, 30, 2 }, { 100, 30, -1 } };
    for (auto c : cases)
        EXPECT_EQ (s.view.markerAt ({ c.x, c.y }), c.marker) << c.x << ", " << c.y;

    // The box starts at the given x and top with the given height; a long name is capped at 160 px
    // wide.
    const auto box = TimelineView::markerLabelBounds (10, "Later", 27, 19);
    EXPECT_EQ (box.getX(), 10);
    EXPECT_EQ (box.getY(), 27);
    EXPECT_EQ (box.getHeight(), 19);
    EXPECT_GT (box.getWidth(), 12);
    EXPECT_EQ (TimelineView::markerLabelBounds (10, juce::String::repeatedString ("long name ", 20), 27, 19).getWidth(),
               160);
}

TEST (TimelineGeometry, leftOutMarks)
{
    HitScene s;  // clip 3, left out, was said at 80000; the Timed view maps that to 44000, clip 1's end
    // 44000 is x 168 + 440 = 608; the mark answers within 6 px of (608, 20) in both x and y.
    EXPECT_EQ (s.view.leftOutMarkPosition (3), 44000);
    const std::tuple<int, int, int> timed[] = { { 608, 20, 3 }, { 614, 14, 3 }, { 602, 26, 3 },
                                                { 615, 20, -1 }, { 608, 13, -1 }, { 608, 27, -1 } };
    for (auto [x, y, clip] : timed)
        EXPECT_EQ (s.view.leftOutMarkAt ({ x, y }), clip) << x << ", " << y;

    // setSession with no layout leaves the Timed view nothing to map the mark through.
    s.view.setSession (&s.session, nullptr);
    EXPECT_EQ (s.view.leftOutMarkAt ({ 608, 20 }), -1) << "the Timed view without a layout";

    s.view.setTimedView (false);
    // In the Original view the mark stays at 80000, which is x 968.
    EXPECT_EQ (s.view.leftOutMarkPosition (3), 80000);
    EXPECT_EQ (s.view.leftOutMarkAt ({ 968, 20 }), 3);
    EXPECT_EQ (s.view.leftOutMarkAt ({ 608, 20 }), -1);
}

TEST (TimelineGeometry, loopTabs)
{
    HitScene s;  // the view shows 0 .. 100000
    bool onLeft = true;
    s.view.loopStart = 20000;
    s.view.loopEnd = 30000;
    // A tab appears only when the loop lies wholly outside the view. A loop in view, or one
    // covering the whole view, gets none.
    EXPECT_TRUE (s.view.loopTabBounds (onLeft).isEmpty()) << "in view";
    s.view.loopEnd = 2000000;
    EXPECT_TRUE (s.view.loopTabBounds (onLeft).isEmpty()) << "wider than the view";

    s.view.loopStart = 200000;
    s.view.loopEnd = 201000;
    // A loop right of the view gets a 14 x 17 tab at the lanes' right edge (1168 - 14 = 1154), and
    // onLeft becomes false.
    EXPECT_EQ (s.view.loopTabBounds (onLeft), juce::Rectangle<float> (1154, 28, 14, 17));
    EXPECT_FALSE (onLeft);

    // With the view starting at 50000, the loop ends before it. The tab is pinned at x 168 and its
    // width changes with the loop: 60 here, 20 for the shorter loop.
    s.view.viewStart = 50000;
    s.view.loopStart = 0;
    s.view.loopEnd = 12000;
    EXPECT_EQ (s.view.loopTabBounds (onLeft), juce::Rectangle<float> (168, 28, 60, 17));
    EXPECT_TRUE (onLeft);
    s.view.loopStart = 10000;
    EXPECT_EQ (s.view.loopTabBounds (onLeft), juce::Rectangle<float> (168, 28, 20, 17));

    // Equal start and end mean no loop.
    s.view.loopEnd = 10000;
    EXPECT_TRUE (s.view.loopTabBounds (onLeft).isEmpty()) << "no loop";
}

TEST (TimelineGeometry, loopHandles)
{
    HitScene s;
    // 0 means no handle.
    EXPECT_EQ (s.view.loopHandleAt (400), 0) << "no loop";

    // A 5 px loop at x 368 .. 373: handles of 5/3 px inside and 5 px outside each end.
    s.view.loopStart = 20000;
    s.view.loopEnd = 20500;
    // 1 is the start handle (x 363..369), 3 is the span between the handles (370..371), and 2 is
    // the end handle (372..378).
    const std::pair<int, int> small[] = { { 362, 0 }, { 363, 1 }, { 369, 1 }, { 370, 3 }, { 371, 3 },
                                          { 372, 2 }, { 378, 2 }, { 379, 0 } };
    for (auto [x, handle] : small)
        EXPECT_EQ (s.view.loopHandleAt (x), handle) << "x " << x;

    s.view.loopEnd = 60000;  // x 368 .. 768: 14 px handles
    // With 14 px inner handles, the start covers 363..382 and the end 754..773; between them the
    // answer is 3.
    const std::pair<int, int> wide[] = { { 362, 0 }, { 363, 1 }, { 382, 1 }, { 383, 3 }, { 753, 3 },
                                         { 754, 2 }, { 773, 2 }, { 774, 0 } };
    for (auto [x, handle] : wide)
        EXPECT_EQ (s.view.loopHandleAt (x), handle) << "x " << x;

    s.view.viewStart = 30000;  // the start lies left of the lanes: its handle is at the lanes' edge
    // At x 170 the start handle still answers; x 160 is in the header.
    EXPECT_EQ (s.view.loopHandleAt (170), 1);
    EXPECT_EQ (s.view.loopHandleAt (160), 0);
}
