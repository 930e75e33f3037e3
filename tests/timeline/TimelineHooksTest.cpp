/*
 * Drives the TimelineView inside a GestureScene through its test hooks (simulateDrag,
 * simulateGrab, simulateHover) and checks the Call records the scene collects in s.calls, along
 * with the view's own state. Each test starts from a fresh GestureScene, and a test that reuses
 * one clears s.calls between gestures. One test plays every gesture twice: once through the hooks
 * and once as window mouse events on a twin scene. It then requires the same calls, selection and
 * loop from both. The last test pushes extreme ints through lane heights, drags and the playhead.
 */
#include "GestureScene.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vl;
using namespace vl::test;

namespace
{
// Turns each Call into one line of the form "name id value number(3 decimals) live|final [flag]".
// Whole call lists then compare with EXPECT_EQ and print readably when they differ.
std::vector<std::string> describe (const std::vector<Call>& calls)
{
    std::vector<std::string> lines;
    for (const auto& c : calls)
        lines.push_back (c.name + " " + std::to_string (c.id) + " " + std::to_string (c.value) + " "
                         + juce::String (c.number, 3).toStdString() + (c.final ? " final" : " live")
                         + (c.flag ? " flag" : ""));
    return lines;
}
} // namespace

TEST (TimelineHooks, aDragTakesFourStepsAndTheReleaseCommits)
{
    GestureScene s;
    s.view.simulateDrag ({ 50, 200 }, { 56, 200 }, 0);  // the volume slider, 0.2 dB a pixel
    EXPECT_EQ (describe (s.calls), (std::vector<std::string> { "TrackVolume 0 0 0.200 live", "TrackVolume 0 0 0.600 live",
                                                               "TrackVolume 0 0 0.800 live", "TrackVolume 0 0 1.200 live",
                                                               "TrackVolume 0 0 1.200 final" }))
        << "steps at +1, +3, +4 and +6 px";

    // From and to the same point: the movement threshold makes it a click.
    s.calls.clear();
    // With no movement nothing is dragged: the press clears the selection (id -1) and reports a
    // click at position 13200, the position under x 300.
    s.view.simulateDrag ({ 300, 50 }, { 300, 50 }, 0);
    EXPECT_EQ (describe (s.calls), (std::vector<std::string> { "SelectionChanged -1 0 0.000 live", "ClickAt -1 13200 0.000 live" }));
}

TEST (TimelineHooks, grabReportsTheCursorOverWhileHeldAndAfterTheRelease)
{
    GestureScene s;
    // simulateGrab reports the cursor before the press, while held and after the release. Each
    // spot must keep one cursor through all three: a top bar, a start edge and an empty lane.
    EXPECT_EQ (s.view.simulateGrab ({ 300, 50 }), "hand / held: hand / let go: hand");
    EXPECT_EQ (s.view.simulateGrab ({ 270, 150 }), "bracket-left / held: bracket-left / let go: bracket-left");
    EXPECT_EQ (s.view.simulateGrab ({ 650, 150 }), "pointer / held: pointer / let go: pointer");

    // The hover over an empty lane comes first, so the grab on a word start of clip 2 begins from
    // the pointer cursor.
    s.view.warpMode = true;
    s.view.simulateHover ({ 650, 150 });
    const auto word = s.view.warpPointOnScreen (2, s.view.wordStartsForTrack (1)[0]);
    EXPECT_EQ (s.view.simulateGrab (word), "hand / held: hand / let go: hand");
}

TEST (TimelineHooks, grabPointsLandOnTheirClips)
{
    GestureScene s;
    // In both the Timed and the Original view, the grab point of each of the first three clips
    // must land on that clip's own top bar.
    for (bool timed : { true, false })
    {
        s.view.setTimedView (timed);
        for (int i = 0; i < 3; ++i)
        {
            const auto hit = s.view.hitTestClip (s.view.clipGrabPoint (i));
            EXPECT_EQ (hit.clip, i) << timed;
            EXPECT_EQ (hit.part, TimelineView::ClipPart::topBar) << timed << " " << i;
        }
    }

    s.view.setTimedView (true);
    // Clip 3 has no place in the Timed view, so its point comes from line position -1. Clip index
    // 9 and warp clip -1 give the (-1, -1) point used for "none".
    EXPECT_EQ (s.view.clipGrabPoint (3), juce::Point<int> (180, 254)) << "left out: from the line position -1";
    EXPECT_EQ (s.view.clipGrabPoint (9), juce::Point<int> (-1, -1));
    EXPECT_EQ (s.view.warpPointOnScreen (-1, 0), juce::Point<int> (-1, -1));

    s.view.warpMode = true;
    // An inner marker is moved between two end anchors, and reshow rebuilds the view before the
    // point is hit-tested. The point then hits marker index 1 of the warp strip.
    s.clip (3).warp = { { 0, 0 }, { 24000, 26000 }, { 48000, 48000 } };
    s.reshow();
    const auto at = s.view.warpPointOnScreen (2, 24000);
    EXPECT_EQ (at, juce::Point<int> (528, 266));
    EXPECT_EQ (s.view.hitTestClip (at).part, TimelineView::ClipPart::warpMarker);
    EXPECT_EQ (s.view.hitTestClip (at).warpMarker, 1);
}

TEST (TimelineHooks, gridAndLaneHeights)
{
    GestureScene s;
    // A nonzero grid is remembered. Grid 0 switches snapping off, so 13200 comes back unchanged,
    // and toggleGrid brings back the remembered 250.
    s.view.setGridMs (250);
    EXPECT_EQ (s.view.rememberedGridMs, 250);
    s.view.setGridMs (0);
    EXPECT_EQ (s.view.gridMs, 0);
    EXPECT_EQ (s.view.snapToGrid (13200), 13200);
    EXPECT_EQ (s.view.rememberedGridMs, 250) << "kept for the grid toggle";
    s.view.toggleGrid();
    EXPECT_EQ (s.view.gridMs, 250);

    // laneHeights starts empty, so the first change copies the shown heights. Heights stop at 40
    // when shrunk, and lane indices 2 and -1 are ignored.
    s.view.adjustLaneHeight (1, 10);  // from what is shown: two automatic lanes of 200
    EXPECT_EQ (s.view.laneHeights, (std::vector<int> { 200, 210 }));
    s.view.adjustLaneHeight (0, -500);
    EXPECT_EQ (s.view.laneHeights, (std::vector<int> { 40, 210 }));
    s.view.adjustLaneHeight (2, 10);
    s.view.adjustLaneHeight (-1, 10);
    EXPECT_EQ (s.view.laneHeights, (std::vector<int> { 40, 210 }));
}

// Real events differ from the hooks' in two ways the view must not feel: the released button is still
// in a real release's modifiers, and after a 300 ms hold every real event says it was dragged.
TEST (TimelineHooks, realEventsGiveWhatTheHooksGive)
{
    // One gesture: a label for failure messages, press and release points, and the modifier mask.
    struct Gesture
    {
        const char* what;
        juce::Point<int> from, to;
        int modifiers;
    };
    const Gesture gestures[] = {
        { "clip move on the grid", { 300, 50 }, { 450, 60 }, 0 },
        { "clip move, snapping suspended", { 300, 50 }, { 450, 60 }, alt },
        { "slow click on a top bar", { 300, 50 }, { 300, 50 }, 0 },
        { "volume slider", { 50, 200 }, { 70, 200 }, shift },
        { "slow click on the volume slider", { 50, 200 }, { 50, 200 }, 0 },
        { "marker", { 1068, 35 }, { 900, 35 }, 0 },
        { "slow click on a marker", { 1068, 35 }, { 1070, 35 }, 0 },
        { "fade curve", { 292, 353 }, { 280, 300 }, 0 },
        { "time selection", { 650, 150 }, { 700, 300 }, 0 },
        { "new loop", { 300, 35 }, { 400, 35 }, 0 },
    };

    // Each gesture runs on two fresh scenes with a 250 ms grid, so neither run sees the other's
    // state.
    for (const auto& g : gestures)
    {
        GestureScene hooks, window;
        for (auto* s : { &hooks, &window })
            s->view.setGridMs (250);

        hooks.view.simulateDrag (g.from, g.to, g.modifiers);

        WindowMouse mouse (window.view);
        mouse.down (g.from, g.modifiers | left);
        for (int i = 1; i <= 4; ++i)
            mouse.drag (g.from + (g.to - g.from) * i / 4, 120 * i);  // held well past 300 ms
        mouse.up (g.to, 600);

        // An empty call list would make both runs agree trivially, so the hooks must report
        // something.
        EXPECT_FALSE (hooks.calls.empty()) << g.what;
        EXPECT_EQ (describe (hooks.calls), describe (window.calls)) << g.what;
        EXPECT_EQ (hooks.view.selectionEnd, window.view.selectionEnd) << g.what;
        EXPECT_EQ (hooks.view.loopEnd, window.view.loopEnd) << g.what;
    }
}

// A script's pointer numbers may be any int: a drag across the whole range computed its steps past
// int's end, a lane made taller by the largest delta wrapped round to the smallest height, and a
// playhead placed far off the view was drawn at a pixel no int holds.
TEST (TimelineHooks, regressionGesturesAcrossTheWholeIntRangeStayInsideIt)
{
    // The largest delta is stored as given while laneHeight scales it to the view, and the
    // smallest delta brings lane 0 back to 40. The drags span the full int range both ways, and
    // the playheads sit at ±2^50 samples.
    GestureScene s;
    constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();

    s.view.adjustLaneHeight (0, most);
    s.view.adjustLaneHeight (1, 10);
    EXPECT_EQ (s.view.laneHeights, (std::vector<int> { most, 210 })) << "as tall as an int can say";
    EXPECT_GT (s.view.laneHeight (0), s.view.laneHeight (1)) << "scaled down to fit the view";
    s.view.adjustLaneHeight (0, least);
    EXPECT_EQ (s.view.laneHeights[0], 40);

    s.view.simulateDrag ({ least, least }, { most, most }, 0);
    s.view.simulateDrag ({ most, 50 }, { least, 50 }, 0);
    s.view.setPlayhead ((int64_t) 1 << 50, false);
    s.view.setPlayhead (-((int64_t) 1 << 50), false);
    SUCCEED() << "no overflow (the sanitizer build says so)";
}
