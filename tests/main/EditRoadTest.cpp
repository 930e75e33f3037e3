#include "MainTestKit.h"

#include "main/EditRoad.h"
#include "session/SessionFile.h"
#include "tests/support/TempHome.h"
#include "tests/support/ui/SmallSessions.h"

#include <gtest/gtest.h>

namespace vl
{
namespace
{

struct EditRoad : ::testing::Test
{
    EditRoad()
    {
        editor = test::makeEditor();
        test::showSession (*editor, test::smallInterview());
    }

    MainComponent& e() { return *editor; }
    Clip& clip (size_t i) { return editor->session.edit.clips[i]; }

    test::TempHome home;
    std::unique_ptr<MainComponent> editor;
};

TEST (EditRoadLabels, WhichStepsKeepHeldShifts)
{
    for (auto* label : { "Trim line", "Trim the clip, keeping the fade", "Fade in", "Fade out shape", "Remove fade",
                         "Remove fades", "Split line", "Split", "Split 3 clips", "Clip volume +2.0 dB",
                         "Clip pitch back to 0", "Add marker", "Move marker", "Rename marker", "Delete marker",
                         "Add warp marker", "Add warp markers at the words", "Warp to the grid",
                         "Remove warp markers", "Remove all warp markers", "Warp" })
        EXPECT_TRUE (keepsHeldShifts (label)) << label;

    for (auto* label : { "Move line", "Join clips", "Mark bad take", "Anchor clip", "Paste clip", "Change max pause",
                         "Use the recommended timing", "Cut", "trim line", "Open" })
        EXPECT_FALSE (keepsHeldShifts (label)) << label;
}

// The rule used to match "marker" or "warp" anywhere in the label, so moving a track whose
// recording was named after them kept the held shifts of every line.
TEST (EditRoadLabels, NamesInsideALabelDoNotCount)
{
    for (auto* label : { "Move warp_take_2", "Move Marker Interview", "Move speaker WARP", "Duplicate clip" })
        EXPECT_FALSE (keepsHeldShifts (label)) << label;
}

TEST_F (EditRoad, AStepIsRecordedAndMarksTheSessionUnsaved)
{
    ASSERT_EQ (e().titleLabel.getText(), "Untitled");
    const int edits = e().session.edits;

    clip (0).struck = true;
    e().retime();
    e().pushUndo ("Mark bad take");

    EXPECT_EQ (e().history.entries.size(), 2u);
    EXPECT_EQ (e().history.undoLabel(), "Mark bad take");
    EXPECT_EQ (e().session.edits, edits + 1);
    EXPECT_TRUE (e().editedSinceOpen);
    EXPECT_EQ (e().titleLabel.getText(), "Untitled*");
    EXPECT_NE (e().autosaveDueTime, 0u);
    EXPECT_TRUE (e().statusLine.getText().contains ("1 bad take"));

    // An unchanged state adds no step, yet still counts as an edit.
    e().autosaveDueTime = 0;
    e().pushUndo ("Nothing changed");
    EXPECT_EQ (e().history.entries.size(), 2u);
    EXPECT_EQ (e().session.edits, edits + 2);
    EXPECT_NE (e().autosaveDueTime, 0u);
}

// A step could give the session more lines than its file holds, or put a line or a marker beyond 100
// hours: it was kept, saved, and the session then never opened again. Such a step is now taken back,
// said in the status line, and the session's unsaved marks stay as they were.
TEST_F (EditRoad, RegressionAStepASessionFileCouldNotHoldIsTakenBack)
{
    const auto before = e().session.edit;
    const auto steps = e().history.entries.size();
    const auto tooFar = timelineLimit (e().session.sampleRate) + 1;

    const std::pair<const char*, std::function<void()>> edits[] = {
        { "Paste", [&] { e().session.edit.clips.resize ((size_t) sessionFileLimits::maxLines + 1, clip (0)); } },
        { "Move line", [&] { clip (0).locked = true; clip (0).lockedAt = tooFar; } },
        { "Add marker", [&] { e().session.edit.markers.push_back ({ 99, "far", -1, 0, tooFar }); } },
        { "Nudge", [&] { e().session.edit.syncs[1].offset = -tooFar; } },
    };
    for (const auto& [label, edit] : edits)
    {
        edit();
        e().retime();
        e().pushUndo (label);
        EXPECT_EQ (e().session.edit, before) << label;
        EXPECT_EQ (e().history.entries.size(), steps) << label;
        EXPECT_TRUE (e().statusLine.getText().startsWith ("Not done (" + juce::String (label) + "): it would "))
            << e().statusLine.getText();
        EXPECT_FALSE (e().titleMarkedUnsaved) << label;
        EXPECT_EQ (e().titleLabel.getText(), "Untitled") << label;
    }
    EXPECT_EQ (e().statusLine.getText(), "Not done (Nudge): it would reach beyond 100 hours, more than a session holds.");

    // Far, within the limit, is still a step.
    clip (0).locked = true;
    clip (0).lockedAt = timelineLimit (e().session.sampleRate) / 2;
    e().retime();
    e().pushUndo ("Move line");
    EXPECT_EQ (e().history.undoLabel(), "Move line");
}

TEST_F (EditRoad, UndoAndRedoWalkTheStepsWithTheirLabels)
{
    const auto original = e().session.edit;
    clip (0).struck = true;
    e().pushUndo ("Mark bad take");
    clip (1).pinned = true;
    e().pushUndo ("Anchor clip");

    e().undo();
    EXPECT_EQ (e().statusLine.getText(), "Undid: Anchor clip");
    EXPECT_FALSE (clip (1).pinned);
    EXPECT_TRUE (clip (0).struck);

    e().undo();
    EXPECT_EQ (e().statusLine.getText(), "Undid: Mark bad take");
    EXPECT_TRUE (e().session.edit == original);

    // At the "Open" step undo does nothing and says nothing.
    e().statusLine.setText ("kept", juce::dontSendNotification);
    e().undo();
    EXPECT_EQ (e().statusLine.getText(), "kept");

    e().redo();
    EXPECT_EQ (e().statusLine.getText(), "Redid: Mark bad take");
    EXPECT_TRUE (clip (0).struck);

    // A new step drops what could be redone.
    clip (2).struck = true;
    e().pushUndo ("Mark bad take");
    e().statusLine.setText ("kept", juce::dontSendNotification);
    e().redo();
    EXPECT_EQ (e().statusLine.getText(), "kept");
    EXPECT_EQ (e().history.entries.size(), 3u);
}

TEST_F (EditRoad, HeldShiftsSurviveTrimsAndGoWithOtherEdits)
{
    clip (0).holdShift = 480;
    clip (3).holdShift = -960;
    e().retime();
    const auto shiftedStart = e().timedLayout.starts[0];

    e().pushUndo ("Fade in");
    EXPECT_EQ (clip (0).holdShift, 480);
    EXPECT_EQ (e().history.entries.back().state.toEditState().clips[0].holdShift, 480);

    e().pushUndo ("Move warp_take_2", false);  // the intent given outright
    EXPECT_EQ (clip (0).holdShift, 0);
    EXPECT_EQ (clip (3).holdShift, 0);
    EXPECT_EQ (e().timedLayout.starts[0], shiftedStart - 480);  // re-timed before the snapshot
    EXPECT_EQ (e().history.entries.back().state.toEditState().clips[3].holdShift, 0);
}

TEST_F (EditRoad, UndoKeepsOnlySelectedClipsThatStillExist)
{
    const int keptId = clip (0).id;
    const int removedId = clip (1).id;
    e().timeline.selectedClipIds = { keptId, removedId };
    e().session.edit.clips.erase (e().session.edit.clips.begin() + 1);
    e().pushUndo ("Delete");

    e().undo();
    EXPECT_EQ (e().timeline.selectedClipIds, (std::set<int> { keptId, removedId }));
    e().redo();
    EXPECT_EQ (e().timeline.selectedClipIds, std::set<int> { keptId });
}

TEST_F (EditRoad, AWholeTimelineLoopFollowsTheLength)
{
    e().loopWholeTimeline (true);
    const auto before = e().timeline.contentLength();
    ASSERT_EQ (e().timeline.loopEnd, before);
    ASSERT_TRUE (e().timeline.loopOn);

    // Shorter pauses make the Timed result shorter; the loop end follows.
    e().session.edit.rules.maxPause = 0.1f;
    e().session.edit.rules.maxReply = 0.1f;
    e().retime();
    EXPECT_LT (e().timeline.contentLength(), before);
    EXPECT_EQ (e().timeline.loopEnd, e().timeline.contentLength());
    EXPECT_TRUE (e().timeline.loopOn);

    // A loop set by hand stays where it is.
    e().timeline.setLoop (1000, 5000, true);
    e().session.edit.rules.maxPause = 0.5f;
    e().retime();
    EXPECT_EQ (e().timeline.loopStart, 1000);
    EXPECT_EQ (e().timeline.loopEnd, 5000);
}

TEST (EditRoadEmpty, NothingIsRecordedWithoutTracks)
{
    test::TempHome home;
    auto editor = test::makeEditor();
    editor->history.reset (editor->session.edit);
    editor->session.edit.rules.maxPause = 1.0f;
    editor->pushUndo ("Change max pause");

    EXPECT_EQ (editor->history.entries.size(), 1u);
    EXPECT_EQ (editor->session.edits, 0);
    EXPECT_FALSE (editor->editedSinceOpen);
    EXPECT_EQ (editor->titleLabel.getText(), "No session");
}

} // namespace
} // namespace vl
