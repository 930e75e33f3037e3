/*
 * Tests the clip gain and pitch commands, the clip menu's rows and the actions chosen from it,
 * each on an EditRig built from a few clips. Each table case sets up clips, runs a command on the
 * MainComponent, then checks the undo label, the status line, the number of undo steps and the
 * clip values. It ends by checking that undo and redo return to the same edit state. The fader's
 * live calls (last argument false) keep per-clip gains in clipGainAtDragStart until a final call
 * commits them. So several tests check that this map is empty after each way a drag can end.
 */
#include "main/ClipMenu.h"
#include "main/LineEdits.h"
#include "tests/main/EditRig.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

// Clip gain and pitch, the step command of the key script and the clip menu, on two lines of
// track 0 (ids 1 and 2) and one of track 1 (id 3) at 1000 Hz.

namespace
{
using vl::test::EditRig;
using vl::test::makeLine;

std::vector<vl::Clip> lines (float gain1 = 0.0f, float gain2 = 0.0f)
{
    std::vector<vl::Clip> clips{ makeLine (0, 1000, 3000, 1), makeLine (0, 4000, 6000, 2),
                                 makeLine (1, 3500, 5000, 3) };
    clips[0].gainDb = gain1;
    clips[1].gainDb = gain2;
    return clips;
}

/** The menu's rows as text: "1 Mark as bad take [T]", " (off)" when disabled, "--" for a separator. */
std::vector<juce::String> rows (const std::vector<vl::ClipMenuEntry>& entries)
{
    std::vector<juce::String> out;
    for (const auto& e : entries)
    {
        // An entry with id 0 is a separator, so its text and flags are not shown.
        if (e.id == 0)
        {
            out.push_back ("--");
            continue;
        }
        // Parts are appended in a fixed order: id, text, shortcut, then the disabled mark. That is
        // why a disabled row reads "... [G] (off)".
        auto row = juce::String (e.id) + " " + e.text;
        if (e.shortcut.isNotEmpty())
            row << " [" << e.shortcut << "]";
        if (! e.enabled)
            row << " (off)";
        out.push_back (row);
    }
    return out;
}

} // namespace

TEST (ClipGain, CommandsLabelTheirStepSayWhatAndUndoAndRedoToTheSameState)
{
    struct Case
    {
        const char* name;
        std::vector<vl::Clip> clips;
        std::function<void (MainComponent&)> command;
        juce::String label, status;
        std::map<int, float> gains;
        std::map<int, int> pitches;
    };
    // In multi-clip cases the first id in the list is the clip whose new gain is given. The others
    // move by the same difference, and each is then clamped to -70..+24 dB on its own. For
    // example, {2, 1} set to -80 moves clip 2 from -60 by -20, so clip 1 goes from 20 to 0 and
    // clip 2 stops at -70.
    const Case cases[] = {
        { "the fader moves several clips together", lines (-6.0f, 0.0f),
          [] (MainComponent& m)
          {
              // The live call does not set the reference. The commit measures from the gains kept
              // at drag start: clip 1 goes from -6 to +1, a move of +7, so clip 2 goes from 0 to
              // +7.
              m.setClipVolume ({ 1, 2 }, -2.0f, false);
              m.setClipVolume ({ 1, 2 }, 1.0f, true);
          },
          "Clip volume +1.0 dB", "2 clips: gain +1.0 dB (the first; the others moved by as much).",
          { { 1, 1.0f }, { 2, 7.0f } }, {} },
        { "a double-click sends one clip back to 0 dB", lines (-3.0f),
          [] (MainComponent& m) { m.setClipVolume ({ 1 }, 0.0f, true); }, "Clip volume back to 0 dB",
          "1 clip: gain +0.0 dB.", { { 1, 0.0f } }, {} },
        { "gains stop at +24 dB", lines (20.0f, -60.0f),
          [] (MainComponent& m) { m.setClipVolume ({ 1, 2 }, 30.0f, true); }, "Clip volume +30.0 dB",
          "2 clips: gain +30.0 dB (the first; the others moved by as much).", { { 1, 24.0f }, { 2, -50.0f } }, {} },
        { "gains stop at -70 dB", lines (20.0f, -60.0f),
          [] (MainComponent& m) { m.setClipVolume ({ 2, 1 }, -80.0f, true); }, "Clip volume -80.0 dB",
          "2 clips: gain -80.0 dB (the first; the others moved by as much).", { { 1, 0.0f }, { 2, -70.0f } }, {} },
        { "gains keep one decimal", lines (),
          [] (MainComponent& m) { m.setClipVolume ({ 1 }, 2.345f, true); }, "Clip volume +2.3 dB",
          "1 clip: gain +2.3 dB.", { { 1, 2.3f } }, {} },
        // Values a tenth rounds differently from cutting off: the nearest tenth up and towards 0.
        { "a gain rounds to the nearest tenth, the others' too", lines (0.0f, -1.0f),
          [] (MainComponent& m) { m.setClipVolume ({ 1, 2 }, 2.36f, true); }, "Clip volume +2.4 dB",
          "2 clips: gain +2.4 dB (the first; the others moved by as much).", { { 1, 2.4f }, { 2, 1.4f } }, {} },
        { "a cut gain rounds towards 0 when that is nearer", lines(),
          [] (MainComponent& m) { m.setClipVolume ({ 1 }, -1.24f, true); }, "Clip volume -1.2 dB",
          "1 clip: gain -1.2 dB.", { { 1, -1.2f } }, {} },
        { "the script's step rounds the sum to the nearest tenth", lines (1.06f),
          [] (MainComponent& m) { m.stepClipVolume ({ 1 }, 3.0f); }, "Clip volume +3 dB",
          "1 clip turned up by 3.0 dB.", { { 1, 4.1f } }, {} },
        { "pitch in semitones and the cents left over", lines(),
          [] (MainComponent& m) { m.setClipPitch ({ 1 }, -150); }, "Clip pitch -2 st +50 cents",
          "1 clip: pitch -2 st +50 cents (the length stays the same).", {}, { { 1, -150 } } },
        { "pitch back to 0 counts only the clips it changed",
          [] { auto c = lines(); c[0].pitch = 200; return c; }(),
          [] (MainComponent& m) { m.setClipPitch ({ 1, 2 }, 0); }, "Clip pitch back to 0",
          "1 clip: pitch as recorded (the length stays the same).", {}, { { 1, 0 }, { 2, 0 } } },
        { "the script's step turns clips up", lines (-1.0f, 23.0f),
          [] (MainComponent& m) { m.stepClipVolume ({ 1, 2, 77 }, 3.0f); }, "Clip volume +3 dB",
          "2 clips turned up by 3.0 dB.", { { 1, 2.0f }, { 2, 24.0f } }, {} },
        { "the script's step turns a clip down", lines(),
          [] (MainComponent& m) { m.stepClipVolume ({ 3 }, -6.0f); }, "Clip volume -6 dB",
          "1 clip turned down by 6.0 dB.", { { 3, -6.0f } }, {} },
    };

    // Each case gets a fresh rig, so no drag state or undo history carries over between cases.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditRig rig (c.clips);
        // The edit is snapshotted before the command so that expectUndoRedo can compare undo
        // against it.
        const auto before = rig->session.edit;

        c.command (*rig);

        EXPECT_EQ (rig.undoLabel(), c.label);
        EXPECT_EQ (rig.status(), c.status);
        // A rig holds one step before any command (see LiveFaderValuesReTimeWithoutAStep). So 2
        // means the command, including a drag's live calls plus its commit, added exactly one
        // step.
        EXPECT_EQ (rig.steps(), 2u);
        EXPECT_TRUE (rig->clipGainAtDragStart.empty());
        for (const auto& [id, gain] : c.gains)
            EXPECT_FLOAT_EQ (rig.clip (id).gainDb, gain) << "clip " << id;
        for (const auto& [id, cents] : c.pitches)
            EXPECT_EQ (rig.clip (id).pitch, cents) << "clip " << id;
        rig.expectUndoRedo (before, c.label);
    }
}

TEST (ClipGain, NothingChangedPushesNothingAndSaysNothingOfItsOwn)
{
    const std::pair<const char*, std::function<void (MainComponent&)>> cases[] = {
        { "a clip already at 0 dB sent to 0 dB", [] (MainComponent& m) { m.setClipVolume ({ 1 }, 0.0f, true); } },
        { "a drag that ends where it began",
          [] (MainComponent& m)
          {
              m.setClipVolume ({ 1 }, 5.0f, false);
              m.setClipVolume ({ 1 }, 0.0f, true);
          } },
        { "the pitch a clip already has", [] (MainComponent& m) { m.setClipPitch ({ 1 }, 0); } },
        { "clips that are gone", [] (MainComponent& m)
          {
              m.setClipPitch ({ 42 }, 300);
              m.stepClipVolume ({ 42 }, 3.0f);
              m.setClipVolume ({ 42 }, 3.0f, true);
          } },
    };
    // Covers commands that change nothing: ids that match no clip, a value the clip already has,
    // and a drag that returns to its start.
    for (const auto& [name, command] : cases)
    {
        SCOPED_TRACE (name);
        EditRig rig (lines());
        // The info line is filled first, so its current text can be passed as the expected status;
        // a refused command must leave it as it was.
        rig->updateInfoLine();
        vl::test::expectRefusal (rig, command, rig.status());  // the summary stays
    }
}

TEST (ClipGain, LiveFaderValuesReTimeWithoutAStep)
{
    EditRig rig (lines());
    // planVersion is counted from this baseline, so the check below sees exactly how many plans
    // the live calls built.
    const int plans = rig->planVersion;

    rig->setClipVolume ({ 1 }, -1.0f, false);
    rig->setClipVolume ({ 1 }, -2.0f, false);
    EXPECT_FLOAT_EQ (rig.clip (1).gainDb, -2.0f);
    // Each live call builds a new plan, so playback follows the fader, but neither call adds an
    // undo step.
    EXPECT_EQ (rig->planVersion, plans + 2);
    EXPECT_EQ (rig.steps(), 1u);

    // The committing call adds the single step and labels it with the final value, not with the
    // live ones.
    rig->setClipVolume ({ 1 }, -4.0f, true);
    EXPECT_EQ (rig.steps(), 2u);
    EXPECT_EQ (rig.undoLabel(), "Clip volume -4.0 dB");
}

TEST (ClipGain, PitchTexts)
{
    // Whole semitones are rounded to the nearest, with halves going away from zero, and the cents
    // left over keep their sign. So -150 gives -2 st +50, 250 gives +3 st -50, and 49 gives +0 st
    // +49 rather than cents alone.
    const std::pair<int, const char*> cases[] = {
        { 0, "as recorded" },     { 100, "+1 st" },          { -150, "-2 st +50 cents" },
        { 250, "+3 st -50 cents" }, { 49, "+0 st +49 cents" }, { -1200, "-12 st" },
    };
    for (const auto& [cents, text] : cases)
        EXPECT_EQ (vl::clipPitchText (cents), text) << cents;
}

// A strip drag cut short by the menu closing never sent its final call; the gains kept from its
// start then made the next gain change move the old clips as well.
TEST (ClipGain, RegressionADragCutShortLeavesNoGainsBehind)
{
    {
        // Result 0 is the menu being dismissed while a live drag on clip 1 is still open.
        SCOPED_TRACE ("the menu closes mid-drag");
        EditRig rig (lines());
        rig->clipMenuClipIds = { 1 };
        rig->setClipVolume ({ 1 }, -6.0f, false);

        rig->onClipMenuResult (0, 1);
        EXPECT_TRUE (rig->clipGainAtDragStart.empty());
        EXPECT_EQ (rig.undoLabel(), "Clip volume -6.0 dB");  // the value heard stays, as one step

        // If the drag-start gains were left behind, this commit on clip 2 would also shift clip 1
        // away from -6.
        rig->setClipVolume ({ 2 }, 3.0f, true);
        EXPECT_FLOAT_EQ (rig.clip (1).gainDb, -6.0f);
        EXPECT_FLOAT_EQ (rig.clip (2).gainDb, 3.0f);
    }
    {
        SCOPED_TRACE ("the next menu opens");
        EditRig rig (lines());
        rig->setClipVolume ({ 1 }, -6.0f, false);

        // Opening a menu on another clip must drop the unfinished drag's kept gains, as the menu
        // closing does above.
        rig->showClipMenu (2);
        EXPECT_TRUE (rig->clipGainAtDragStart.empty());

        rig->setClipVolume ({ 2 }, 3.0f, true);
        EXPECT_FLOAT_EQ (rig.clip (1).gainDb, -6.0f);
        EXPECT_FLOAT_EQ (rig.clip (2).gainDb, 3.0f);
    }
}

TEST (ClipMenu, RowsFollowTheClipTheViewAndTheSession)
{
    struct Case
    {
        const char* name;
        // pose changes the session and the clip before the rows are built; an empty pose leaves a
        // plain line.
        std::function<void (vl::Session&, vl::Clip&)> pose;
        bool timed, withAudio;
        std::vector<juce::String> expected;
    };
    const Case cases[] = {
        { "a plain line in the Timed view", {}, true, true,
          { "1 Mark as bad take [T]", "7 Mark as Speaker Bleed [B]", "--", "2 Split at playhead [Ctrl+E]",
            "3 Join Clips [J]", "4 Anchor Here (the timing rules won't move it) [G]", "--", "5 Play this line" } },
        { "a left-out bleed line with fades and warp markers, Original view, no audio",
          [] (vl::Session& s, vl::Clip& c)
          {
              c.struck = c.bleed = true;
              c.fadeOut = 10;
              c.warp = { { 1000, 1000 }, { 3000, 3000 } };
              s.warpOn = true;
              // The retake entry's second field is -1 here. In the next case the same entry with 7
              // adds row 6, and with its last field true (the case after) row 6 goes away again.
              s.retakes = { { c.id, -1, 0.5f, false } };
              s.tracks[0].bleedRegions = { { 1500, 1600 } };
          },
          false, false,
          { "1 Bring back this take [T]", "7 Not bleed (bring it back) [B]", "--", "2 Split at playhead [Ctrl+E]",
            "3 Join Clips [J]", "4 Anchor Here (the timing rules won't move it) [G] (off)", "9 Remove fades",
            "31 Remove Warp Markers", "--", "5 Play this line (off)" } },
        { "an anchored line with bleed and an open suggestion, warp off",
          [] (vl::Session& s, vl::Clip& c)
          {
              c.pinned = true;
              c.warp = { { 1000, 1000 }, { 3000, 3000 } };
              s.retakes = { { c.id, 7, 0.5f, false } };
              // The bleed region 500..1001 overlaps the clip (1000..3000) by one sample, which is
              // enough for row 8. Regions that only meet its edges, in the last case, give no row
              // 8.
              s.tracks[0].bleedRegions = { { 500, 1001 } };
          },
          true, true,
          { "1 Mark as bad take [T]", "7 Mark as Speaker Bleed [B]", "8 Cut Out the Coloured Bleed in This Clip", "--",
            "2 Split at playhead [Ctrl+E]", "3 Join Clips [J]", "4 Remove Anchor (the rules place it again) [G]",
            "6 Not a retake (keep it, stop suggesting)", "--", "5 Play this line" } },
        { "bleed that only touches the clip, a dismissed suggestion",
          [] (vl::Session& s, vl::Clip& c)
          {
              s.retakes = { { c.id, 7, 0.5f, true } };
              s.tracks[0].bleedRegions = { { 500, 1000 }, { 3000, 3500 } };
          },
          true, true,
          { "1 Mark as bad take [T]", "7 Mark as Speaker Bleed [B]", "--", "2 Split at playhead [Ctrl+E]",
            "3 Join Clips [J]", "4 Anchor Here (the timing rules won't move it) [G]", "--", "5 Play this line" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A bare session with two tracks: the clip is passed to clipMenuEntries separately and is
        // not added to the session's clips.
        vl::Session session;
        session.tracks.resize (2);
        auto clip = makeLine (0, 1000, 3000, 4);
        if (c.pose)
            c.pose (session, clip);
        EXPECT_EQ (rows (vl::clipMenuEntries (session, clip, c.timed, c.withAudio)), c.expected);
    }
}

TEST (ClipMenu, ActsOnTheSelectionWhenTheClickedClipIsInIt)
{
    EditRig rig (lines());
    rig.select ({ 3, 1, 2 });

    // The clicked clip 2 is in the selection, so the menu acts on all selected clips, listed in id
    // order rather than selection order.
    rig->showClipMenu (2);
    EXPECT_EQ (rig->clipMenuClipIds, (std::vector<int> { 1, 2, 3 }));

    rig.select ({ 1, 3 });
    rig->showClipMenu (2);
    // When clip 2 is outside the selection {1, 3}, only the clicked clip is used.
    EXPECT_EQ (rig->clipMenuClipIds, std::vector<int> { 2 });

    rig->showClipMenu (99);  // a clip that is gone opens nothing
    // The ids from the previous opening stay, because a missing clip opens no menu.
    EXPECT_EQ (rig->clipMenuClipIds, std::vector<int> { 2 });
}

TEST (ClipMenu, ChoicesActOnTheClickedClip)
{
    struct Case
    {
        const char* name;
        int result;
        juce::String label;
        std::function<void (EditRig&)> check;
    };
    const Case cases[] = {
        { "bad take, the clip not selected: it becomes the selection", 1, "Mark bad take",
          [] (EditRig& r)
          {
              EXPECT_TRUE (r.clip (2).struck);
              EXPECT_FALSE (r.clip (1).struck);
              EXPECT_EQ (r->timeline.selectedClipIds, std::set<int> { 2 });
          } },
        { "remove fades", 9, "Remove fades",
          [] (EditRig& r) { EXPECT_EQ (r.clip (2).fadeIn + r.clip (2).fadeOut, 0); } },
        { "speaker bleed", 7, "Mark as speaker bleed", [] (EditRig& r) { EXPECT_TRUE (r.clip (2).bleed); } },
        { "join", 3, "Join clips", [] (EditRig& r) { EXPECT_FALSE (r.has (3)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clip 3 is moved onto track 0 at 7000..8000, next to clip 2 (4000..6000), so Join has a
        // neighbour to merge with. Clip 2 gets fades so that Remove fades has something to clear.
        auto clips = lines();
        clips[1].fadeIn = clips[1].fadeOut = 200;
        clips[2].track = 0;
        clips[2].start = clips[2].audioStart = 7000;
        clips[2].end = clips[2].audioEnd = 8000;
        EditRig rig (clips);
        // Clip 1 is selected while clip 2 is clicked, so each choice must act on clip 2 and not on
        // the selection.
        rig.select ({ 1 });
        const auto before = rig->session.edit;

        rig->onClipMenuResult (c.result, 2);

        EXPECT_EQ (rig.undoLabel(), c.label);
        c.check (rig);
        rig.expectUndoRedo (before, c.label);
    }

    EditRig rig (lines());
    rig.select ({ 1 });
    // A result for a clip that is gone, a dismissal, and the gain-and-pitch entry add no undo
    // step. The selection also stays {1}, unlike the bad-take choice above.
    rig->onClipMenuResult (1, 42);  // the clip went while the menu was open
    rig->onClipMenuResult (0, 2);   // dismissed
    rig->onClipMenuResult (vl::clipMenuIds::gainAndPitch, 2);
    EXPECT_EQ (rig.steps(), 1u);
    EXPECT_EQ (rig->timeline.selectedClipIds, std::set<int> { 1 });
}

TEST (ClipMenu, ClipsToAdjustGoByPositionThenId)
{
    auto clips = lines();
    // Clip 2 moved to 500 comes before clip 1 (1000) and clip 3 (3500) in the Original view.
    clips[0].struck = true;  // not placed in the Timed view: goes by its start in the recording
    clips[1].start = clips[1].audioStart = 500;
    EditRig rig (clips);
    rig.select ({ 1, 2, 3 });

    rig.setTimed (false);
    EXPECT_EQ (rig->clipsToAdjust(), (std::vector<int> { 2, 1, 3 }));

    rig.setTimed (true);
    const auto& starts = rig->timedLayout.starts;
    ASSERT_GE (starts.size(), 3u);
    // In the Timed view clip 1 still sorts by its recording start of 1000, while clips 2 and 3
    // take their timed starts. Sorting the pairs puts equal starts in id order.
    std::vector<std::pair<int64_t, int>> expected { { 1000, 1 }, { starts[1], 2 }, { starts[2], 3 } };
    std::sort (expected.begin(), expected.end());
    std::vector<int> ids;
    for (const auto& e : expected)
        ids.push_back (e.second);
    EXPECT_EQ (rig->clipsToAdjust(), ids);
}
