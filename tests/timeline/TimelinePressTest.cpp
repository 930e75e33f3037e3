/*
 * Exercises how a TimelineView inside a GestureScene answers mouse presses: which clips get
 * selected, which callbacks fire, and how header controls, menus and drags behave. Each test
 * builds a fresh scene, sets view fields such as selectedClipIds directly, then presses through
 * simulateClick, simulateDrag or a WindowMouse that sends down, drag and up separately. Results
 * are read back from the view's fields and from s.calls, the recorded callbacks with their name,
 * id, value, number and final flag, which s.named filters by name. The sample counts in the
 * comments are (x - 168) * 100, from the 168-px header and 100 samples a pixel.
 */
#include "GestureScene.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::test;
using Mode = TimelineView::DragMode;

namespace
{
// Points of the scene (GestureScene.h).
const juce::Point<int> topBar0 { 300, 50 }, body0 { 400, 150 }, topBar1 { 800, 50 }, endEdge1 { 965, 150 },
    topBar2 { 400, 250 }, body2 { 500, 350 };

using Ids = std::set<int>;
} // namespace

TEST (TimelinePress, selectionRules)
{
    // One press: the selection and range anchor set before it, where and with which modifiers it
    // lands, and the selection and anchor expected after; -1 as anchor means none.
    struct Case
    {
        const char* what;
        Ids before;
        int anchor;
        juce::Point<int> point;
        int modifiers;
        Ids after;
        int anchorAfter;
    };
    // In the Shift-rectangle case the anchor is clip 1 on track 0 and the press hits clip 3 on
    // track 1, so the rectangle spans both tracks between their times and clip 2, lying later,
    // stays out. Plain and Ctrl presses move the anchor to the pressed clip, while Shift presses
    // and presses on empty space leave it.
    const Case cases[] = {
        { "a plain press selects an unselected clip alone", { 2 }, -1, topBar0, 0, { 1 }, 1 },
        { "the top bar of a selected clip keeps the selection", { 1, 2 }, -1, topBar0, 0, { 1, 2 }, 1 },
        { "the body of a selected clip selects it alone", { 1, 2 }, -1, body0, 0, { 1 }, 1 },
        { "Ctrl adds", { 1 }, -1, topBar1, ctrl, { 1, 2 }, 2 },
        { "Ctrl takes away", { 1, 2 }, -1, topBar1, ctrl, { 1 }, 2 },
        // Lines from 12000 (clip 0) to 14800 (clip 2) on both tracks; clip 1 starts at 61000.
        { "Shift selects the rectangle to the anchor", { 1 }, 1, topBar2, shift, { 1, 3 }, 1 },
        { "Shift without an anchor toggles", { 1 }, -1, topBar1, shift, { 1, 2 }, 2 },
        { "Shift with the clip itself as anchor toggles", { 1 }, 1, topBar0, shift, {}, 1 },
        { "empty space empties the selection", { 1, 2 }, 1, { 650, 150 }, 0, {}, 1 },
        { "Shift on empty space keeps it", { 1, 2 }, 1, { 650, 150 }, shift, { 1, 2 }, 1 },
    };

    for (const auto& c : cases)
    {
        // A new scene per case, so no selection, anchor or recorded call leaks from one case into
        // the next.
        GestureScene s;
        s.view.selectedClipIds = c.before;
        s.view.rangeAnchorClipId = c.anchor;
        s.view.simulateClick (c.point, c.modifiers);
        EXPECT_EQ (s.view.selectedClipIds, c.after) << c.what;
        EXPECT_EQ (s.view.rangeAnchorClipId, c.anchorAfter) << c.what;
    }
}

// A click on a clip reports the grid-snapped position through ClickAt and otherwise changes at
// most which clips are selected: nothing moves, zooms or scrolls.
TEST (TimelinePress, clicksReportTheSnappedPositionAndChangeNothingElse)
{
    GestureScene s;
    s.view.setGridMs (250);  // 12000 samples, 120 px
    s.view.selectedClipIds = { 1, 2 };

    // 13200 lies nearer 12000 than 24000, so it snaps down; a press on the top bar of a selected
    // clip leaves both clips selected.
    s.view.simulateClick (topBar0, 0);  // x 300: 13200
    EXPECT_EQ (s.view.selectedClipIds, (Ids { 1, 2 }));
    ASSERT_EQ (s.named ("ClickAt").size(), 1u);
    EXPECT_EQ (s.named ("ClickAt")[0].value, 12000);
    EXPECT_TRUE (s.named ("ClipMoved").empty());

    // 23200 snaps up to 24000; a body press selects clip 1 alone and opens a time selection, which
    // a click without a drag must leave empty.
    s.view.simulateClick (body0, 0);  // x 400: 23200
    EXPECT_EQ (s.view.selectedClipIds, (Ids { 1 }));
    EXPECT_EQ (s.named ("ClickAt").back().value, 24000);
    EXPECT_EQ (s.view.selectionStart, 0);
    EXPECT_EQ (s.view.selectionEnd, 0);
    EXPECT_EQ (s.view.selectionLastLane, -1) << "the empty time selection the press began is gone";

    s.calls.clear();
    s.view.simulateClick ({ 500, 10 }, 0);  // the ruler, x 500: 33200
    ASSERT_EQ (s.calls.size(), 1u);
    EXPECT_EQ (s.calls[0].name, "ClickAt");
    // 33200 lies 2800 below 36000 and 9200 above 24000, so it snaps up.
    EXPECT_EQ (s.calls[0].value, 36000);
    EXPECT_EQ (s.view.samplesPerPixel, 100.0);
    EXPECT_EQ (s.view.viewStart, 0.0);
    EXPECT_EQ (s.view.getDragMode(), Mode::none);

    s.calls.clear();
    s.view.simulateClick (body0, shift);
    EXPECT_TRUE (s.named ("ClickAt").empty()) << "Shift extends, it doesn't click";
}

// A plain drag over clip bodies makes a time selection snapped at both ends and covering every
// lane it crossed: 23200 snaps to 24000 and 53200 to 48000, the nearer line below 60000.
TEST (TimelinePress, timeSelectionSpansLanesAndShiftExtendsItAtOnce)
{
    GestureScene s;
    s.view.setGridMs (250);
    s.view.simulateDrag (body0, { 700, 300 }, 0);  // 23200 .. 53200, lane 0 to lane 1
    EXPECT_EQ (s.view.selectionStart, 24000);
    EXPECT_EQ (s.view.selectionEnd, 48000);
    EXPECT_EQ (s.view.selectionFirstLane, 0);
    EXPECT_EQ (s.view.selectionLastLane, 1);
    EXPECT_TRUE (s.named ("ClickAt").empty());

    // Shift-press beyond it: the selection reaches the pointer before any drag.
    WindowMouse mouse (s.view);
    // 73200 snaps to 72000; the end moves on the press itself while the start stays at 24000.
    mouse.down ({ 900, 150 }, left | shift);  // 73200
    EXPECT_EQ (s.view.selectionStart, 24000);
    EXPECT_EQ (s.view.selectionEnd, 72000);
    mouse.up ({ 900, 150 }, 50);
    EXPECT_EQ (s.view.selectionEnd, 72000);
    EXPECT_EQ (s.view.selectionFirstLane, 0);
    EXPECT_EQ (s.view.selectionLastLane, 0) << "the lanes start again from the pressed one";
}

TEST (TimelinePress, headerButtonsAndMenus)
{
    GestureScene s;
    WindowMouse mouse (s.view);
    // Clears the calls, presses and releases at one point, and returns the first call as its name
    // and id, or an empty string when the press made none.
    const auto pressWith = [&] (juce::Point<int> p, int modifiers)
    {
        s.calls.clear();
        mouse.down (p, modifiers);
        mouse.up (p, 20);
        return s.calls.empty() ? std::string() : s.calls[0].name + " " + std::to_string (s.calls[0].id);
    };

    EXPECT_EQ (pressWith ({ 20, 225 }, left), "MuteClicked 0");
    EXPECT_EQ (pressWith ({ 45, 425 }, left), "SoloClicked 1");
    EXPECT_EQ (pressWith ({ 70, 425 }, left), "ArmClicked 1");
    EXPECT_EQ (pressWith ({ 20, 225 }, right), "MuteClicked 0") << "a button answers any mouse button";
    EXPECT_EQ (pressWith ({ 100, 100 }, right), "TrackMenu 0");
    // A left press on the header away from any button makes no call but makes the pressed track
    // current, as the next press on track 1 shows.
    EXPECT_EQ (pressWith ({ 100, 100 }, left), "");
    EXPECT_EQ (s.view.currentTrack, 0);
    pressWith ({ 100, 300 }, left);
    EXPECT_EQ (s.view.currentTrack, 1);

    s.view.laneHeights = { 55, 200 };  // no buttons on a lane of 55 px
    EXPECT_EQ (pressWith ({ 20, 80 }, right), "TrackMenu 0");
    EXPECT_EQ (pressWith ({ 20, 80 }, left), "");

    // With the track info hidden the header is 18 px wide, so x 10 still hits it, and with lane 0
    // now 55 px high, y 200 falls in track 1.
    s.view.setTrackInfoShown (false);
    EXPECT_EQ (pressWith ({ 10, 200 }, right), "TrackMenu 1");
    EXPECT_EQ (pressWith ({ 10, 200 }, left), "");
}

// A slider reports the track's value on release even when it was pressed without moving, with
// final set.
TEST (TimelinePress, headerSlidersSendTheirValueOnRelease)
{
    GestureScene s;
    s.session.tracks[0].gain = -3.0f;
    s.view.simulateClick ({ 50, 200 }, 0);  // the volume slider, not moved
    ASSERT_EQ (s.calls.size(), 1u);
    EXPECT_EQ (s.calls[0].name, "TrackVolume");
    EXPECT_FLOAT_EQ ((float) s.calls[0].number, -3.0f);
    EXPECT_TRUE (s.calls[0].final);

    struct Case
    {
        juce::Point<int> from;
        int dx, modifiers;
        const char* name;
        double value;
    };
    // Unshifted, volume moves 0.2 dB a pixel (60 px is 12 dB) and pan 0.02 a pixel; Shift makes
    // both a quarter as fine, so 10 px of pan is 2.5 steps, rounded to 3, giving 0.06. Volume is
    // held to -60..+6 dB and pan to -1..1, so -500 px gives -60 and -80 px gives -1.
    const Case cases[] = {
        { { 50, 200 }, 60, 0, "TrackVolume", 6.0 },       // -3 + 12, held at +6
        { { 50, 200 }, 40, shift, "TrackVolume", -1.0 },  // 0.05 dB a pixel
        { { 50, 200 }, -500, 0, "TrackVolume", -60.0 },
        { { 120, 225 }, 10, 0, "TrackPan", 0.2 },         // steps of 0.02
        { { 120, 225 }, 10, shift, "TrackPan", 0.06 },    // 2.5 rounds away from zero
        { { 120, 225 }, -80, 0, "TrackPan", -1.0 },
    };
    for (const auto& c : cases)
    {
        s.calls.clear();
        // Reset before every case, because each expected value counts from -3 dB and a centred
        // pan.
        s.session.tracks[0].gain = -3.0f;
        s.session.tracks[0].pan = 0.0f;
        s.view.simulateDrag (c.from, c.from.translated (c.dx, 0), c.modifiers);
        EXPECT_TRUE (s.liveThenFinal (c.name)) << c.name << " " << c.dx;
        EXPECT_NEAR (s.named (c.name).back().number, c.value, 1e-6) << c.name << " " << c.dx;
    }
}

// A right press opens the menu for what lies under the pointer and selects as a left press would,
// except that a selected clip keeps the whole selection.
TEST (TimelinePress, rightClicksOpenMenusForWhatIsUnderThePointer)
{
    GestureScene s;
    WindowMouse mouse (s.view);
    s.view.selectedClipIds = { 1, 2 };
    mouse.down (body0, right);
    mouse.up (body0, 20);
    EXPECT_EQ (s.view.selectedClipIds, (Ids { 1, 2 })) << "a right-click on a selected clip keeps the selection";
    ASSERT_EQ (s.calls.size(), 1u);
    EXPECT_EQ (s.calls[0].name, "ClipMenu");
    EXPECT_EQ (s.calls[0].id, 1);

    s.calls.clear();
    mouse.down (body2, right);
    mouse.up (body2, 20);
    EXPECT_EQ (s.view.selectedClipIds, (Ids { 3 }));
    // An unselected clip records two calls with the menu second, and the press stores the track
    // and sample under the pointer for the menu, 33200 being (500 - 168) * 100.
    ASSERT_EQ (s.calls.size(), 2u);
    EXPECT_EQ (s.calls[1].name, "ClipMenu");
    EXPECT_EQ (s.calls[1].id, 3);
    EXPECT_EQ (s.view.contextTrack, 1);
    EXPECT_EQ (s.view.contextPosition, 33200);

    // The left-out clip's mark in the ruler selects it; a right-click also opens its menu.
    const auto mark = juce::roundToInt (s.view.sampleToX (s.view.leftOutMarkPosition (3)));
    s.calls.clear();
    mouse.down ({ mark, 20 }, right);
    EXPECT_EQ (s.view.selectedClipIds, (Ids { 4 }));
    ASSERT_EQ (s.calls.size(), 2u);
    EXPECT_EQ (s.calls[1].name, "ClipMenu");
    EXPECT_EQ (s.calls[1].id, 4);

    s.calls.clear();
    mouse.down ({ 1068, 35 }, right);  // the marker
    ASSERT_EQ (s.calls.size(), 1u);
    EXPECT_EQ (s.calls[0].name, "MarkerMenu");
    EXPECT_EQ (s.calls[0].id, 10);

    // A session with no clips has nothing under the same body point, so the empty-area menu opens.
    Session empty;
    s.view.setSession (&empty, nullptr);
    s.calls.clear();
    mouse.down (body0, right);
    ASSERT_EQ (s.calls.size(), 1u);
    EXPECT_EQ (s.calls[0].name, "EmptyAreaMenu");
}

// The box at the top left of the header folds it from 168 to 18 px and back without calling out.
TEST (TimelinePress, theTrackInfoBoxTogglesTheHeader)
{
    GestureScene s;
    s.view.simulateClick ({ 8, 12 }, 0);
    EXPECT_EQ (s.view.headerWidth, 18);
    s.view.simulateClick ({ 8, 12 }, 0);
    EXPECT_EQ (s.view.headerWidth, 168);
    EXPECT_TRUE (s.calls.empty());
}

// Used to commit to whichever clip had the dragged clip's index when the drag ended: after an undo
// that brought back a deleted clip in front of it, the trim landed on another clip.
TEST (TimelinePress, regressionADragRemembersItsClipByIdNotByIndex)
{
    GestureScene s;
    WindowMouse mouse (s.view);
    mouse.down (endEdge1, left);
    mouse.drag (endEdge1.translated (10, 0), 40);  // audioEnd 70000 + 1000

    // An undo puts a clip back at the front of the list: clip id 2 is now at index 2.
    s.session.edit.clips.insert (s.session.edit.clips.begin(), makeClip (1, 100000, 100000, 110000, 110000, 20));
    // layout.starts holds one entry per clip in list order, so the inserted clip needs a matching
    // entry at the front.
    s.layout.starts.insert (s.layout.starts.begin(), 150000);
    // Hands the edited session and layout to the view before the drag goes on.
    s.reshow();

    mouse.drag (endEdge1.translated (20, 0), 80);
    mouse.up (endEdge1.translated (20, 0), 120);

    const auto trims = s.named ("ClipTrimmed");
    // One trim for each drag step and one on release: the second step is 20 px past the press,
    // 70000 + 2000 = 72000, and the release trim carries final.
    ASSERT_EQ (trims.size(), 3u);
    for (const auto& t : trims)
        EXPECT_EQ (t.id, 2);
    EXPECT_EQ (trims[1].value, 72000);
    EXPECT_TRUE (trims[2].final);
    EXPECT_EQ (trims[2].value, s.clip (2).audioEnd);
    EXPECT_EQ (s.clip (1).audioEnd, 30000) << "the clip that took its index is untouched";
}

// Used to go on with the drag after a new session came in, committing the old gesture to whichever
// clip of the new session had the same index.
TEST (TimelinePress, regressionANewSessionOrACancelEndsTheGesture)
{
    // Runs once with a new session arriving mid-drag and once with the gesture cancelled; either
    // way the drag that follows must trim nothing more and leave the view with no drag mode.
    for (bool newSession : { true, false })
    {
        GestureScene s;
        WindowMouse mouse (s.view);
        mouse.down (endEdge1, left);
        mouse.drag (endEdge1.translated (10, 0), 40);
        ASSERT_EQ (s.named ("ClipTrimmed").size(), 1u);

        if (newSession)
        {
            // The same clips over new recordings, as a session opened from a file gives.
            s.session.tracks[0] = makeTrack ("anna", 200000);
            s.session.tracks[1] = makeTrack ("ben", 60000);
            s.reshow();
        }
        else
        {
            s.view.cancelGesture();  // the editor's undo
        }

        mouse.drag (endEdge1.translated (30, 0), 80);
        mouse.up (endEdge1.translated (30, 0), 120);
        EXPECT_EQ (s.named ("ClipTrimmed").size(), 1u) << (newSession ? "new session" : "cancel");
        EXPECT_EQ (s.view.getDragMode(), Mode::none);
    }
}
