/*
 * Tests copying, cutting, deleting, pasting and duplicating clips in MainComponent, on rigs whose
 * lines are placed by hand in the Timed view. Copy fills clipboard with pieces and clipboardLength
 * without adding an undo step. Paste and duplicate place those pieces by their offsets, moving a
 * piece to the nearest free gap of its own track when its spot is taken; nearestFreeSpot does that
 * search and is tested directly. Each command case checks its undo label and result, then that
 * undo and redo return to the snapshot taken before it. Refusal cases check that the status says
 * why and nothing changes.
 */
#include "main/LineEdits.h"
#include "tests/main/EditRig.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

#include <algorithm>

// Copy, cut, delete, paste and duplicate at 1000 Hz (a sample is a millisecond). In the Timed view
// the lines are placed by hand: line 1 on track 0 at 2000..4000, line 2 on track 0 at 8000..9000,
// line 3 on track 1 at 3000..5000.

namespace
{
using vl::test::EditRig;
using vl::test::makeClip;
using vl::test::makeLine;

// Locked and detached with lockedAt gives a line its hand-placed Timed-view position, independent
// of its place in the recording.
vl::Clip placed (vl::Clip c, int64_t lockedAt)
{
    c.locked = c.detached = true;
    c.lockedAt = lockedAt;
    return c;
}

std::vector<vl::Clip> handPlaced()
{
    return { placed (makeLine (0, 1000, 3000, 1), 2000), placed (makeLine (0, 5000, 6000, 2), 8000),
             placed (makeLine (1, 2000, 4000, 3), 3000) };
}

/** The clips the last command added, in clip order. */
std::vector<vl::Clip> added (EditRig& rig, size_t before)
{
    // Relies on the command appending its new clips after the existing ones.
    return { rig.clips().begin() + (std::ptrdiff_t) before, rig.clips().end() };
}

std::vector<int64_t> leftEdges (EditRig& rig, const std::vector<vl::Clip>& clips)
{
    std::vector<int64_t> edges;
    for (const auto& c : clips)
    {
        // The clip's index in the rig's clips is also its index in timedLayout.starts. The head
        // length is subtracted from that start to get the left edge of the clip's audio.
        const auto* found = vl::findClip (rig.clips(), c.id);
        const int index = (int) (found - rig.clips().data());
        edges.push_back (rig->timedLayout.starts[(size_t) index] - c.headLength());
    }
    return edges;
}

} // namespace

TEST (Clipboard, CopyTakesSelectedClipsOrTheStretchAndSaysWhat)
{
    struct Case
    {
        const char* name;
        std::function<void (EditRig&)> setUp;
        juce::String text;
        int64_t length;
        // Offset is measured from the earliest piece's start. In the first case clip 2 sits at
        // 5000 - 1000 = 4000 and clip 3 at 9000, and the length runs from 1000 to 13500, which is
        // 12500.
        std::vector<MainComponent::CopiedClip> pieces;  // track, audio, line, fades, offset
    };
    const juce::String pastes = " Ctrl+V pastes at the playhead (in the Timed view).";
    const Case cases[] = {
        { "three selected clips over 12.5 s", [] (EditRig& r) { r.select ({ 1, 2, 3 }); },
          "Copied 3 clips (12.50 s)." + pastes, 12500,
          { { 0, 1000, 3000, 1100, 2900, 100, 0, 0 }, { 0, 5000, 8000, 5000, 8000, 0, 0, 4000 },
            { 1, 10000, 13500, 10000, 13500, 0, 0, 9000 } } },
        { "one clip", [] (EditRig& r) { r.select ({ 2 }); }, "Copied 1 clip (3.00 s)." + pastes, 3000,
          { { 0, 5000, 8000, 5000, 8000, 0, 0, 0 } } },
        { "a stretch crossing two clips' edges copies only what lies inside",
          [] (EditRig& r) { r.selectTime (2000, 5500, 0, 0); }, "Copied 2 clips (3.50 s)." + pastes, 3500,
          { { 0, 2000, 3000, 2000, 2900, 0, 0, 0 }, { 0, 5000, 5500, 5000, 5500, 0, 0, 3000 } } },
        { "a piece with none of the spoken line counts as all line",
          [] (EditRig& r) { r.selectTime (2950, 4000, 0, 1); }, "Copied 1 clip (1.05 s)." + pastes, 1050,
          { { 0, 2950, 3000, 2950, 3000, 0, 0, 0 } } },
        { "nothing selected", {}, "Nothing to copy: drag over a stretch, or click a clip.", 0, {} },
        { "only a left-out clip selected", [] (EditRig& r)
          {
              r.clip (1).struck = true;
              r.select ({ 1 });
          },
          "Nothing to copy: drag over a stretch, or click a clip.", 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vl::Clip first = makeClip (0, 1000, 1100, 2900, 3000, 1);
        first.fadeIn = 100;
        EditRig rig ({ first, makeLine (0, 5000, 8000, 2), makeLine (1, 10000, 13500, 3) });
        if (c.setUp)
            c.setUp (rig);

        rig->copySelection();

        EXPECT_EQ (rig.status(), c.text);
        EXPECT_EQ (rig->clipboardLength, c.length);
        ASSERT_EQ (rig->clipboard.size(), c.pieces.size());
        for (size_t k = 0; k < c.pieces.size(); ++k)
        {
            const auto& got = rig->clipboard[k];
            const auto& want = c.pieces[k];
            EXPECT_EQ (std::tie (got.track, got.audioStart, got.audioEnd, got.start, got.end, got.fadeIn, got.fadeOut,
                                 got.offset),
                       std::tie (want.track, want.audioStart, want.audioEnd, want.start, want.end, want.fadeIn,
                                 want.fadeOut, want.offset))
                << "piece " << k;
        }
        // Copying only fills the clipboard; the step count stays at the rig's starting one.
        EXPECT_EQ (rig.steps(), 1u);
    }
}

TEST (Clipboard, CommandsLabelTheirStepAndUndoAndRedoToTheSameState)
{
    struct Case
    {
        const char* name;
        std::function<void (EditRig&)> setUp;
        std::function<void (MainComponent&)> command;
        juce::String label;
        std::function<void (EditRig&, size_t clipsBefore)> check;
    };
    const Case cases[] = {
        { "Delete leaves two selected clips as left-out cut lines", [] (EditRig& r) { r.select ({ 1, 3 }); },
          [] (MainComponent& m) { m.cutSelection (false); }, "Delete",
          [] (EditRig& r, size_t)
          {
              for (int id : { 1, 3 })
                  EXPECT_TRUE (r.clip (id).cut && r.clip (id).struck && ! r.clip (id).locked);
              EXPECT_TRUE (r->timeline.selectedClipIds.empty());
              EXPECT_TRUE (r->clipboard.empty());
          } },
        { "Ctrl+X on a selected clip copies it too", [] (EditRig& r) { r.select ({ 2 }); },
          [] (MainComponent& m) { m.cutSelection (true); }, "Cut",
          [] (EditRig& r, size_t)
          {
              EXPECT_TRUE (r.clip (2).cut);
              EXPECT_EQ (r->clipboard.size(), 1u);
          } },
        { "Delete over 1.5 s of two lanes cuts the stretch out of both and empties the selections",
          [] (EditRig& r)
          {
              r.selectTime (3500, 5000, 0, 1);
              r.select ({ 1 });
          },
          [] (MainComponent& m) { m.cutSelection (false); }, "Delete 1.50 s",
          [] (EditRig& r, size_t)
          {
              EXPECT_EQ (r.clip (1).audioEnd, 2500);
              EXPECT_EQ (r.clip (3).audioEnd, 2500);
              EXPECT_EQ (
                  (int) std::count_if (r.clips().begin(), r.clips().end(), [] (const vl::Clip& c) { return c.cut; }),
                  2);
              EXPECT_TRUE (r->timeline.selectedClipIds.empty());
              EXPECT_EQ (r->timeline.selectionEnd, 0);
              EXPECT_EQ (r->timeline.selectionLastLane, -1);
          } },
        { "Ctrl+X over a stretch", [] (EditRig& r) { r.selectTime (2500, 3000, 0, 0); },
          [] (MainComponent& m) { m.cutSelection (true); }, "Cut 0.50 s",
          [] (EditRig& r, size_t)
          {
              ASSERT_EQ (r->clipboard.size(), 1u);
              EXPECT_EQ (r->clipboard[0].audioStart, 1500);
              EXPECT_EQ (r.clip (1).audioEnd, 1500);
          } },
        { "Ctrl+V puts a piece at the playhead when its spot is free", [] (EditRig& r)
          {
              r.select ({ 2 });
              r->copySelection();
              r.setPlayhead (20000);
          },
          [] (MainComponent& m) { m.pasteClips (m.sessionSource.getNextReadPosition(), false); }, "Paste clip",
          [] (EditRig& r, size_t before)
          {
              const auto pasted = added (r, before);
              ASSERT_EQ (pasted.size(), 1u);
              const auto& c = pasted[0];
              EXPECT_TRUE (c.pasted && c.locked && c.detached && ! c.pinned);
              // The pasted piece keeps clip 2's audio 5000..6000 but is placed with its left edge
              // at the playhead.
              EXPECT_EQ (std::tie (c.track, c.audioStart, c.audioEnd),
                         std::make_tuple (0, (int64_t) 5000, (int64_t) 6000));
              EXPECT_EQ (leftEdges (r, pasted), std::vector<int64_t> { 20000 });
              EXPECT_EQ (r->timeline.selectedClipIds, std::set<int> { c.id });
          } },
        { "pieces whose spot is taken go to the nearest gap of their own track", [] (EditRig& r)
          {
              r.select ({ 1, 3 });
              r->copySelection();
          },
          [] (MainComponent& m) { m.pasteClips (2500, false); }, "Paste 2 clips",
          [] (EditRig& r, size_t before)
          { EXPECT_EQ (leftEdges (r, added (r, before)), (std::vector<int64_t> { 4000, 5000 })); } },
        { "Duplicate puts the copy after the clip and makes room after it", [] (EditRig& r) { r.select ({ 1 }); },
          [] (MainComponent& m) { m.duplicateClips(); }, "Duplicate clip",
          [] (EditRig& r, size_t before)
          {
              const auto copies = added (r, before);
              ASSERT_EQ (copies.size(), 1u);
              EXPECT_FALSE (copies[0].detached);
              EXPECT_EQ (leftEdges (r, copies), std::vector<int64_t> { 4000 });
              // Clip 2 on the same track moves later by the copy's 2000 length. Clip 3, on track
              // 1, stays at 3000.
              EXPECT_EQ (r.clip (2).lockedAt, 8000 + 2000);
              EXPECT_EQ (r.clip (3).lockedAt, 3000);
              EXPECT_EQ (r->timeline.selectedClipIds, std::set<int> { copies[0].id });
          } },
        { "Duplicate of a stretch moves the selection onto the copy",
          [] (EditRig& r) { r.selectTime (2500, 4500, 0, 1); },
          [] (MainComponent& m) { m.duplicateClips(); }, "Duplicate 2 clips",
          [] (EditRig& r, size_t before)
          {
              // The stretch 2500..4500 is 2000 long, so the copies start at its end. The track 1
              // piece begins 500 in, at 3000, so it goes to 5000, and clip 2 moves 2000 to 10000.
              EXPECT_EQ (leftEdges (r, added (r, before)), (std::vector<int64_t> { 4500, 5000 }));
              EXPECT_EQ (r->timeline.selectionStart, 4500);
              EXPECT_EQ (r->timeline.selectionEnd, 6500);
              EXPECT_EQ (r.clip (2).lockedAt, 10000);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditRig rig (handPlaced());
        rig.setTimed (true);
        // Called without a check because every case in this table has a setUp.
        c.setUp (rig);
        rig.settle();
        const auto before = rig->session.edit;
        // Kept so that added() can pick out the clips the command appends.
        const size_t clipsBefore = rig.clips().size();

        c.command (*rig);

        EXPECT_EQ (rig.undoLabel(), c.label);
        c.check (rig, clipsBefore);
        rig.expectUndoRedo (before, c.label);
    }
}

TEST (Clipboard, RefusalsSayWhyAndChangeNothing)
{
    struct Case
    {
        const char* name;
        bool timed;
        std::function<void (EditRig&)> setUp;
        std::function<void (MainComponent&)> command;
        juce::String text;
    };
    const auto copyLine = [] (EditRig& r)
    {
        r.select ({ 1 });
        r->copySelection();
    };
    const Case cases[] = {
        { "cut with nothing selected", true, {}, [] (MainComponent& m) { m.cutSelection (true); },
          "Drag over a stretch of the timeline to select it, or click a clip, then cut." },
        { "delete over a stretch without audio", true, [] (EditRig& r) { r.selectTime (5000, 7000, 0, 0); },
          [] (MainComponent& m) { m.cutSelection (false); }, "No audio in the selected stretch to cut." },
        { "delete over a stretch of 1 ms", true, [] (EditRig& r) { r.selectTime (3999, 4000, 0, 0); },
          [] (MainComponent& m) { m.cutSelection (false); }, "No audio in the selected stretch to cut." },
        { "paste with nothing copied", true, {}, [] (MainComponent& m) { m.pasteClips (0, false); },
          "Nothing copied yet: select a stretch or a clip and press Ctrl+C." },
        { "paste in the Original view", false, copyLine, [] (MainComponent& m) { m.pasteClips (0, false); },
          "Paste in the Timed view (Tab): there every clip can go anywhere." },
        { "duplicate in the Original view", false, [] (EditRig& r) { r.select ({ 1 }); },
          [] (MainComponent& m) { m.duplicateClips(); }, "Duplicate in the Timed view (Tab)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditRig rig (handPlaced());
        rig.setTimed (c.timed);
        if (c.setUp)
            c.setUp (rig);
        vl::test::expectRefusal (rig, c.command, c.text);
    }
}

TEST (Clipboard, FreeSpotIsTheNearestGapLongEnough)
{
    struct Case
    {
        const char* name;
        std::vector<vl::SampleRange> taken;
        int64_t wanted, length, expected;
    };
    const Case cases[] = {
        { "free where wanted", { { 0, 100 } }, 200, 50, 200 },
        { "never before the timeline's start", {}, -50, 10, 0 },
        { "the gap after is nearer", { { 0, 100 }, { 300, 400 } }, 90, 100, 100 },
        { "the gap before is nearer", { { 0, 100 }, { 300, 400 } }, 250, 100, 200 },
        { "a gap too short is passed over", { { 0, 100 }, { 150, 400 } }, 120, 100, 400 },
        { "a tie goes to the earlier gap", { { 100, 200 } }, 100, 100, 0 },
        { "a span inside another doesn't open a gap", { { 0, 500 }, { 100, 200 } }, 300, 100, 500 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vl::nearestFreeSpot (c.taken, c.wanted, c.length), c.expected) << c.name;
}

// Each pasted piece re-timed the session and built a new render plan; the plan is built once, at
// the end, and the pieces still avoid each other's spots.
TEST (Clipboard, RegressionPasteBuildsThePlanOnce)
{
    EditRig rig (handPlaced());
    rig.setTimed (true);
    rig.selectTime (0, 10000, 0, 1);
    rig->copySelection();
    ASSERT_EQ (rig->clipboard.size(), 3u);

    // Two copies of the same pieces wanted at one place: the second set has to move.
    rig->clipboard.insert (rig->clipboard.end(), rig->clipboard.begin(), rig->clipboard.end());
    const int plans = rig->planVersion;
    const size_t before = rig.clips().size();

    rig->pasteClips (20000, false);

    // Six pieces are pasted but the plan is built only once.
    EXPECT_EQ (rig->planVersion, plans + 1);
    // The first three land at 20000 plus offsets 2000, 8000 and 3000. The second copies then tie
    // between the gaps before and after and take the earlier one: 20000 rather than 24000, 27000
    // rather than 29000 on track 0, and 21000 rather than 25000 on track 1.
    EXPECT_EQ (leftEdges (rig, added (rig, before)),
               (std::vector<int64_t> { 22000, 28000, 23000, 20000, 27000, 21000 }));
}

// After another session was opened the clipboard could name a track that session doesn't have, and
// a paste made a clip on it.
TEST (Clipboard, RegressionPasteSkipsPiecesOfTracksThatAreGone)
{
    EditRig rig (handPlaced());
    rig.setTimed (true);
    rig->clipboard = { { 0, 1000, 2000, 1000, 2000, 0, 0, 0 }, { 5, 1000, 2000, 1000, 2000, 0, 0, 500 },
                       { 1, 59000, 61000, 59000, 61000, 0, 0, 0 } };  // beyond the 60 s recording
    rig->clipboardLength = 2500;

    rig->pasteClips (20000, false);
    // Only the track 0 piece is pasted: track 5 is not in the session, and the track 1 piece lies
    // beyond the recording.
    EXPECT_EQ (rig.undoLabel(), "Paste clip");
    for (const auto& c : rig.clips())
        EXPECT_LT (c.track, 2);

    // A clipboard holding only pieces of missing tracks is refused as if empty, and is cleared.
    rig->clipboard = { { 9, 1000, 2000, 1000, 2000, 0, 0, 0 } };
    vl::test::expectRefusal (rig, [] (MainComponent& m) { m.pasteClips (0, false); },
                             "Nothing copied yet: select a stretch or a clip and press Ctrl+C.");
    EXPECT_TRUE (rig->clipboard.empty());
}
