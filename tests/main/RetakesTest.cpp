#include "tests/main/EditorScene.h"

#include <gtest/gtest.h>

namespace
{

using vl::test::EditorScene;
using vl::test::spokenSession;

/** Two speakers, four lines in time order 0, 2, 1, 3 (by clip index); lines 1, 2 and 3 suggested. */
vl::Session suggestedSession()
{
    auto session = spokenSession();
    for (int index : { 1, 2, 3 })
        session.retakes.push_back ({ session.edit.clips[(size_t) index].id, -1, 0.9f, false });
    return session;
}

struct Retakes : ::testing::Test
{
    EditorScene scene { suggestedSession() };
    MainComponent& editor = *scene.editor;
    std::vector<vl::Clip>& clips = editor.session.edit.clips;

    int selected() const
    {
        // Any selection other than exactly one clip gives -1, so it never equals the expected clip
        // id.
        return editor.timeline.selectedClipIds.size() == 1 ? *editor.timeline.selectedClipIds.begin() : -1;
    }
    juce::String status() const { return editor.statusLine.getText(); }
};

TEST_F (Retakes, NextGoesThroughTheSuggestionsInTimelineOrderAndWraps)
{
    // The playhead exactly on a suggested line with nothing selected finds that line.
    editor.seekTo (scene.lineStart (clips[2].id));
    // In timeline order the suggested lines run 2, 1, 3. A line starting exactly at the playhead
    // counts as the next one, and the count of three includes the line found.
    editor.nextSuggestion();
    EXPECT_EQ (selected(), clips[2].id);
    EXPECT_EQ (editor.timeline.currentTrack, clips[2].track);
    EXPECT_EQ (editor.sessionSource.position.load(), scene.lineStart (clips[2].id));
    EXPECT_EQ (status(), "3 suggestions left: Enter plays it, T marks it bad, R goes to the next.");

    // Selected, R moves on past it, then wraps to the earliest.
    editor.nextSuggestion();
    // With clip 2 selected the search starts after it: 1, then 3, then wraps back to 2.
    EXPECT_EQ (selected(), clips[1].id);
    editor.nextSuggestion();
    EXPECT_EQ (selected(), clips[3].id);
    editor.nextSuggestion();
    EXPECT_EQ (selected(), clips[2].id);

    // Struck and dismissed suggestions are passed over; the count has no plural s for one.
    clips[1].struck = true;
    editor.retime();
    editor.dismissSuggestion (clips[3].id);
    // Clearing the selection and seeking to 0 restart the search before every line; with 1 struck
    // and 3 dismissed only 2 is left.
    editor.timeline.selectedClipIds.clear();
    editor.seekTo (0);
    editor.nextSuggestion();
    EXPECT_EQ (selected(), clips[2].id);
    EXPECT_EQ (status(), "1 suggestion left: Enter plays it, T marks it bad, R goes to the next.");

    clips[2].struck = true;
    editor.nextSuggestion();
    EXPECT_EQ (status(), "No suggested retakes left.");
}

TEST_F (Retakes, MarkAllLeavesOutEachOpenSuggestionOnce)
{
    editor.session.retakes.push_back ({ clips[2].id, -1, 0.5f, false });  // a second suggestion, same line
    editor.dismissSuggestion (clips[3].id);

    editor.markSuggestedRetakes();
    EXPECT_FALSE (clips[0].struck);
    EXPECT_TRUE (clips[1].struck);
    EXPECT_TRUE (clips[2].struck);
    EXPECT_FALSE (clips[3].struck) << "dismissed";
    EXPECT_EQ (editor.history.undoLabel(), "Mark 2 suggested retakes");
    EXPECT_FALSE (editor.timedLayout.isPlaced (1));

    const auto steps = editor.history.entries.size();
    editor.markSuggestedRetakes();
    EXPECT_EQ (editor.history.entries.size(), steps) << "nothing open: nothing changes";

    editor.undo();
    EXPECT_FALSE (clips[1].struck);
    // The count is of open suggestion entries: one for clip 1 and two for clip 2 make 3.
    EXPECT_EQ (editor.session.openRetakeCount(), 3) << "bringing the lines back reopens their suggestions";
}

TEST_F (Retakes, BracketsLeaveOutEverythingBeforeOrAfterThePlayhead)
{
    // A line starting exactly at the playhead is after it, not before.
    const auto at = scene.lineStart (clips[1].id);
    editor.seekTo (at);
    // With the playhead at clip 1's start, clips 0 and 2 come before it in time and clip 1 does
    // not, which gives the label's 2 lines.
    editor.markBeforeOrAfterPlayhead (true);
    EXPECT_TRUE (clips[0].struck);
    EXPECT_TRUE (clips[2].struck);
    EXPECT_FALSE (clips[1].struck);
    EXPECT_EQ (editor.history.undoLabel(), "Mark everything before the playhead (2 lines)");
    EXPECT_EQ (editor.sessionSource.position.load(), 0) << "back to the start";

    editor.undo();
    editor.seekTo (at);
    editor.markBeforeOrAfterPlayhead (false);
    EXPECT_TRUE (clips[1].struck);
    EXPECT_TRUE (clips[3].struck);
    EXPECT_FALSE (clips[2].struck);
    EXPECT_EQ (editor.history.undoLabel(), "Mark everything after the playhead (2 lines)");
    EXPECT_EQ (editor.sessionSource.position.load(), at) << "only [ seeks";

    // Nothing before the playhead: no change and no seek.
    editor.undo();
    const auto steps = editor.history.entries.size();
    // At position 1 no line counts as before the playhead, so there is no history entry and no
    // seek back to 0.
    editor.seekTo (1);
    editor.markBeforeOrAfterPlayhead (true);
    EXPECT_EQ (editor.history.entries.size(), steps);
    EXPECT_EQ (editor.sessionSource.position.load(), 1);
}

TEST_F (Retakes, DismissingIsNoUndoStepButUnsaved)
{
    const auto steps = editor.history.entries.size();
    const auto edits = editor.session.edits;
    editor.dismissSuggestion (clips[1].id);
    EXPECT_TRUE (editor.session.retakes[0].dismissed);
    EXPECT_FALSE (editor.session.retakes[1].dismissed);
    EXPECT_EQ (editor.history.entries.size(), steps);
    // Dismissing changes neither the edit count nor the undo history, but it marks the title
    // unsaved and schedules an autosave.
    EXPECT_EQ (editor.session.edits, edits);
    EXPECT_TRUE (editor.titleMarkedUnsaved);
    EXPECT_NE (editor.autosaveDueTime, 0u);
    EXPECT_EQ (editor.session.openRetakeCount(), 2);
}

} // namespace
