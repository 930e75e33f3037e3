#include "GestureScene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;
using namespace vl::test;

namespace
{
const juce::Point<int> topBar0 { 300, 50 }, endEdge1 { 965, 150 }, fadeInSquare2 { 316, 266 },
    fadeOutSquare2 { 652, 266 }, fadeInHandle2 { 292, 353 }, bottomLeft2 { 272, 440 }, marker { 1068, 35 };
} // namespace

TEST (TimelineDrag, aClipMoveSnapsItsAudioStartAndCommitsWhatTheSessionHolds)
{
    GestureScene s;
    s.view.setGridMs (500);  // 24000 samples
    s.view.simulateDrag (topBar0, topBar0.translated (150, 0), 0);

    // The audio starts 2000 samples before the line: the audio start lands on the grid line at 24000.
    ASSERT_TRUE (s.liveThenFinal ("ClipMoved"));
    for (const auto& call : s.named ("ClipMoved"))
    {
        EXPECT_EQ (call.id, 1);
        EXPECT_EQ (call.value, 26000);
        EXPECT_TRUE (call.flag) << "snapped: the lines after it move along";
        EXPECT_FALSE (call.ripple);
    }
    EXPECT_EQ (s.clip (1).lockedAt, 26000);
    EXPECT_TRUE (s.named ("ClickAt").empty());

    // Alt suspends snapping, frees the move from its neighbours and moves the clip alone.
    s.calls.clear();
    s.view.simulateDrag (s.view.clipGrabPoint (0), s.view.clipGrabPoint (0).translated (10, 0), alt);
    ASSERT_TRUE (s.liveThenFinal ("ClipMoved"));
    for (const auto& call : s.named ("ClipMoved"))
    {
        EXPECT_FALSE (call.flag);
        EXPECT_TRUE (call.ripple);
    }
    EXPECT_EQ (s.named ("ClipMoved").back().value, 27000);
    EXPECT_EQ (s.clip (1).lockedAt, 27000);
}

TEST (TimelineDrag, trimsStartAtFourPixelsAndAreFreeBesideACrossfadeOrWithShift)
{
    struct Case
    {
        int dx, modifiers;
        bool crossfade;
        size_t calls;
        int64_t edge;
        bool ripple;
    };
    const Case cases[] = {
        { 3, 0, false, 0, 70000, false },  // steps of 0 to 3 px: nothing, and no commit
        { 4, 0, false, 2, 70400, false },  // the last step only, and the commit
        { 40, 0, false, 5, 74000, false },
        { 40, shift, false, 5, 74000, true },
        { 10, 0, true, 4, 51000, true },  // clip 1's start edge inside clip 0
    };
    for (const auto& c : cases)
    {
        GestureScene s;
        auto from = endEdge1;
        if (c.crossfade)
        {
            s.layout.starts[1] = 36000;  // clip 1's audio from 35000 (x 518), clip 0's to 40000
            s.reshow();
            from = { 518, 150 };
        }
        s.view.simulateDrag (from, from.translated (c.dx, 0), c.modifiers);
        const auto trims = s.named ("ClipTrimmed");
        ASSERT_EQ (trims.size(), c.calls) << c.dx;
        if (c.calls == 0)
            continue;
        EXPECT_TRUE (s.liveThenFinal ("ClipTrimmed"));
        EXPECT_EQ (trims.back().value, c.edge);
        EXPECT_EQ (trims.back().flag, ! c.crossfade) << "at the end";
        EXPECT_EQ (trims.front().ripple, c.ripple) << c.dx;
        EXPECT_EQ (c.crossfade ? s.clip (2).audioStart : s.clip (2).audioEnd, c.edge);
    }
}

TEST (TimelineDrag, fadeLengthsNeverGoBelowZero)
{
    GestureScene s;
    s.view.simulateDrag (fadeInSquare2, fadeInSquare2.translated (-100, 0), 0);
    ASSERT_TRUE (s.liveThenFinal ("FadeLength"));
    EXPECT_EQ (s.named ("FadeLength")[0].value, 4800 - 2500);
    EXPECT_EQ (s.named ("FadeLength").back().value, 0);
    EXPECT_EQ (s.clip (3).fadeIn, 0);

    s.calls.clear();
    s.view.simulateDrag (fadeOutSquare2, fadeOutSquare2.translated (40, 0), 0);
    ASSERT_TRUE (s.liveThenFinal ("FadeLength"));
    EXPECT_TRUE (s.named ("FadeLength").back().flag) << "the fade-out";
    EXPECT_EQ (s.named ("FadeLength").back().value, 5600);
    EXPECT_EQ (s.clip (3).fadeOut, 5600);
}

TEST (TimelineDrag, theCurveHandleFollowsThePointer)
{
    struct Case
    {
        juce::Point<int> to;
        float curve;
        int pivotPercent;
    };
    const Case cases[] = {
        { { 292, 46 }, 1.0f, 50 },      // the very top; near the middle the pivot is exactly 0.5
        { { 292, 445 }, -0.97f, 50 },   // the very bottom
        { { 300, 353 }, 0.0f, 66 },     // along the middle: a straight fade with its pivot moved
        { { 200, 300 }, 0.78f, 5 },     // left of the clip: the pivot stops at 0.05
    };
    for (const auto& c : cases)
    {
        GestureScene s;
        s.view.simulateDrag (fadeInHandle2, c.to, 0);
        ASSERT_TRUE (s.liveThenFinal ("FadeCurve")) << c.to.toString();
        const auto last = s.named ("FadeCurve").back();
        EXPECT_NEAR (last.number, c.curve, 1e-6) << c.to.toString();
        EXPECT_EQ (last.value, c.pivotPercent) << c.to.toString();
        EXPECT_FLOAT_EQ (s.clip (3).fadeInCurve, c.curve);
    }
}

TEST (TimelineDrag, aBottomSquareTrimsAndHoldsTheFadeEnd)
{
    GestureScene s;
    s.view.simulateDrag (bottomLeft2, bottomLeft2.translated (20, 0), 0);
    ASSERT_TRUE (s.liveThenFinal ("TrimKeepingFade"));
    const auto last = s.named ("TrimKeepingFade").back();
    EXPECT_EQ (last.value, 2000);
    EXPECT_EQ (last.number, 4800.0) << "the fade still ends where it did";
    EXPECT_EQ (s.clip (3).audioStart, 2000);
    EXPECT_EQ (s.clip (3).fadeIn, 2800);
}

TEST (TimelineDrag, theTopBarMovesTheWholeTrackInTheOriginalView)
{
    GestureScene s;
    s.view.setTimedView (false);  // clip 0's audio at x 168 .. 468
    s.view.setGridMs (500);
    s.view.simulateDrag ({ 200, 50 }, { 300, 50 }, 0);
    ASSERT_TRUE (s.liveThenFinal ("TrackOffsetMoved"));
    EXPECT_EQ (s.named ("TrackOffsetMoved").back().id, 0);
    EXPECT_EQ (s.named ("TrackOffsetMoved").back().value, 10000) << "not snapped";
    EXPECT_EQ (s.session.edit.syncs[0].offset, 10000);
}

TEST (TimelineDrag, loops)
{
    GestureScene s;
    s.view.simulateDrag ({ 300, 35 }, { 302, 35 }, 0);
    EXPECT_EQ (s.view.loopEnd, 0) << "2 px set no loop";
    EXPECT_TRUE (s.named ("LoopChanged").empty());

    s.view.simulateDrag ({ 300, 35 }, { 330, 35 }, 0);
    EXPECT_EQ (s.view.loopStart, 13200);
    EXPECT_EQ (s.view.loopEnd, 16200);
    EXPECT_TRUE (s.view.loopOn);
    EXPECT_FALSE (s.named ("LoopChanged").empty());

    // The end handle dragged before the start stops 50 ms after it.
    s.view.simulateDrag ({ 330, 35 }, { 250, 35 }, 0);
    EXPECT_EQ (s.view.loopStart, 13200);
    EXPECT_EQ (s.view.loopEnd, 13200 + 2400);

    s.view.setLoop (13200, 16200, false);
    s.view.simulateDrag ({ 315, 35 }, { 415, 35 }, 0);  // inside: the whole loop
    EXPECT_EQ (s.view.loopStart, 23200);
    EXPECT_EQ (s.view.loopEnd, 26200);
    EXPECT_FALSE (s.view.loopOn) << "a move keeps the switch";

    s.view.simulateDrag ({ 402, 35 }, { 100, 35 }, 0);  // the start handle, to the left of the lanes
    EXPECT_EQ (s.view.loopStart, 0);
    EXPECT_EQ (s.view.loopEnd, 26200);

    // A loop off to the right: a press on its tab brings it to the right edge of the view.
    s.view.setLoop (500000, 510000, true);
    s.calls.clear();
    s.view.simulateClick ({ 1150, 35 }, 0);
    EXPECT_EQ (s.view.loopStart, 90000);
    EXPECT_EQ (s.view.loopEnd, 100000);
    EXPECT_TRUE (s.view.loopOn);
    EXPECT_EQ (s.named ("LoopChanged").size(), 1u) << "the release commits nothing more";
    EXPECT_TRUE (s.named ("ClickAt").empty());
}

// A lane's height used to be written at the dragged track's index whatever the list held, so a drag
// that outlived the custom heights wrote past the end of the list.
TEST (TimelineDrag, regressionLaneHeightsStopAt40And900AndOnlyWhileTheListHoldsTheLane)
{
    GestureScene s;
    s.view.simulateDrag ({ 100, 246 }, { 100, -100 }, 0);
    EXPECT_EQ (s.view.laneHeights, (std::vector<int> { 40, 200 }));
    s.view.simulateDrag ({ 100, 86 }, { 100, 1500 }, 0);
    EXPECT_EQ (s.view.laneHeights, (std::vector<int> { 900, 200 }));

    GestureScene t;
    WindowMouse mouse (t.view);
    mouse.down ({ 100, 246 }, left);
    mouse.drag ({ 100, 266 }, 30);
    EXPECT_EQ (t.view.laneHeights, (std::vector<int> { 220, 200 }));
    t.view.laneHeights.clear();  // the editor forgets them when the track count changes
    mouse.drag ({ 100, 286 }, 60);
    mouse.up ({ 100, 286 }, 90);
    EXPECT_TRUE (t.view.laneHeights.empty());
}

TEST (TimelineDrag, markersMoveOnTheGridAndAClickTakesThePlayheadThere)
{
    GestureScene s;
    s.view.setGridMs (250);  // 12000 samples
    s.view.simulateDrag (marker, marker.translated (-68, 0), 0);
    ASSERT_TRUE (s.liveThenFinal ("MarkerMoved"));
    for (const auto& call : s.named ("MarkerMoved"))
        EXPECT_EQ (call.value % 12000, 0);
    EXPECT_EQ (s.named ("MarkerMoved").back().value, 84000);
    EXPECT_EQ (s.session.edit.markers[0].at, 84000);

    s.calls.clear();
    s.view.simulateClick ({ 1008, 35 }, 0);
    ASSERT_EQ (s.calls.size(), 1u);
    EXPECT_EQ (s.calls[0].name, "ClickAt");
    EXPECT_EQ (s.calls[0].value, 84000);
}

// The framework's drag test also turns true once the button has been held 300 ms, so a slow click on
// a marker used to move it to the pointer (snapped) instead of taking the playhead there.
TEST (TimelineDrag, regressionASlowClickOnAMarkerIsStillAClick)
{
    for (int wobble : { 0, 3 })
    {
        GestureScene s;
        s.view.setGridMs (1000);
        WindowMouse mouse (s.view);
        mouse.down (marker, left);
        mouse.drag (marker.translated (wobble, 0), 400);
        mouse.up (marker.translated (wobble, 0), 450);
        EXPECT_TRUE (s.named ("MarkerMoved").empty()) << wobble;
        ASSERT_EQ (s.named ("ClickAt").size(), 1u) << wobble;
        EXPECT_EQ (s.named ("ClickAt")[0].value, 90000);
        EXPECT_EQ (s.session.edit.markers[0].at, 90000);
    }
}

TEST (TimelineDrag, aWarpMarkerKeepsEachSideBetweenAQuarterAndFourTimesItsLength)
{
    for (int dx : { 50, -50, 3 })
    {
        GestureScene s;
        s.view.warpMode = true;
        s.clip (3).warp = { { 0, 0 }, { 23000, 23000 }, { 24000, 24000 }, { 25000, 25000 }, { 48000, 48000 } };
        s.reshow();
        const auto at = s.view.warpPointOnScreen (2, 24000);
        ASSERT_EQ (s.view.hitTestClip (at).part, TimelineView::ClipPart::warpMarker);

        s.view.simulateDrag (at, at.translated (dx, 0), 0);
        ASSERT_TRUE (s.liveThenFinal ("WarpMarkersChanged")) << dx;
        const auto expected = dx == 50 ? 24750 : dx == -50 ? 23250 : 24300;
        const auto& warp = s.clip (3).warp;
        ASSERT_EQ (warp.size(), 5u);
        EXPECT_EQ (warp[2], (WarpMarker { 24000, expected })) << dx;
        EXPECT_EQ (s.named ("WarpMarkersChanged").back().warp, warp);
        EXPECT_EQ (warp[1], (WarpMarker { 23000, 23000 })) << "the neighbours stay";
        EXPECT_EQ (warp[3], (WarpMarker { 25000, 25000 }));
    }
}

// Pinning the neighbours of the first or the last word start used to read a word start before the
// first or after the last one.
TEST (TimelineDrag, regressionAWordStartBecomesAMarkerAndCtrlPinsTheWordsEitherSide)
{
    struct Case
    {
        size_t word;
        int modifiers;
        size_t markers;
    };
    const Case cases[] = { { 1, 0, 3 }, { 1, ctrl, 5 }, { 0, ctrl, 4 }, { 2, ctrl, 4 } };
    for (const auto& c : cases)
    {
        GestureScene s;
        s.view.warpMode = true;
        const auto words = s.view.wordStartsForTrack (1);
        ASSERT_EQ (words.size(), 3u);
        const int64_t w = words[c.word];
        const auto at = s.view.warpPointOnScreen (2, w);
        ASSERT_EQ (s.view.hitTestClip (at).part, TimelineView::ClipPart::wordStart);

        s.view.simulateDrag (at, at.translated (10, 0), c.modifiers);
        ASSERT_TRUE (s.liveThenFinal ("WarpMarkersChanged"));
        const auto& warp = s.clip (3).warp;
        ASSERT_EQ (warp.size(), c.markers) << c.word << " " << c.modifiers;
        EXPECT_EQ (warp.front(), (WarpMarker { 0, 0 })) << "the clip's end anchors";
        EXPECT_EQ (warp.back(), (WarpMarker { 48000, 48000 }));
        int moved = 0;
        for (const auto& m : warp)
        {
            if (m.source != m.destination)
            {
                ++moved;
                EXPECT_EQ (m.source, w);
                EXPECT_EQ (m.destination, w + 1000);
            }
        }
        EXPECT_EQ (moved, 1);
    }
}

TEST (TimelineDrag, theRulerZoomsAroundThePressAndPansSideways)
{
    GestureScene s;
    s.view.simulateDrag ({ 600, 10 }, { 500, 10 }, 0);
    EXPECT_EQ (s.view.samplesPerPixel, 100.0);
    EXPECT_EQ (s.view.xToSample (500), 43200) << "sideways pans: the time under the press follows the pointer";
    EXPECT_EQ (s.view.cursorName(), "hand");

    s.view.simulateDrag ({ 500, 10 }, { 500, 110 }, 0);
    EXPECT_NEAR (s.view.samplesPerPixel, 100.0 * std::exp (-1.2), 1e-9);
    EXPECT_EQ (s.view.xToSample (500), 43200);
    EXPECT_TRUE (s.view.getMouseCursor() == TimelineView::zoomCursor (true)) << "down zooms in";
    EXPECT_TRUE (s.view.userScrolled);
    EXPECT_TRUE (s.calls.empty()) << "a drag is no click";

    s.view.simulateDrag ({ 500, 10 }, { 500, -390 }, 0);
    EXPECT_NEAR (s.view.samplesPerPixel, s.view.fitSamplesPerPixel(), 1e-9) << "no further out than the fit";
    EXPECT_TRUE (s.view.getMouseCursor() == TimelineView::zoomCursor (false));
}

TEST (TimelineDrag, theMiddleButtonPansTheView)
{
    GestureScene s;
    WindowMouse mouse (s.view);
    mouse.down ({ 600, 150 }, middle);
    EXPECT_EQ (s.view.cursorName(), "hand");
    mouse.drag ({ 500, 150 }, 30);
    EXPECT_EQ (s.view.viewStart, 10000.0);
    EXPECT_TRUE (s.view.userScrolled);
    mouse.up ({ 500, 150 }, 60);
    EXPECT_EQ (s.view.cursorName(), "pointer") << "the cursor of what is under the pointer";
    EXPECT_TRUE (s.calls.empty());
}

TEST (TimelineDrag, aDragHeldBeyondTheRightEdgeKeepsScrolling)
{
    GestureScene s;
    WindowMouse mouse (s.view);
    mouse.down (topBar0, left);
    mouse.drag ({ 1160, 50 }, 30);  // 16 px into the 24 px edge zone: 800 samples a call
    mouse.drag ({ 1160, 50 }, 60);  // the framework's repeat while the button is held still
    EXPECT_EQ (s.view.viewStart, 1600.0);
    EXPECT_TRUE (s.view.userScrolled);
    const auto moves = s.named ("ClipMoved");
    ASSERT_EQ (moves.size(), 2u);
    EXPECT_EQ (moves[1].value - moves[0].value, 800) << "the clip goes along with the view";
}
