#include "session/EditHistory.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vl;

namespace
{
EditState stateWithClips (int count)
{
    EditState s;
    for (int i = 0; i < count; ++i)
    {
        Clip c;
        c.id = i + 1;
        c.end = c.audioEnd = 100;
        s.clips.push_back (c);
    }
    s.syncs.resize (2);
    s.markers.push_back ({ 50, "intro", -1, 0, 0 });
    return s;
}
} // namespace

TEST (EditHistory, labelsUndoAndRedo)
{
    EditHistory h;
    h.reset (stateWithClips (1));
    EXPECT_EQ (h.entries.size(), 1u);
    EXPECT_EQ (h.entries[0].label, "Open");
    EXPECT_EQ (h.undoLabel(), "");
    EXPECT_EQ (h.redoLabel(), "");

    h.push (stateWithClips (2), "Split line");
    h.push (stateWithClips (3), "Split line again");
    EXPECT_EQ (h.current, 2);
    EXPECT_EQ (h.undoLabel(), "Split line again");

    h.current = 1;  // undo, as the main component does it
    EXPECT_EQ (h.undoLabel(), "Split line");
    EXPECT_EQ (h.redoLabel(), "Split line again");

    // An equal push keeps redo.
    h.push (stateWithClips (2), "Nothing");
    EXPECT_EQ (h.entries.size(), 3u);
    EXPECT_EQ (h.redoLabel(), "Split line again");

    // A new step drops the redo steps.
    h.push (stateWithClips (5), "Paste");
    EXPECT_EQ (h.entries.size(), 3u);
    EXPECT_EQ (h.current, 2);
    EXPECT_EQ (h.redoLabel(), "");
    EXPECT_EQ (h.entries[2].label, "Paste");
}

TEST (EditHistory, keepsAtMost500Entries)
{
    EditHistory h;
    h.reset (stateWithClips (0));

    for (int i = 1; i <= 500; ++i)
        h.push (stateWithClips (i), "step " + juce::String (i));

    // The reset plus 500 pushes is 501 entries: the "Open" entry is the one dropped.
    EXPECT_EQ (h.entries.size(), 500u);
    EXPECT_EQ (h.current, 499);
    EXPECT_EQ (h.entries.front().label, "step 1");
    EXPECT_EQ (h.entries.back().label, "step 500");
    EXPECT_EQ (h.entries.front().state.clips.size(), 1u);
}

TEST (EditHistory, pushWithoutResetGainsADefaultEntry)
{
    EditHistory h;
    h.push (stateWithClips (1), "First");
    EXPECT_EQ (h.entries.size(), 2u);
    EXPECT_EQ (h.current, 1);
    EXPECT_EQ (h.entries[0].label, "");
    EXPECT_TRUE (h.entries[0].state.clips.empty());
}

TEST (EditHistory, stateEquality)
{
    const auto base = stateWithClips (2);

    auto differentId = base;
    differentId.nextId = 77;
    EXPECT_TRUE (base == differentId);

    struct Case
    {
        const char* what;
        std::function<void (EditState&)> change;
    };
    const Case cases[] {
        { "holdShift", [] (EditState& s) { s.clips[1].holdShift = 1; } },
        { "fade pivot", [] (EditState& s) { s.clips[0].fadeOutPivot = 0.6f; } },
        { "marker name", [] (EditState& s) { s.markers[0].name = "Intro"; } },
        { "marker id", [] (EditState& s) { s.markers[0].id = 51; } },
        { "marker place on the timeline", [] (EditState& s) { s.markers[0].at = 1; } },
        { "marker place in its recording", [] (EditState& s) { s.markers[0].src = 1; } },
        { "marker track", [] (EditState& s) { s.markers[0].track = 0; } },
        { "marker count", [] (EditState& s) { s.markers.clear(); } },
        { "warp marker", [] (EditState& s) { s.clips[0].warp.push_back ({ 1, 2 }); } },
        { "sync drift", [] (EditState& s) { s.syncs[1].drift = 1.0e-9; } },
        { "sync maxPause", [] (EditState& s) { s.syncs[0].maxPause = 0.2f; } },
        { "rule", [] (EditState& s) { s.rules.tail = 0.6f; } },
        { "NaN rule", [] (EditState& s) { s.rules.fade = std::nanf (""); } },
        { "clip count", [] (EditState& s) { s.clips.pop_back(); } },
        { "sync count", [] (EditState& s) { s.syncs.pop_back(); } },
        { "pinned", [] (EditState& s) { s.clips[0].pinned = true; } },
    };

    for (const auto& c : cases)
    {
        auto changed = base;
        c.change (changed);
        EXPECT_FALSE (base == changed) << c.what;
    }

    auto nan = base;
    nan.rules.fade = std::nanf ("");
    EXPECT_FALSE (nan == nan);
}

// Every step used to hold a whole copy of every clip: 500 steps of a 3,000-clip session took
// hundreds of megabytes. Now steps share the runs of clips an edit did not touch.
TEST (EditHistory, StepsShareTheClipsAnEditLeftAlone)
{
    auto state = stateWithClips (3000);
    EditHistory h;
    h.reset (state);

    state.clips[1500].struck = true;                                 // a change in place
    h.push (state, "Mark bad take");
    auto inserted = state.clips[700];
    inserted.id = 5000;
    state.clips.insert (state.clips.begin() + 701, inserted);         // a new clip in the middle
    state.clips.erase (state.clips.begin() + 2900);                    // one gone near the end
    h.push (state, "Split line");

    const auto shared = [] (const SharedClips& a, const SharedClips& b)
    {
        int count = 0;
        for (const auto& run : b.getRuns())
            for (const auto& earlier : a.getRuns())
                count += run == earlier ? 1 : 0;
        return count;
    };

    const auto& open = h.entries[0].state.clips;
    const auto& marked = h.entries[1].state.clips;
    const auto& split = h.entries[2].state.clips;
    EXPECT_GT (open.getRuns().size(), 40u);
    EXPECT_EQ (shared (open, marked), (int) marked.getRuns().size() - 1);
    EXPECT_GE (shared (marked, split), (int) split.getRuns().size() - 3);

    // Each step gives back exactly what was pushed.
    EXPECT_TRUE (h.entries[2].state.toEditState() == state);
    EXPECT_TRUE (h.entries[2].state == state);
    EXPECT_EQ (h.entries[2].state.toEditState().clips[701].id, 5000);
    EXPECT_TRUE (h.entries[1].state.toEditState().clips[1500].struck);
    EXPECT_FALSE (h.entries[0].state.toEditState().clips[1500].struck);
    EXPECT_EQ (h.entries[0].state.toEditState().clips.size(), 3000u);
}

// Every undo step held a whole copy of every marker: 20 MB a step with 500,000 of them. Steps share
// the runs of markers an edit left alone, as they do lines.
TEST (EditHistory, StepsShareTheMarkersAnEditLeftAlone)
{
    auto state = stateWithClips (10);
    state.markers.clear();
    for (int i = 0; i < 3000; ++i)
        state.markers.push_back ({ 100 + i, "m" + juce::String (i), -1, 0, (int64_t) i * 480 });

    EditHistory h;
    h.reset (state);
    state.markers[1500].name = "renamed";
    h.push (state, "Rename marker");
    state.markers.erase (state.markers.begin() + 20);
    h.push (state, "Delete marker");

    const auto shared = [] (const SharedMarkers& a, const SharedMarkers& b)
    {
        int count = 0;
        for (const auto& run : b.getRuns())
            for (const auto& earlier : a.getRuns())
                count += run == earlier ? 1 : 0;
        return count;
    };

    const auto& open = h.entries[0].state.markers;
    const auto& renamed = h.entries[1].state.markers;
    const auto& deleted = h.entries[2].state.markers;
    EXPECT_GT (open.getRuns().size(), 40u);
    EXPECT_EQ (shared (open, renamed), (int) renamed.getRuns().size() - 1);
    EXPECT_EQ (shared (renamed, deleted), (int) deleted.getRuns().size() - 1);

    // Each step gives back exactly what was pushed, and an unchanged state adds no step.
    EXPECT_TRUE (h.entries[2].state == state);
    EXPECT_EQ (h.entries[1].state.toEditState().markers[1500].name, "renamed");
    EXPECT_EQ (h.entries[0].state.toEditState().markers[1500].name, "m1500");
    EXPECT_EQ (h.entries[1].state.toEditState().markers.size(), 3000u);
    h.push (state, "Nothing");
    EXPECT_EQ (h.entries.size(), 3u);
}

// A marker dragged somewhere else changes nothing but its place, yet that alone is a step: undo puts
// it back where it was and redo where it went, also where the steps share the runs of markers.
TEST (EditHistory, MovingAMarkerAloneIsAStepOfItsOwn)
{
    auto base = stateWithClips (4);
    base.markers.clear();
    for (int i = 0; i < 300; ++i)
        base.markers.push_back ({ 100 + i, "m" + juce::String (i), i % 2 == 0 ? 0 : -1, (int64_t) i * 100, (int64_t) i * 480 });

    struct Case
    {
        const char* what;
        size_t marker;
        std::function<void (Marker&)> move;
    };
    const Case cases[] {
        { "along the timeline, on no track", 151, [] (Marker& m) { m.at += 4800; } },
        { "along its line", 150, [] (Marker& m) { m.at += 4800; m.src += 4800; } },
        { "to the same place of another line of its track", 150, [] (Marker& m) { m.src += 4800; } },
        { "onto the other speaker's line", 150, [] (Marker& m) { m.track = 1; } },
        { "onto no line", 150, [] (Marker& m) { m.track = -1; } },
        { "the first of all", 0, [] (Marker& m) { m.at = 7; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditHistory h;
        h.reset (base);
        auto moved = base;
        c.move (moved.markers[c.marker]);
        h.push (moved, "Move marker");
        ASSERT_EQ (h.entries.size(), 2u);
        EXPECT_EQ (h.undoLabel(), "Move marker");
        EXPECT_TRUE (h.entries[1].state == moved);
        EXPECT_FALSE (h.entries[1].state == base);

        // Undo and redo as the main component does them: the place before, then after.
        h.current = 0;
        const auto expectTheMarkerOf = [&] (const EditState& expected)
        {
            const auto state = h.entries[(size_t) h.current].state.toEditState();
            EXPECT_TRUE (state == expected);
            EXPECT_EQ (state.markers[c.marker].at, expected.markers[c.marker].at);
            EXPECT_EQ (state.markers[c.marker].src, expected.markers[c.marker].src);
            EXPECT_EQ (state.markers[c.marker].track, expected.markers[c.marker].track);
        };
        expectTheMarkerOf (base);
        h.current = 1;
        expectTheMarkerOf (moved);

        // Dropped again where it now is, it adds nothing.
        h.push (moved, "Move marker");
        EXPECT_EQ (h.entries.size(), 2u);
    }
}
