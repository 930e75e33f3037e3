/*
 * Tests the line editing commands of MainComponent on a rig built from a few clips, mostly the
 * three-line session described below. The main test walks a table of CommandCase entries. For each
 * one it builds a fresh rig, runs the case's setUp, settles the rig and records the edit state and
 * edit count. It then runs the command and checks the undo label, that exactly one edit was
 * counted, that no move or trim gesture is left open, and the case's own checks, and that undo and
 * redo return to the recorded state. A second table checks refusals through expectRefusal. The
 * remaining tests cover single rules: picking lines near the playhead, neighbour selection, cuts
 * in locked clips, held trims, move and trim limits, and the free functions overlappingRegions and
 * cutStretchesOut.
 */
#include "main/LineEdits.h"
#include "tests/main/EditRig.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

#include <algorithm>

// The line editing commands on a small session at 1000 Hz, so every position reads in milliseconds:
// track 0 holds line 1 (audio 1000..3000, spoken 1100..2900) and line 2 (4000..6000), track 1 holds
// line 3 (3500..5000). The Original view puts every line at its own position.

namespace
{
using vl::test::EditRig;
using vl::test::makeClip;
using vl::test::makeLine;

std::vector<vl::Clip> threeLines()
{
    return { makeClip (0, 1000, 1100, 2900, 3000, 1), makeLine (0, 4000, 6000, 2), makeLine (1, 3500, 5000, 3) };
}

// Takes the clip by value and returns the changed copy, setting both locked and detached. Tests
// that need a locked line that stays attached clear detached afterwards.
vl::Clip lockedAt (vl::Clip c, int64_t at)
{
    c.locked = c.detached = true;
    c.lockedAt = at;
    return c;
}

// Counts the rig's clips for which pick returns true.
int count (EditRig& rig, const std::function<bool (const vl::Clip&)>& pick)
{
    return (int) std::count_if (rig.clips().begin(), rig.clips().end(), pick);
}

// setUp may be empty, as in the trim cases, so the test loop checks it before calling it. label is
// the undo label the command must leave. check runs after the command and before the undo and redo
// round trip.
struct CommandCase
{
    const char* name;
    std::function<void (EditRig&)> setUp;
    std::function<void (MainComponent&)> command;
    juce::String label;
    std::function<void (EditRig&)> check;
};

const CommandCase commands[] = {
    { "T strikes the selected line", [] (EditRig& r) { r.select ({ 1 }); },
      [] (MainComponent& m) { m.toggleBadTake(); }, "Mark bad take",
      [] (EditRig& r) { EXPECT_TRUE (r.clip (1).struck); EXPECT_FALSE (r.clip (2).struck); } },
    { "T on struck and kept lines strikes them all",
      [] (EditRig& r) { r.clip (2).struck = true; r.select ({ 1, 2 }); },
      [] (MainComponent& m) { m.toggleBadTake(); }, "Mark bad takes",
      [] (EditRig& r) { EXPECT_TRUE (r.clip (1).struck && r.clip (2).struck); } },
    { "T on struck lines brings them back and clears their bleed and cut marks",
      [] (EditRig& r)
      {
          for (int id : { 1, 2 })
              r.clip (id).struck = r.clip (id).bleed = r.clip (id).cut = true;
          r.select ({ 1, 2 });
      },
      [] (MainComponent& m) { m.toggleBadTake(); }, "Bring back take",
      [] (EditRig& r)
      {
          for (int id : { 1, 2 })
              EXPECT_FALSE (r.clip (id).struck || r.clip (id).bleed || r.clip (id).cut);
      } },
    { "the clip menu's bad take brings a bleed line back",
      [] (EditRig& r) { r.clip (1).struck = r.clip (1).bleed = true; },
      [] (MainComponent& m) { m.setBadTake (1); }, "Bring back take",
      [] (EditRig& r) { EXPECT_FALSE (r.clip (1).struck || r.clip (1).bleed); } },
    { "B on a bleed line and a hand-placed one marks both",
      [] (EditRig& r)
      {
          r.clip (1).struck = r.clip (1).bleed = true;
          r.clip (2) = lockedAt (r.clip (2), 4000);
          r.select ({ 1, 2 });
      },
      [] (MainComponent& m) { m.toggleBleed(); }, "Mark 2 clips as speaker bleed",
      [] (EditRig& r)
      {
          EXPECT_TRUE (r.clip (2).bleed && r.clip (2).struck);
          EXPECT_FALSE (r.clip (2).locked || r.clip (2).detached);
      } },
    { "B on bleed lines takes the mark off", [] (EditRig& r)
      {
          r.clip (1).struck = r.clip (1).bleed = true;
          r.select ({ 1 });
      },
      [] (MainComponent& m) { m.toggleBleed(); }, "Not bleed",
      [] (EditRig& r) { EXPECT_FALSE (r.clip (1).struck || r.clip (1).bleed); } },
    { "bleed overlapping by 11 ms is cut, by 10 ms it isn't, the latest first",
      [] (EditRig& r)
      { r->session.tracks[0].bleedRegions = { { 1200, 1300 }, { 1500, 1511 }, { 2000, 2010 }, { 2500, 2600 } }; },
      [] (MainComponent& m) { m.cutOutBleed (-1); }, "Cut out 3 stretches of bleed",
      [] (EditRig& r)
      {
          EXPECT_EQ (r.clip (1).audioEnd, 1200);
          EXPECT_FALSE (r.clip (1).struck);
          EXPECT_EQ (count (r, [] (const vl::Clip& c) { return c.cut && c.bleed && c.struck; }), 3);
          EXPECT_EQ (count (r, [] (const vl::Clip& c) { return c.track == 0 && ! c.cut; }), 5);
      } },
    { "Ctrl+E at the playhead splits the selected clip and selects the new piece",
      [] (EditRig& r)
      {
          r.select ({ 1 });
          r.setPlayhead (2000);
      },
      [] (MainComponent& m) { m.splitSelection(); }, "Split line",
      [] (EditRig& r)
      {
          EXPECT_EQ (r.clip (1).audioEnd, 2000);
          ASSERT_EQ (r->timeline.selectedClipIds.size(), 1u);
          const auto& piece = r.clip (*r->timeline.selectedClipIds.begin());
          EXPECT_EQ (piece.audioStart, 2000);
          EXPECT_EQ (piece.end, 2900);
      } },
    { "a selection edge inside one clip splits it", [] (EditRig& r) { r.selectTime (1500, 3500, 0, 0); },
      [] (MainComponent& m) { m.splitSelection(); }, "Split",
      [] (EditRig& r) { EXPECT_EQ (r.clip (1).audioEnd, 1500); EXPECT_EQ (r.clips().size(), 4u); } },
    { "selection edges over two lanes split a clip at each", [] (EditRig& r) { r.selectTime (2000, 5000, 0, 1); },
      [] (MainComponent& m) { m.splitSelection(); }, "Split 2 clips",
      [] (EditRig& r)
      {
          EXPECT_EQ (r.clip (1).audioEnd, 2000);
          EXPECT_EQ (r.clip (2).audioEnd, 5000);
          EXPECT_EQ (r.clip (3).audioEnd, 5000);
      } },
    { "J joins a line with the next one of its track", [] (EditRig& r)
      {
          r.clip (2).fadeOut = 300;
          r.select ({ 1 });
      },
      [] (MainComponent& m) { m.joinClips(); }, "Join clips",
      [] (EditRig& r)
      {
          EXPECT_FALSE (r.has (2));
          EXPECT_EQ (r.clip (1).end, 6000);
          EXPECT_EQ (r.clip (1).audioEnd, 6000);
          EXPECT_EQ (r.clip (1).fadeOut, 300);
      } },
    { "J on a split line's first piece makes the line whole again", [] (EditRig& r)
      {
          // splitClipAt returns the id of the new piece, 4, the next id after the three lines.
          ASSERT_EQ (r->splitClipAt (1, 2000, 10), 4);
          r.select ({ 1 });
      },
      [] (MainComponent& m) { m.keyPressed (juce::KeyPress ('j', juce::ModifierKeys(), 'j')); }, "Join clips",
      [] (EditRig& r)
      {
          EXPECT_FALSE (r.has (4));
          EXPECT_EQ (r.clip (1).start, 1100);
          EXPECT_EQ (r.clip (1).end, 2900);
          EXPECT_EQ (r.clip (1).audioEnd, 3000);
          // The next line of the track stays as it was.
          EXPECT_EQ (r.clip (2).start, 4000);
          EXPECT_EQ (r.clips().size(), 3u);
      } },
    { "G anchors a line where the rules put it", [] (EditRig& r)
      {
          // G works only in the Timed view; the refusal table checks the Original view.
          r.setTimed (true);
          r.select ({ 2 });
      },
      [] (MainComponent& m) { m.toggleAnchor(); }, "Anchor clip",
      [] (EditRig& r)
      {
          EXPECT_TRUE (r.clip (2).pinned && r.clip (2).locked);
          // The anchor is placed where the timed layout had put the second clip.
          EXPECT_EQ (r.clip (2).lockedAt, r->timedLayout.starts[1]);
      } },
    { "G on an anchored line frees it", [] (EditRig& r)
      {
          // A line placed by hand at 9000 and pinned counts as anchored, so G frees it.
          r.clip (2) = lockedAt (r.clip (2), 9000);
          r.clip (2).pinned = true;
          r.setTimed (true);
          r.select ({ 2 });
      },
      [] (MainComponent& m) { m.toggleAnchor(); }, "Remove anchor",
      [] (EditRig& r) { EXPECT_FALSE (r.clip (2).pinned || r.clip (2).locked || r.clip (2).detached); } },
    { "an end trim shortens the audio and the line", {},
      [] (MainComponent& m)
      {
          // The first call, with false, does not count as a step of its own: the case expects one
          // edit labelled "Trim line". Only the committed 2500 is kept.
          m.trimLine (1, true, 2600, false);
          m.trimLine (1, true, 2500, true);
      },
      "Trim line", [] (EditRig& r)
      {
          // 2500 lies before the spoken end of 2900, so the spoken end is cut back along with the
          // audio.
          EXPECT_EQ (r.clip (1).audioEnd, 2500);
          EXPECT_EQ (r.clip (1).end, 2500);
      } },
    { "an end trim stops at the next line of the track", {},
      [] (MainComponent& m) { m.trimLine (1, true, 5000, true); }, "Trim line",
      [] (EditRig& r) { EXPECT_EQ (r.clip (1).audioEnd, 4000); } },
    { "a start trim inward shortens the fade in by as much", [] (EditRig& r) { r.clip (1).fadeIn = 300; },
      [] (MainComponent& m) { m.trimLine (1, false, 1200, true); }, "Trim line",
      [] (EditRig& r)
      {
          // The start moves 200 ms inward, from 1000 to 1200. The 300 ms fade in loses the same
          // 200 ms, and the spoken start moves from 1100 up to the new audio start.
          EXPECT_EQ (r.clip (1).audioStart, 1200);
          EXPECT_EQ (r.clip (1).start, 1200);
          EXPECT_EQ (r.clip (1).fadeIn, 100);
      } },
    { "the corner square trims and keeps the fade's inner edge", [] (EditRig& r) { r.clip (1).fadeOut = 200; },
      [] (MainComponent& m) { m.trimKeepingFade (1, true, 2800, 2700, true); }, "Trim the clip, keeping the fade",
      [] (EditRig& r)
      {
          // The end moves from 3000 to 2800, and the fade now runs from the 2700 passed in to that
          // end: 100 ms.
          EXPECT_EQ (r.clip (1).audioEnd, 2800);
          EXPECT_EQ (r.clip (1).fadeOut, 100);
      } },
    { "a fade of 0 removes it", [] (EditRig& r) { r.clip (1).fadeIn = 300; },
      [] (MainComponent& m) { m.setFade (1, false, 0, true); }, "Remove fade",
      [] (EditRig& r) { EXPECT_EQ (r.clip (1).fadeIn, 0); } },
    { "a fade longer than the clip less the other fade is cut to fit", [] (EditRig& r) { r.clip (1).fadeOut = 500; },
      [] (MainComponent& m)
      {
          // The audio spans 2000 ms. Less the 500 ms fade out, that leaves 1500 ms, so the
          // committed 5000 ms fade in is cut to 1500.
          m.setFade (1, false, 800, false);
          m.setFade (1, false, 5000, true);
      },
      "Fade in", [] (EditRig& r) { EXPECT_EQ (r.clip (1).fadeIn, 1500); } },
    { "a fade shape is kept within its ranges", {},
      [] (MainComponent& m) { m.setFadeShape (1, true, 2.0f, 0.0f, true); }, "Fade out shape",
      [] (EditRig& r)
      {
          // A curve of 2.0 is held at 1.0 and a pivot of 0.0 is raised to 0.05. The fade in's
          // curve stays at 0.0.
          EXPECT_EQ (r.clip (1).fadeOutCurve, 1.0f);
          EXPECT_EQ (r.clip (1).fadeOutPivot, 0.05f);
          EXPECT_EQ (r.clip (1).fadeInCurve, 0.0f);
      } },
    { "moving a line places it by hand", [] (EditRig& r) { r.setTimed (true); },
      [] (MainComponent& m)
      {
          // The first move, with false, is not a step of its own; only the committed 30000
          // remains. The move also becomes the third clip's start in the timed layout.
          m.moveLine (3, 20000, false, false);
          m.moveLine (3, 30000, true, false);
      },
      "Move line", [] (EditRig& r)
      {
          EXPECT_TRUE (r.clip (3).locked && r.clip (3).detached);
          EXPECT_EQ (r.clip (3).lockedAt, 30000);
          EXPECT_EQ (r->timedLayout.starts[2], 30000);
      } },
    { "moving a line with the lines after it", [] (EditRig& r) { r.setTimed (true); },
      [] (MainComponent& m) { m.moveLine (3, 30000, true, true); }, "Move line (and the lines after it)",
      [] (EditRig& r) { EXPECT_TRUE (r.clip (3).locked && ! r.clip (3).detached); } },
};

} // namespace

TEST (LineEditing, CommandsLabelTheirStepAndUndoAndRedoToTheSameState)
{
    for (const auto& c : commands)
    {
        SCOPED_TRACE (c.name);
        EditRig rig (threeLines());
        if (c.setUp)
            c.setUp (rig);
        // The snapshot is taken only after settling, so it is the state that undo must return to.
        rig.settle();
        const auto before = rig->session.edit;
        const auto edits = rig->session.edits;

        c.command (*rig);

        // Each command must label its undo step and raise the edit count by exactly one.
        EXPECT_EQ (rig.undoLabel(), c.label);
        EXPECT_EQ (rig->session.edits, edits + 1);
        // No move or trim gesture may be left in progress once the command returns.
        EXPECT_EQ (rig->moveGesture.id, -1);
        EXPECT_EQ (rig->trimGesture.id, -1);
        c.check (rig);
        rig.expectUndoRedo (before, c.label);
    }
}

TEST (LineEditing, RefusalsSayWhyAndChangeNothing)
{
    struct Case
    {
        const char* name;
        std::function<void (EditRig&)> setUp;
        std::function<void (MainComponent&)> command;
        juce::String text;
    };
    const Case cases[] = {
        { "T with no line near the playhead", [] (EditRig& r) { r.setPlayhead (9000); },
          [] (MainComponent& m) { m.toggleBadTake(); }, "No line at the playhead: click the line first." },
        { "G in the Original view", [] (EditRig& r) { r.select ({ 1 }); }, [] (MainComponent& m) { m.toggleAnchor(); },
          "Anchor clips in the Timed view (Tab)." },
        { "no bleed region inside a clip",
          [] (EditRig& r) {
              r->session.tracks[1].bleedRegions = { { 100, 3000 } };
          },
          [] (MainComponent& m) { m.cutOutBleed (-1); }, "No coloured bleed inside the clips to cut out." },
        { "bleed inside a left-out clip only",
          [] (EditRig& r)
          {
              r->session.tracks[0].bleedRegions = { { 1200, 1300 } };
              r.clip (1).struck = true;
          },
          [] (MainComponent& m) { m.cutOutBleed (1); }, "No coloured bleed inside the clips to cut out." },
        { "selection edges 5 ms inside a clip's audio", [] (EditRig& r) { r.selectTime (1005, 2995, 0, 0); },
          [] (MainComponent& m) { m.splitSelection(); },
          "No clip crosses the edges of the selection: nothing to split." },
        { "no clip at the playhead", [] (EditRig& r) { r.setPlayhead (7000); },
          [] (MainComponent& m) { m.splitAtPlayhead(); },
          "Double-click inside a clip to put the playhead there, then split (Ctrl+E). Or drag over a stretch to "
          "select it." },
        { "two speakers at the playhead, neither chosen",
          [] (EditRig& r)
          {
              r.setPlayhead (4500);
              r->timeline.currentTrack = 5;
          },
          [] (MainComponent& m) { m.splitAtPlayhead(); },
          "More than one speaker has a clip at the playhead: click the one to split." },
        { "a split 5 ms from the clip's edge",
          [] (EditRig& r)
          {
              r.select ({ 1 });
              r.setPlayhead (1005);
          },
          [] (MainComponent& m) { m.splitAtPlayhead(); }, "Too close to the clip's edge to split there." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditRig rig (threeLines());
        c.setUp (rig);
        vl::test::expectRefusal (rig, c.command, c.text);
    }
}

TEST (LineEditing, LinesToActOnFollowThePlayheadTheTrackAndTheLaterStart)
{
    struct Case
    {
        const char* name;
        int64_t playhead;
        int currentTrack;
        int expectedId;  // -1: none
    };
    // Line 1 on track 0 (1000..3000), line 3 on track 1 (2000..4000).
    const Case cases[] = {
        { "1.5 s after a line ended", 4500 + 1000, 0, 3 },
        { "2.5 s after every line ended", 6500, 0, -1 },
        { "inside two lines: the current track wins", 2500, 0, 1 },
        { "inside two lines: the current track wins either way", 2500, 1, 3 },
        { "inside two lines on other tracks: the later start", 2500, 7, 3 },
        { "inside one, just after the other: inside wins", 3500, 0, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditRig rig ({ makeLine (0, 1000, 3000, 1), makeLine (1, 2000, 4000, 3) });
        rig.setPlayhead (c.playhead);
        rig->timeline.currentTrack = c.currentTrack;

        // The result holds indexes into rig.clips(), not clip ids; when it is empty the status
        // line explains why.
        const auto lines = rig->linesToActOn (true);
        if (c.expectedId < 0)
        {
            EXPECT_TRUE (lines.empty());
            EXPECT_EQ (rig.status(), "No line at the playhead: click the line first.");
        }
        else
        {
            ASSERT_EQ (lines.size(), 1u);
            EXPECT_EQ (rig.clips()[(size_t) lines[0]].id, c.expectedId);
        }
    }
}

TEST (LineEditing, LeftAndRightSelectTheNeighbouringLine)
{
    EditRig rig (threeLines());
    rig.setPlayhead (2000);

    rig->selectAdjacentLine (1);
    EXPECT_EQ (rig->timeline.selectedClipIds, std::set<int> { 3 });
    EXPECT_EQ (rig->timeline.currentTrack, 1);

    rig->selectAdjacentLine (-1);
    EXPECT_EQ (rig->timeline.selectedClipIds, std::set<int> { 1 });
    EXPECT_EQ (rig->timeline.currentTrack, 0);

    // Nothing starts more than 20 ms before 1110: the selection stays.
    rig.setPlayhead (1110);
    rig->selectAdjacentLine (-1);
    EXPECT_EQ (rig->timeline.selectedClipIds, std::set<int> { 1 });
    // steps stays at 1, so neither selection added a history step.
    EXPECT_EQ (rig.steps(), 1u);
}

TEST (LineEditing, CutOutOfALockedClipClosesTheTailUp)
{
    EditRig rig ({ lockedAt (makeLine (0, 1000, 3000, 1), 5000) });

    const int middle = rig->cutOutOfClip (1, 1500, 2000, false);

    // The cut stretch becomes a new clip whose id is above 1. It is marked cut and struck, and it
    // is no longer locked.
    ASSERT_GT (middle, 1);
    EXPECT_TRUE (rig.clip (middle).cut && rig.clip (middle).struck && ! rig.clip (middle).locked);
    EXPECT_EQ (rig.clip (1).lockedAt, 5000);
    const auto& tail = rig.clips().back();
    EXPECT_EQ (tail.audioStart, 2000);
    EXPECT_TRUE (tail.locked);
    // 5000 + 1000 - 500 = 5500: the cut began 500 ms into the clip, so the tail closes up to the
    // cut's start on the timeline.
    EXPECT_EQ (tail.lockedAt, 5000 + 1000 - 500);  // where the cut stretch began

    // Under 2 ms is no cut at all.
    EXPECT_EQ (rig->cutOutOfClip (1, 1200, 1201, false), -1);
}

TEST (LineEditing, HeldTrimKeepsTheWordsInPlaceUntilAnEditOfAnotherKind)
{
    EditRig rig (threeLines());
    rig.setTimed (true);
    const int64_t before = rig->timedLayout.starts[0];

    rig->trimLine (1, false, 1500, false);
    rig->trimLine (1, false, 1500, true);

    // The words at 1500 stay where they were: 400 ms after the old line start.
    EXPECT_EQ (rig->timedLayout.starts[0], before + 400);
    EXPECT_NE (rig.clip (1).holdShift, 0);

    // A fade edit counts as a step of its own but keeps the hold shift.
    rig->setFade (1, false, 100, true);
    EXPECT_EQ (rig.undoLabel(), "Fade in");
    EXPECT_NE (rig.clip (1).holdShift, 0);

    rig.select ({ 1 });
    // A join is an edit of another kind, so it clears the hold shift.
    rig->joinClips();
    EXPECT_EQ (rig.undoLabel(), "Join clips");
    EXPECT_EQ (rig.clip (1).holdShift, 0);
    // The history entry stored for the join holds the cleared shift as well, so undo and redo keep
    // it cleared.
    const vl::EditState stored = rig->history.entries.back().state;
    EXPECT_EQ (stored.clips[0].holdShift, 0);
}

TEST (LineEditing, MovingALineStopsByItsNeighboursUnlessRippling)
{
    struct Case
    {
        const char* name;
        int64_t to;
        bool ripple, withFollowing;
        int64_t expectedLockedAt;
    };
    // Hand-placed lines on track 0 at 1000 (1000 long), 5000 and 9000; line 2 moves.
    const Case cases[] = {
        { "left of the previous line: 10 ms after its left edge", 500, false, false, 1010 },
        { "past the next line: 10 ms before it", 9500, false, false, 8990 },
        { "past the next line, carrying it", 9500, false, true, 9500 },
        { "rippling: anywhere from 0", -300, true, false, 0 },
        { "rippling: left of the previous line", 500, true, false, 500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditRig rig ({ lockedAt (makeLine (0, 0, 1000, 1), 1000), lockedAt (makeLine (0, 2000, 3000, 2), 5000),
                       lockedAt (makeLine (0, 4000, 5000, 3), 9000) });
        rig.setTimed (true);
        // The ripple flag is set per case and decides whether the neighbour limits apply.
        rig->timeline.rippleEdit = c.ripple;

        rig->moveLine (2, c.to, true, c.withFollowing);
        EXPECT_EQ (rig.clip (2).lockedAt, c.expectedLockedAt);
    }
}

TEST (LineEditing, TrimmingStopsAtTheNeighbourOnTheTimelineUnlessRippling)
{
    // Line 1 is placed at 1000..2000 and line 2's audio (2500..4000 of the recording) right after it,
    // at 2000..3500: widening line 2's start would run into line 1.
    vl::Clip second = makeClip (0, 2500, 3000, 4000, 4000, 2);
    // Locked at 2500 but left attached, because detached is cleared next.
    second = lockedAt (second, 2500);
    second.detached = false;
    for (const bool ripple : { false, true })
    {
        SCOPED_TRACE (ripple ? "rippling" : "not rippling");
        EditRig rig ({ lockedAt (makeLine (0, 0, 1000, 1), 1000), second });
        rig.setTimed (true);
        rig->timeline.rippleEdit = ripple;

        rig->trimLine (2, false, 1500, true);
        // Without ripple, widening the start toward 1500 is refused and the audio stays at 2500.
        // With ripple it reaches 1500. Either way the spoken start stays at 3000.
        EXPECT_EQ (rig.clip (2).audioStart, ripple ? 1500 : 2500);
        EXPECT_EQ (rig.clip (2).start, 3000);
    }
}

TEST (LineEditing, MovingWithTheFollowingLinesCarriesThemAndPutsThemBackWithout)
{
    vl::Clip free = makeLine (0, 9000, 9500, 4);
    // Clip 4 is pinned and attached, at 12000, so the carry below leaves it where it is.
    free.pinned = true;  // anchored lines stay
    free = lockedAt (free, 12000);
    free.detached = false;
    EditRig rig ({ lockedAt (makeLine (0, 0, 1000, 1), 1000), lockedAt (makeLine (0, 2000, 3000, 2), 5000),
                   lockedAt (makeLine (0, 4000, 5000, 3), 9000), free });
    rig.setTimed (true);

    rig->moveLine (2, 5500, false, true);
    EXPECT_EQ (rig.clip (3).lockedAt, 9500);
    EXPECT_EQ (rig.clip (4).lockedAt, 12000);
    EXPECT_EQ (rig.clip (1).lockedAt, 1000);

    rig->moveLine (2, 5600, true, false);
    EXPECT_EQ (rig.clip (2).lockedAt, 5600);
    EXPECT_EQ (rig.clip (3).lockedAt, 9000);
    EXPECT_EQ (rig.undoLabel(), "Move line");
}

// Joining took the nearest later clip as the partner even when it was a cut stretch, and the
// joined clip then played the audio that had been cut out.
TEST (LineEditing, RegressionJoinNeverReachesAcrossACut)
{
    EditRig rig ({ makeLine (0, 1000, 3000, 1), makeLine (0, 4000, 6000, 2) });
    ASSERT_GT (rig->cutOutOfClip (2, 4000, 4500, false), 0);  // the head of line 2 is cut out
    // The cut is stored as a step of its own before the join is tried.
    rig->pushUndo ("Cut 0.50 s");
    rig.select ({ 1 });

    vl::test::expectRefusal (rig, [] (MainComponent& m) { m.joinClips(); },
                             "A cut lies between these clips: joining them would bring the cut audio back.");
    EXPECT_EQ (rig.clip (1).audioEnd, 3000);
}

// A clip naming a track the session doesn't have (a damaged file) was looked up in the track list
// unchecked by the trim and the bleed commands.
TEST (LineEditing, RegressionCommandsCheckTheClipsTrack)
{
    // Clip 2 names track 7, a track the session does not have.
    EditRig rig ({ makeLine (0, 1000, 3000, 1), makeLine (7, 1000, 3000, 2) });
    rig->session.tracks[0].bleedRegions = { { 1200, 1300 } };
    const auto before = rig->session.edit;

    rig->trimLine (2, true, 2000, true);
    rig->cutOutBleed (2);

    // Both commands leave the edit unchanged and add no history step.
    EXPECT_TRUE (rig->session.edit == before);
    EXPECT_EQ (rig.steps(), 1u);
}

TEST (LineEdits, BleedRegionsAreFoundBySearch)
{
    const std::vector<vl::SampleRange> regions { { 0, 10 }, { 20, 30 }, { 40, 50 }, { 60, 70 } };
    struct Case
    {
        int64_t from, to;
        size_t first, last;
    };
    const Case cases[] = {
        { 10, 20, 1, 1 },  // between two: none
        { 9, 21, 0, 2 },   // touches both by a sample
        { 25, 65, 1, 4 },
        { 70, 90, 4, 4 },
        { -5, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // The pair is a half-open range of region indexes. A region counts only if it shares a
        // sample with from..to. For example, 70..90 only touches 60..70 at its end and gives the
        // empty range 4..4.
        const auto [first, last] = vl::overlappingRegions (regions, c.from, c.to);
        EXPECT_EQ (first, c.first) << c.from << ".." << c.to;
        EXPECT_EQ (last, c.last) << c.from << ".." << c.to;
    }
}

TEST (LineEdits, CuttingManyStretchesAtOnceMatchesCuttingThemOneByOne)
{
    vl::Clip locked = makeLine (1, 0, 4000, 3);
    locked.locked = locked.detached = true;
    locked.lockedAt = 7000;
    const std::vector<vl::Clip> clips { makeClip (0, 1000, 1100, 2900, 3000, 1), makeLine (0, 4000, 6000, 2), locked,
                                        makeLine (1, 5000, 6000, 4) };
    // Five of these stretches are cut: the three on clip 3, the one running past clip 2's end, and
    // 1500..2000 on clip 1. The 1 ms stretch and the one for clip 42 are refused.
    const std::vector<vl::ClipStretch> stretches {
        { 3, 3000, 3500 }, { 3, 1000, 1200 }, { 3, 0, 100 },  // the latest first, one at the clip's start
        { 1, 2500, 2501 },                                    // too short
        { 42, 0, 1000 },                                      // no such clip
        { 2, 5000, 7000 },                                    // past the clip's end
        { 1, 1500, 2000 },
    };

    vl::EditState oneByOne, atOnce;
    oneByOne.clips = atOnce.clips = clips;
    // Ids 1..4 are in use, so both runs hand out new ids from 5.
    oneByOne.nextId = atOnce.nextId = 5;
    int cutOneByOne = 0;
    for (const auto& s : stretches)
        if (vl::cutStretchOut (oneByOne.clips, s.id, s.from, s.to, true, oneByOne.nextId, 2) >= 0)
            ++cutOneByOne;

    EXPECT_EQ (vl::cutStretchesOut (atOnce.clips, stretches, true, atOnce.nextId, 2), cutOneByOne);
    EXPECT_EQ (cutOneByOne, 5);
    // Besides equal states, both runs must give the new pieces the same ids in the same order.
    EXPECT_TRUE (atOnce == oneByOne);
    EXPECT_EQ (atOnce.nextId, oneByOne.nextId);
    std::vector<int> ids, expectedIds;
    for (size_t i = 0; i < atOnce.clips.size(); ++i)
    {
        ids.push_back (atOnce.clips[i].id);
        expectedIds.push_back (oneByOne.clips[i].id);
    }
    EXPECT_EQ (ids, expectedIds);
}
