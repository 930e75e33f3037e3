#include "tests/main/EditorScene.h"

#include "session/SessionFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using vl::test::EditorScene;
using vl::test::spokenSession;

constexpr int64_t second = 48000;

struct Markers : ::testing::Test
{
    EditorScene scene { spokenSession() };
    MainComponent& editor = *scene.editor;
    std::vector<vl::Marker>& markers = editor.session.edit.markers;
    const std::vector<vl::Clip>& clips = editor.session.edit.clips;

    /** A point inside a line's audio on the shown timeline. */
    int64_t inside (int clipIndex, int64_t into = second / 2) const
    {
        return editor.timeline.clipTimelineStart (clipIndex) + into;
    }
};

TEST_F (Markers, ADroppedMarkerIsTiedToTheLineUnderItAndMovesWithIt)
{
    const auto onLine = inside (2);
    editor.addMarker (onLine, -1, {}, false);
    ASSERT_EQ (markers.size(), 1u);
    EXPECT_EQ (markers[0].name, "Marker 1");
    EXPECT_EQ (markers[0].track, clips[2].track);
    EXPECT_EQ (markers[0].src, clips[2].start + second / 2);
    EXPECT_EQ (markers[0].at, onLine);
    EXPECT_EQ (editor.history.undoLabel(), "Add marker");

    // Shorter reply gaps move the line in the Timed view; the marker goes with it.
    editor.session.edit.rules.maxReply = 0.1f;
    editor.retime();
    EXPECT_NE (inside (2), onLine);
    EXPECT_EQ (editor.timeline.markerTimelinePosition (markers[0]), inside (2));

    // Over empty space, or in the ruler for a track with no line there, it stays on no track.
    const auto gap = editor.timeline.contentLength() - 10;
    editor.addMarker (gap, -1, "end", false);
    editor.addMarker (inside (0), clips[2].track, {}, false);
    EXPECT_EQ (markers[1].track, -1);
    EXPECT_EQ (markers[1].at, gap);
    EXPECT_EQ (markers[1].name, "end");
    EXPECT_EQ (markers[2].track, -1) << "track 1 has no line under a point of track 0's line";
}

TEST_F (Markers, DefaultNamesCountTheMarkersSoTheyCanRepeat)
{
    for (int i = 0; i < 3; ++i)
        editor.addMarker (i * second, -1, {}, false);
    editor.onMarkerMenuResult (2, markers[0].id);
    editor.addMarker (4 * second, -1, {}, false);

    ASSERT_EQ (markers.size(), 3u);
    EXPECT_EQ (markers[0].name, "Marker 2");
    EXPECT_EQ (markers[1].name, "Marker 3");
    EXPECT_EQ (markers[2].name, "Marker 3");
    EXPECT_NE (markers[1].id, markers[2].id);
}

TEST_F (Markers, DraggingReTiesToTheLineItLandsOn)
{
    editor.addMarker (inside (0), -1, {}, false);
    const int id = markers[0].id;
    ASSERT_EQ (markers[0].track, 0);

    // Live moves change the marker without an undo step; the final one pushes "Move marker".
    const auto steps = editor.history.entries.size();
    editor.moveMarker (id, inside (2), false);
    EXPECT_EQ (markers[0].track, 1) << "onto the other speaker's line";
    EXPECT_EQ (editor.history.entries.size(), steps);
    editor.moveMarker (id, inside (2, second / 4), true);
    EXPECT_EQ (markers[0].src, clips[2].start + second / 4);
    EXPECT_EQ (editor.history.undoLabel(), "Move marker");

    editor.moveMarker (id, editor.timeline.contentLength() - 10, true);
    EXPECT_EQ (markers[0].track, -1) << "onto empty space";

    editor.undo();
    EXPECT_EQ (markers[0].track, 1);
}

TEST_F (Markers, AMoveThatChangesOnlyThePlaceIsUndoneAndRedone)
{
    const auto end = editor.timeline.contentLength();
    editor.addMarker (end - 10, -1, "loose", false);
    editor.addMarker (inside (0), -1, "tied", false);
    editor.addMarker (inside (2), -1, "moved under", false);
    ASSERT_EQ (markers[0].track, -1);
    ASSERT_EQ (markers[1].track, 0);
    ASSERT_EQ (markers[2].track, 1);

    struct Case
    {
        const char* what;
        size_t marker;
        std::function<int64_t()> to;
    };
    const Case cases[] {
        { "untied, across empty space: its timeline place", 0, [&] { return end - 20; } },
        { "tied, along its line: both places", 1, [&] { return inside (0, second / 4); } },
        // Shorter reply gaps move its line (an undo step of their own); dropped where it was, it
        // lands elsewhere in the recording.
        { "tied, where its line has moved: its place in the recording", 2,
          [&]
          {
              editor.session.edit.rules.maxReply = 0.1f;
              editor.retime();
              editor.pushUndo ("Change the timing");
              return markers[2].at;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto to = c.to();
        const auto before = markers[c.marker];
        const auto steps = editor.history.entries.size();
        editor.moveMarker (before.id, to, true);
        const auto after = markers[c.marker];
        ASSERT_EQ (after.track, before.track);
        ASSERT_EQ (after.at, to);
        ASSERT_TRUE (after.at != before.at || after.src != before.src) << "it moved";
        EXPECT_EQ (editor.history.entries.size(), steps + 1) << "the move is a step";
        EXPECT_EQ (editor.history.undoLabel(), "Move marker");

        editor.undo();
        EXPECT_EQ (markers[c.marker].at, before.at);
        EXPECT_EQ (markers[c.marker].src, before.src);
        editor.redo();
        EXPECT_EQ (markers[c.marker].at, after.at);
        EXPECT_EQ (markers[c.marker].src, after.src);
    }
}

// Used to go wrong: a marker kept the number of a track that had gone and was looked up by it.
TEST_F (Markers, RegressionAMarkerOfAGoneTrackSitsOnNoTrack)
{
    vl::Marker stray;
    stray.id = editor.session.edit.nextId++;
    stray.name = "stray";
    stray.track = 7;
    stray.src = 1000;
    stray.at = 123;
    markers.push_back (stray);

    EXPECT_EQ (editor.timeline.markerTimelinePosition (markers[0]), 123);

    // Moved, it is looked for on every track that exists: over empty space it ends on none.
    editor.moveMarker (stray.id, editor.timeline.contentLength() - 10, true);
    EXPECT_EQ (markers[0].track, -1);
    editor.moveMarker (stray.id, inside (0), true);
    EXPECT_EQ (markers[0].track, 0);

    vl::Marker probe;
    editor.attachMarkerToClip (probe, inside (0), 5);
    EXPECT_EQ (probe.track, -1);
    EXPECT_EQ (probe.at, inside (0));
}

TEST_F (Markers, RenamingTrimsAndCancelOrBlankKeepTheName)
{
    // The name as the marker's alert hands it over; the window tests answer the alert itself.
    editor.addMarker (second, -1, {}, false);
    const int id = markers[0].id;
    const auto steps = editor.history.entries.size();

    editor.renameMarker (id, 1, "   ");
    editor.renameMarker (id, 0, "Cancelled");
    EXPECT_EQ (markers[0].name, "Marker 1");
    EXPECT_EQ (editor.history.entries.size(), steps);

    editor.renameMarker (id, 1, "  cough at 2:10 ");
    EXPECT_EQ (markers[0].name, "cough at 2:10");
    EXPECT_EQ (editor.history.undoLabel(), "Rename marker");
    editor.renameMarker (id, 1, "cough at 2:10");
    EXPECT_EQ (editor.history.entries.size(), steps + 1) << "the same name pushes nothing";

    // Undo takes the name back, then the marker itself, dialog or not.
    editor.undo();
    EXPECT_EQ (markers[0].name, "Marker 1");
    editor.undo();
    EXPECT_TRUE (markers.empty());
    editor.redo();
    ASSERT_EQ (markers.size(), 1u);
}

TEST_F (Markers, DeletingFromTheMenuIsUndone)
{
    editor.addMarker (second, -1, "a", false);
    editor.addMarker (2 * second, -1, "b", false);
    const int id = markers[0].id;

    editor.onMarkerMenuResult (0, id);  // dismissed
    editor.onMarkerMenuResult (2, id);
    ASSERT_EQ (markers.size(), 1u);
    EXPECT_EQ (markers[0].name, "b");
    EXPECT_EQ (editor.history.undoLabel(), "Delete marker");

    const auto steps = editor.history.entries.size();
    editor.onMarkerMenuResult (2, id);
    EXPECT_EQ (editor.history.entries.size(), steps) << "already gone";

    editor.undo();
    ASSERT_EQ (markers.size(), 2u);
    EXPECT_EQ (markers[0].name, "a");
}

TEST_F (Markers, NoMoreThanASessionFileHolds)
{
    // One more would make the saved session impossible to open.
    markers.resize ((size_t) vl::sessionFileLimits::maxMarkers);
    const auto steps = editor.history.entries.size();
    editor.addMarker (inside (0), -1, {}, false);
    EXPECT_EQ (markers.size(), (size_t) vl::sessionFileLimits::maxMarkers);
    EXPECT_EQ (editor.statusLine.getText(), "No marker added: the session has 200000 markers, the most it can hold.");
    EXPECT_EQ (editor.history.entries.size(), steps);
}

TEST_F (Markers, NothingWithoutTracks)
{
    EditorScene empty { {} };
    empty.editor->addMarker (100, -1, {}, false);
    EXPECT_TRUE (empty.editor->session.edit.markers.empty());
}

} // namespace
