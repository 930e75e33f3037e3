/*
 * Checks what double-clicks reset or toggle, how warp markers are added and removed, which cursor
 * and help text each spot of the view gives, and how one wheel event changes zoom and scroll. Each
 * test builds a GestureScene, drives its view with simulateDoubleClick, simulateHover, helpTextAt
 * or mouseWheelMove, then reads the named calls and the view's fields. Where clip data changes,
 * reshow runs before the view is hit-tested. The wheel cases each use a fresh scene so that one
 * case's zoom or scroll does not carry into the next.
 */
#include "GestureScene.h"
#include "tests/support/ui/SyntheticMouse.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::test;

TEST (TimelineHover, doubleClicksReset)
{
    GestureScene s;
    s.view.setGridMs (250);
    // Returns the newest call of that name, or a default Call when there is none, so an absent
    // call fails on its fields instead of calling back() on an empty list.
    const auto last = [&s] (const std::string& name) { return s.named (name).empty() ? Call {} : s.named (name).back(); };

    // A bent fade-in on clip 3. Double-clicking its curve handle resets the curve to 0 and reports
    // pivot 0.5 as value 50, as a final call.
    s.clip (3).fadeInCurve = 0.5f;
    s.clip (3).fadeInPivot = 0.3f;
    s.reshow();
    const auto r = s.view.clipBounds (2, s.view.laneBounds (1));
    s.view.simulateDoubleClick (s.view.fadeCurveHandle (r, 4800, 0.5f, 0.3f, false).roundToInt());
    EXPECT_EQ (last ("FadeCurve").id, 3);
    EXPECT_EQ (last ("FadeCurve").number, 0.0) << "a straight fade";
    EXPECT_EQ (last ("FadeCurve").value, 50) << "pivot 0.5";
    EXPECT_TRUE (last ("FadeCurve").final);

    // Pan 0.4 and the volume both reset to 0 on a double-click, each reported as final.
    s.session.tracks[0].pan = 0.4f;
    s.view.simulateDoubleClick ({ 120, 225 });
    EXPECT_EQ (last ("TrackPan").number, 0.0);
    EXPECT_TRUE (last ("TrackPan").final);
    s.view.simulateDoubleClick ({ 50, 200 });
    EXPECT_EQ (last ("TrackVolume").number, 0.0);
    EXPECT_TRUE (last ("TrackVolume").final);

    // A marker's double-click only reports the marker's id (10); its rename is left to whoever
    // receives the call.
    s.view.simulateDoubleClick ({ 1068, 35 });
    EXPECT_EQ (last ("MarkerDoubleClick").id, 10);

    // A selection is set first so the reset can be seen. Position 48200 snaps to 48000 on the 250
    // ms grid, and the selection is cleared after the DoubleClickAt, so SelectionChanged is the
    // last call.
    s.view.selectionStart = 100;
    s.view.selectionEnd = 5000;
    s.view.selectionLastLane = 1;
    s.calls.clear();
    s.view.simulateDoubleClick ({ 650, 150 });  // 48200
    EXPECT_EQ (last ("DoubleClickAt").value, 48000);
    EXPECT_EQ (s.calls.back().name, "SelectionChanged");
    EXPECT_EQ (s.view.selectionEnd, 0);
    EXPECT_EQ (s.view.selectionLastLane, -1);

    // Without a loop the strip has nothing to toggle. Once a loop exists, each double-click inside
    // it flips loopOn and leaves its bounds alone.
    s.calls.clear();
    s.view.simulateDoubleClick ({ 300, 35 });
    EXPECT_TRUE (s.named ("LoopChanged").empty()) << "no loop to switch";
    s.view.setLoop (13200, 16200, false);
    s.view.simulateDoubleClick ({ 315, 35 });
    EXPECT_TRUE (s.view.loopOn);
    s.view.simulateDoubleClick ({ 315, 35 });
    EXPECT_FALSE (s.view.loopOn);
    EXPECT_EQ (s.view.loopEnd, 16200);

    // Lane 0 starts at y 46, so at 100 px its lower edge is y 146. Double-clicking that edge makes
    // every lane automatic again.
    s.view.laneHeights = { 100, 200 };
    s.view.simulateDoubleClick ({ 100, 146 });
    EXPECT_TRUE (s.view.laneHeights.empty()) << "both lanes automatic again";

    // At 55 px the header has no pan slider, so a double-click where it would be sends nothing.
    s.view.laneHeights = { 55, 200 };  // no pan slider on a lane of 55 px
    s.calls.clear();
    s.view.simulateDoubleClick ({ 120, 80 });
    EXPECT_TRUE (s.calls.empty());
}

TEST (TimelineHover, warpDoubleClicks)
{
    GestureScene s;
    s.view.warpMode = true;

    // Removing the only moved marker leaves the end anchors alone: no warp at all.
    s.clip (3).warp = { { 0, 0 }, { 24000, 26000 }, { 48000, 48000 } };
    s.reshow();
    s.view.simulateDoubleClick (s.view.warpPointOnScreen (2, 24000));
    // Exactly one WarpMarkersChanged is sent for the removal, and it is final.
    ASSERT_EQ (s.named ("WarpMarkersChanged").size(), 1u);
    EXPECT_TRUE (s.named ("WarpMarkersChanged")[0].final);
    EXPECT_TRUE (s.clip (3).warp.empty());

    // A word start gets a marker where it plays, with the clip's end anchors.
    const int64_t word = s.view.wordStartsForTrack (1)[1];
    // The added marker maps the word start to itself, and the clip's end anchors (0 and 48000)
    // come with it.
    s.view.simulateDoubleClick (s.view.warpPointOnScreen (2, word));
    EXPECT_EQ (s.clip (3).warp, (std::vector<WarpMarker> { { 0, 0 }, { word, word }, { 48000, 48000 } }));

    // The body inside the warp strip: a marker at the recording sample that plays under the pointer.
    s.clip (3).warp = { { 0, 0 }, { 24000, 12000 }, { 48000, 48000 } };
    s.reshow();
    // The point must be the strip's body, not a marker, for the double-click to add one.
    ASSERT_EQ (s.view.hitTestClip ({ 450, 268 }).part, TimelineView::ClipPart::body);
    s.view.simulateDoubleClick ({ 450, 268 });  // clip position 18200, which plays source 28133
    // Between markers (24000 → 12000) and (48000 → 48000), clip position 18200 lies 6200 / 36000
    // of the way. That gives source 24000 + 24000 × 6200 / 36000 ≈ 28133, so the new marker sorts
    // in at index 2.
    ASSERT_EQ (s.clip (3).warp.size(), 4u);
    EXPECT_EQ (s.clip (3).warp[2].source, 28133);
    EXPECT_NEAR ((double) s.clip (3).warp[2].destination, 18200.0, 1.0) << "the map is unchanged";

    // Outside warp mode the same spot is an ordinary double-click, and the warp is left alone.
    s.view.warpMode = false;
    s.calls.clear();
    s.view.simulateDoubleClick ({ 450, 268 });
    EXPECT_TRUE (s.named ("WarpMarkersChanged").empty());
    EXPECT_EQ (s.named ("DoubleClickAt").size(), 1u);
}

TEST (TimelineHover, theCursorNamesWhatThePointerCanDo)
{
    GestureScene s;
    s.view.setLoop (13200, 16200, false);
    // The mark's x is computed from its position, so the case follows the layout.
    const auto leftOutMark = juce::roundToInt (s.view.sampleToX (s.view.leftOutMarkPosition (3)));

    const std::pair<juce::Point<int>, const char*> cases[] = {
        { { 300, 50 }, "hand" },             // a top bar
        { { 270, 150 }, "bracket-left" },    // a start edge
        { { 565, 150 }, "bracket-right" },   // an end edge
        { { 400, 150 }, "pointer" },         // a body
        { { 316, 266 }, "pointer" },         // a fade square
        { { 650, 150 }, "pointer" },         // an empty lane
        { { 100, 100 }, "pointer" },         // a header
        { { 500, 10 }, "hand" },             // the ruler
        { { leftOutMark, 20 }, "other" },    // a left-out mark: the pointing hand
        { { 1068, 35 }, "hand" },            // a marker
        { { 300, 35 }, "bracket-left" },     // the loop's start
        { { 330, 35 }, "bracket-right" },    // its end
        { { 315, 35 }, "hand" },             // inside it
        { { 600, 35 }, "pointer" },          // the strip beside it
        { { 100, 246 }, "other" },           // a lane edge: up and down
    };
    // Each spot is hovered in turn on one scene; the loop 13200..16200 spans x 300..330 in the
    // strip.
    for (const auto& [point, name] : cases)
        EXPECT_EQ (s.view.simulateHover (point), name) << point.toString();

    // In warp mode a word start in the strip shows the hand.
    s.view.warpMode = true;
    EXPECT_EQ (s.view.simulateHover (s.view.warpPointOnScreen (2, s.view.wordStartsForTrack (1)[0])), "hand");
}

TEST (TimelineHover, helpTexts)
{
    GestureScene s;
    const auto leftOutMark = juce::Point<int> (juce::roundToInt (s.view.sampleToX (s.view.leftOutMarkPosition (3))), 20);

    EXPECT_EQ (s.view.helpTextAt ({ 8, 12 }),
               "Hide the track info (names, volume, M / S, pan): more room for the clips. The colour lines stay as the "
               "meters.");
    EXPECT_EQ (s.view.helpTextAt ({ 100, 246 }), "Drag to make this lane taller or shorter.");
    EXPECT_EQ (s.view.helpTextAt ({ 1068, 35 }),
               "Marker: intro. Click: the playhead goes there. Drag to move it. Double-click: rename. Right-click: "
               "rename or delete.");
    EXPECT_EQ (s.view.helpTextAt (leftOutMark), "A bad take was left out here (ben). Click it and press T to bring it back.");
    // Bleed is tested with cut still set, so the bleed text takes precedence over the cut text.
    s.clip (4).cut = true;
    EXPECT_TRUE (s.view.helpTextAt (leftOutMark).startsWith ("A stretch you cut out was left out here (ben)."));
    s.clip (4).bleed = true;
    EXPECT_TRUE (s.view.helpTextAt (leftOutMark).startsWith ("Another speaker's bleed was left out here (ben)."));
    EXPECT_EQ (s.view.helpTextAt ({ 600, 35 }),
               "Drag here to set a loop; playback goes round it while it's on. Ctrl+L loops the selected stretch, or "
               "the clicked clip.");
    // Neither the lanes nor the ruler give any help text.
    EXPECT_EQ (s.view.helpTextAt ({ 400, 150 }), "") << "lanes show no text";
    EXPECT_EQ (s.view.helpTextAt ({ 500, 10 }), "");

    // Once a loop exists, the loop's edges have their own texts and the empty strip has none.
    s.view.setLoop (13200, 16200, false);
    EXPECT_EQ (s.view.helpTextAt ({ 330, 35 }), "The loop's end: drag to change it. Double-click: the loop on / off.");
    EXPECT_EQ (s.view.helpTextAt ({ 300, 35 }), "The loop's start: drag to change it. Double-click: the loop on / off.");
    EXPECT_EQ (s.view.helpTextAt ({ 600, 35 }), "") << "a loop exists";
    // Starting the view at 20000 puts the whole loop (ending at 16200) left of it, so x 180 hits
    // the tab that brings it back.
    s.view.viewStart = 20000.0;
    EXPECT_EQ (s.view.helpTextAt ({ 180, 35 }),
               "The loop is off to the left: grab this to bring it here (it keeps its length), then drag it where you "
               "want it.");

    s.view.viewStart = 0.0;
    s.view.warpMode = true;
    s.clip (3).warp = { { 0, 0 }, { 24000, 26000 }, { 48000, 48000 } };
    s.reshow();
    EXPECT_TRUE (s.view.helpTextAt (s.view.warpPointOnScreen (2, 24000)).startsWith ("Warp marker: drag it"));
    EXPECT_TRUE (s.view.helpTextAt (s.view.warpPointOnScreen (2, s.view.wordStartsForTrack (1)[0]))
                     .startsWith ("A word's start: drag it"));
    EXPECT_EQ (s.view.helpTextAt ({ 450, 268 }),
               "Warp: double-click here for a marker, then drag it. The grey ticks are where words start.");

    // With the track info hidden, the toggle offers to show it again.
    s.view.setTrackInfoShown (false);
    EXPECT_EQ (s.view.helpTextAt ({ 8, 12 }), "Show the track info (names, volume, M / S, pan).");

    // A session with no tracks gives the toggle no text.
    Session empty;
    s.view.setSession (&empty, nullptr);
    EXPECT_EQ (s.view.helpTextAt ({ 8, 12 }), "");
}

// A wheel event with no movement at all used to zoom out.
TEST (TimelineHover, regressionTheWheelScrollsOrZoomsAndIgnoresEmptyEvents)
{
    // One wheel event at x 600: its deltas and modifiers, and the zoom and view start expected
    // afterwards.
    struct Case
    {
        float dx, dy;
        int modifiers;
        double samplesPerPixel, viewStart;
    };
    // The view starts at 100 samples a pixel from 0, and zooming keeps the pointer's position
    // fixed. 432 px into the lanes that position is 43200. At 80 samples a pixel the view starts
    // at 43200 − 432 × 80 = 8640. At 125 it would start at −10800, so it stops at 0.
    const Case cases[] = {
        { 0.0f, 0.2f, 0, 80.0, 8640.0 },      // wheel up zooms in around the pointer (x 600)
        { 0.0f, -0.2f, 0, 125.0, 0.0 },       // down zooms out; the view can't start before 0
        { 0.1f, 0.1f, 0, 80.0, 8640.0 },      // equal deltas zoom
        { 0.0f, -0.5f, shift, 100.0, 20000.0 },  // Shift scrolls
        { -0.25f, 0.1f, 0, 100.0, 10000.0 },  // mostly sideways scrolls
        { 0.0f, 0.0f, 0, 100.0, 0.0 },        // nothing
        { 0.0f, 0.0f, shift, 100.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        GestureScene s;
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.dx;
        wheel.deltaY = c.dy;
        s.view.mouseWheelMove (mouse::event (s.view, { 600, 150 }, juce::ModifierKeys (c.modifiers)), wheel);
        EXPECT_DOUBLE_EQ (s.view.samplesPerPixel, c.samplesPerPixel) << c.dx << " " << c.dy;
        EXPECT_NEAR (s.view.viewStart, c.viewStart, 1e-6) << c.dx << " " << c.dy;
        // Only an event that moves at all marks the view as scrolled by the user; the two all-zero
        // cases check this with and without Shift.
        EXPECT_EQ (s.view.userScrolled, c.dx != 0.0f || c.dy != 0.0f);
    }
}
