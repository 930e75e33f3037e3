#include "WarpRig.h"

#include "main/WarpEdits.h"
#include "main/WarpTexts.h"
#include "session/PrerenderCache.h"
#include "session/RenderPlan.h"

#include <gtest/gtest.h>

using namespace vl;
using vl::test::at;
using vl::test::WarpRig;

namespace vl
{
/** The plan the session source holds. */
struct SessionSourceTestAccess
{
    static const RenderPlan* plan (const SessionSource& source) { return source.plan.get(); }
};
} // namespace vl

namespace
{
/** The recording positions where the rig's words begin inside [from, to) seconds. */
std::vector<int64_t> burstsBetween (double from, double to)
{
    std::vector<int64_t> starts;
    for (double word = 0.5; word < to; word += 0.4)
        if (word >= from)
            starts.push_back (at (word));
    return starts;
}

/** The item the session source plays. */
const RenderItem& playingItem (MainComponent& main, size_t track, size_t item)
{
    const auto* plan = SessionSourceTestAccess::plan (main.sessionSource);
    EXPECT_NE (plan, nullptr);
    return plan->tracks.at (track).items.at (item);
}

/** The clip's end anchors and one marker at `source` moved by `shift` samples. */
std::vector<WarpMarker> oneMoved (const Clip& clip, int64_t source, int64_t shift)
{
    return { { clip.audioStart, clip.audioStart }, { source, source + shift }, { clip.audioEnd, clip.audioEnd } };
}
} // namespace

TEST (WarpCommands, markerAtThePlayhead)
{
    WarpRig rig (test::twoSpeakers());
    auto& main = *rig.main;
    const int64_t p = rig.offsetOf (1) + at (1.0);
    main.sessionSource.setNextReadPosition (p);

    // Refused with warp off, and in the Original view: nothing changes.
    main.addWarpMarkerAtPlayhead();
    EXPECT_EQ (rig.status(), warpTexts::warpIsOff);
    main.session.warpOn = true;
    main.timeline.setTimedView (false);
    main.addWarpMarkerAtPlayhead();
    EXPECT_EQ (rig.status(), warpTexts::timedViewOnly);
    main.timeline.setTimedView (true);
    EXPECT_TRUE (rig.clip (1).warp.empty());
    EXPECT_EQ (rig.steps(), 1u);

    // The clip under the playhead gets its end anchors and a marker where that moment plays now.
    main.addWarpMarkerAtPlayhead();
    const auto& warp = rig.clip (1).warp;
    ASSERT_EQ (warp.size(), 3u);
    EXPECT_EQ (warp[1].source, at (1.0));
    EXPECT_EQ (warp[1].destination, at (1.0));
    EXPECT_EQ (main.timeline.selectedClipIds.count (1), 1u);
    EXPECT_EQ (rig.undoLabel(), "Add warp marker");
    EXPECT_TRUE (rig.status().startsWith ("3 warp markers in this clip"));

    // Within reach of that marker nothing is added and no step is recorded.
    main.sessionSource.setNextReadPosition (p + 100);
    main.addWarpMarkerAtPlayhead();
    EXPECT_EQ (rig.clip (1).warp.size(), 3u);
    EXPECT_EQ (rig.steps(), 2u);

    // The audio range counts from its start inclusive to its end exclusive.
    const int64_t edges[] = { rig.offsetOf (1) + rig.clip (1).audioEnd, rig.offsetOf (1) + rig.clip (1).audioStart };
    main.timeline.selectedClipIds.clear();
    rig.clip (1).warp.clear();
    main.sessionSource.setNextReadPosition (edges[0]);
    main.addWarpMarkerAtPlayhead();
    EXPECT_TRUE (rig.clip (1).warp.empty());
    main.sessionSource.setNextReadPosition (edges[1]);
    main.addWarpMarkerAtPlayhead();
    EXPECT_EQ (rig.clip (1).warp.size(), 2u);  // at its start: the anchors only

    main.sessionSource.setNextReadPosition (main.timedLayout.length + at (1.0));
    main.addWarpMarkerAtPlayhead();
    EXPECT_EQ (rig.status(), warpTexts::noClipUnderPlayhead);
}

TEST (WarpCommands, markerAtThePlayheadPicksOneOfOverlappingClips)
{
    // Three clips held at one timeline position: two on track 0, one on track 1.
    auto session = test::twoSpeakers();
    for (auto& clip : session.edit.clips)
    {
        clip.locked = true;
        clip.lockedAt = at (1.0);
    }
    session.warpOn = true;

    struct Case
    {
        std::set<int> selected;
        int currentTrack;
        int expected;
    };
    for (const auto& c : { Case { { 3 }, 1, 3 }, Case { {}, 1, 2 }, Case { {}, 0, 1 }, Case { {}, 5, 1 },
                           Case { { 2, 3 }, 0, 2 } })
    {
        WarpRig rig (session);
        rig.main->timeline.selectedClipIds = c.selected;
        rig.main->timeline.currentTrack = c.currentTrack;
        rig.main->sessionSource.setNextReadPosition (at (1.5));
        rig.main->addWarpMarkerAtPlayhead();

        for (int id : { 1, 2, 3 })
            EXPECT_EQ (rig.clip (id).warp.size(), id == c.expected ? 3u : 0u) << "expected clip " << c.expected;
    }
}

TEST (WarpCommands, markersAtWords)
{
    WarpRig rig (test::twoSpeakers());
    auto& main = *rig.main;
    main.session.warpOn = true;

    main.addWarpMarkersAtWords();
    EXPECT_EQ (rig.status(), warpTexts::selectClipFirst);

    // Clip 1 runs 0.2 to 2.9 s; its words start every 0.4 s from 0.5 s, and 30 ms are kept clear of
    // its ends.
    main.timeline.selectedClipIds = { 1 };
    main.addWarpMarkersAtWords();
    const auto words = burstsBetween (0.23, 2.87);
    const auto& warp = rig.clip (1).warp;
    ASSERT_EQ (warp.size(), words.size() + 2);
    for (size_t i = 0; i < words.size(); ++i)
    {
        EXPECT_NEAR ((double) warp[i + 1].source, (double) words[i], (double) at (0.01));
        EXPECT_EQ (warp[i + 1].destination, warp[i + 1].source);  // nothing has moved
    }
    EXPECT_EQ (rig.status(), markersAtWordsText ((int) words.size() + 2));
    EXPECT_EQ (rig.undoLabel(), "Add warp markers at the words");

    // Every word start is taken now: the second time adds nothing and records nothing.
    main.addWarpMarkersAtWords();
    EXPECT_EQ (rig.status(), warpTexts::noMoreWordStarts);
    EXPECT_EQ (rig.steps(), 2u);
}

TEST (WarpCommands, wordsToGrid)
{
    WarpRig rig (test::twoSpeakers());
    auto& main = *rig.main;
    main.session.warpOn = true;
    main.timeline.samplesPerPixel = 100.0;  // a 100 ms grid step is 48 pixels: not widened

    main.warpToGrid();
    EXPECT_EQ (rig.status(), warpTexts::selectClipFirst);
    main.timeline.selectedClipIds = { 1 };
    main.timeline.gridMs = 0;
    main.warpToGrid();
    EXPECT_EQ (rig.status(), warpTexts::gridFirst);

    // A clip without markers gets them at its words first; then each word moves to its grid line.
    main.timeline.gridMs = 100;
    main.warpToGrid();
    const auto words = burstsBetween (0.23, 2.87);
    const auto step = at (0.1), offset = rig.offsetOf (1);
    const auto& warp = rig.clip (1).warp;
    ASSERT_EQ (warp.size(), words.size() + 2);
    int moved = 0;
    for (size_t k = 1; k + 1 < warp.size(); ++k)
    {
        EXPECT_EQ ((warp[k].destination + offset) % step, 0) << k;
        moved += warp[k].destination != warp[k].source ? 1 : 0;
    }
    EXPECT_GT (moved, 0);
    EXPECT_EQ (rig.status(), wordsToGridText (moved, 0));
    EXPECT_EQ (rig.undoLabel(), "Warp to the grid");
    EXPECT_EQ (warp.front(), (WarpMarker { rig.clip (1).audioStart, rig.clip (1).audioStart }));
    EXPECT_EQ (warp.back(), (WarpMarker { rig.clip (1).audioEnd, rig.clip (1).audioEnd }));

    main.warpToGrid();
    EXPECT_EQ (rig.status(), warpTexts::onTheGridAlready);
    EXPECT_EQ (rig.steps(), 2u);
}

TEST (WarpCommands, regressionWordsToGridThatChangesNothingSaysWhy)
{
    // Used to answer "on the grid already" (or push an empty step) whatever kept the markers still.
    WarpRig rig (test::twoSpeakers());
    auto& main = *rig.main;
    main.session.warpOn = true;
    main.timeline.samplesPerPixel = 100.0;
    main.timeline.gridMs = 100;
    const auto step = at (0.1), offset = rig.offsetOf (1);

    // Only the end anchors: nothing between them to pull, nothing off the grid.
    auto& clip = rig.clip (1);
    clip.warp = { { clip.audioStart, clip.audioStart }, { clip.audioEnd, clip.audioEnd } };
    main.timeline.selectedClipIds = { 1 };
    main.warpToGrid();
    EXPECT_EQ (rig.status(), warpTexts::onTheGridAlready);

    // Two markers 20 ms apart, bound for grid lines 100 ms apart: either move would stretch the
    // speech between them to three times its length.
    const int64_t line = ((at (1.0) + offset) / step) * step - offset;
    const int64_t source = line + at (0.04);
    clip.warp = { { clip.audioStart, clip.audioStart }, { source, source }, { source + at (0.02), source + at (0.02) },
                  { clip.audioEnd, clip.audioEnd } };
    const auto before = clip.warp;
    main.warpToGrid();
    EXPECT_EQ (rig.clip (1).warp, before);
    EXPECT_EQ (rig.status(), wordsToGridUnchangedText (2));
    EXPECT_EQ (rig.steps(), 1u);
}

TEST (WarpCommands, regressionWordsToGridWithNothingToMoveUsesTheCommandsOwnTexts)
{
    // Nothing moved used to be told in texts of its own ("Nothing pulled onto the grid: ..."); it is
    // "on the grid already", or the count of markers too far to move, as when some did move, less
    // the undo hint, since no step was made.
    EXPECT_EQ (wordsToGridUnchangedText (0), "The selected clips' markers are on the grid already.");
    EXPECT_EQ (wordsToGridUnchangedText (2),
               "0 words pulled onto the grid; 2 left where they were (too far for a clean stretch: drag those by hand).");
    EXPECT_EQ (wordsToGridText (0, 2), wordsToGridUnchangedText (2).dropLastCharacters (1) + ". Ctrl+Z puts them back.");
}

TEST (WarpCommands, pullingMarkersOntoTheGrid)
{
    const auto grid = [] (int64_t x) { return (x + 500) / 1000 * 1000; };  // lines every 1000 samples
    struct Case
    {
        const char* name;
        std::vector<WarpMarker> markers;
        int64_t offset;
        std::vector<int64_t> destinations;  // afterwards
        int moved, left, tied;
    };
    const Case cases[] = {
        { "onto its line", { { 0, 0 }, { 4200, 4200 }, { 10000, 10000 } }, 0, { 0, 4000, 10000 }, 1, 0, 0 },
        { "through the clip's offset", { { 0, 0 }, { 4200, 4200 }, { 10000, 10000 } }, 350, { 0, 4650, 10000 }, 1, 0, 0 },
        { "end anchors stay", { { 100, 100 }, { 4200, 4200 }, { 9900, 9900 } }, 0, { 100, 4000, 9900 }, 1, 0, 0 },
        { "the nearer of two goes", { { 0, 0 }, { 3700, 3700 }, { 4100, 4100 }, { 10000, 10000 } }, 0,
          { 0, 3700, 4000, 10000 }, 1, 0, 1 },
        { "the earlier at equal distance", { { 0, 0 }, { 3800, 3800 }, { 4200, 4200 }, { 10000, 10000 } }, 0,
          { 0, 4000, 4200, 10000 }, 1, 0, 1 },
        { "beyond twice the speed", { { 0, 0 }, { 1400, 1400 }, { 1600, 1600 }, { 10000, 10000 } }, 0,
          { 0, 1400, 1600, 10000 }, 0, 2, 0 },
        { "only the anchors", { { 0, 0 }, { 10000, 10000 } }, 0, { 0, 10000 }, 0, 0, 0 },
        { "nothing", {}, 0, {}, 0, 0, 0 },
        // On its line already, beside a stretch steeper than twice: not counted as left.
        { "on the line already", { { 0, 0 }, { 800, 2000 }, { 10000, 10000 } }, 0, { 0, 2000, 10000 }, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        auto markers = c.markers;
        const auto pull = pullWarpMarkersToGrid (markers, markers.empty() ? 0 : markers.front().source,
                                                 markers.empty() ? 0 : markers.back().source, c.offset, grid);
        std::vector<int64_t> destinations;
        for (const auto& m : markers)
            destinations.push_back (m.destination);

        EXPECT_EQ (destinations, c.destinations) << c.name;
        EXPECT_EQ (pull.moved, c.moved) << c.name;
        EXPECT_EQ (pull.left, c.left) << c.name;
        EXPECT_EQ (pull.tied, c.tied) << c.name;
        for (size_t k = 0; k < markers.size(); ++k)
            EXPECT_EQ (markers[k].source, c.markers[k].source) << c.name;
    }
}

TEST (WarpCommands, removingMarkers)
{
    WarpRig rig (test::twoSpeakers());
    auto& main = *rig.main;
    main.session.warpOn = true;
    for (int id : { 1, 3 })
        main.setClipWarpMarkers (id, oneMoved (rig.clip (id), rig.clip (id).start + at (0.5), at (0.05)), true);
    const auto steps = rig.steps();

    main.removeWarpMarkers ({ 1, 2 }, false);
    EXPECT_TRUE (rig.clip (1).warp.empty());
    EXPECT_EQ (rig.clip (3).warp.size(), 3u);
    EXPECT_EQ (rig.status(), "3 warp markers removed: those clips play as recorded.");
    EXPECT_EQ (rig.undoLabel(), "Remove warp markers");

    main.removeWarpMarkers ({}, true);
    EXPECT_TRUE (rig.clip (3).warp.empty());
    EXPECT_EQ (rig.status(), "3 warp markers removed: every clip plays as recorded.");
    EXPECT_EQ (rig.undoLabel(), "Remove all warp markers");

    // Nothing left to remove: no text, no step.
    main.statusLine.setText ("before", juce::dontSendNotification);
    main.removeWarpMarkers ({}, true);
    EXPECT_EQ (rig.status(), "before");
    EXPECT_EQ (rig.steps(), steps + 2);

    // Undo brings the markers back with the clips.
    main.undo();
    EXPECT_EQ (rig.clip (3).warp.size(), 3u);
}

TEST (WarpCommands, dragsApplyLiveAndRecordOnRelease)
{
    WarpRig rig (test::twoSpeakers());
    auto& main = *rig.main;
    main.session.warpOn = true;
    const int version = main.planVersion;

    // Live values: the clip follows (normalised) but nothing is re-timed or recorded.
    auto live = oneMoved (rig.clip (1), at (1.0), at (0.02));
    live.push_back ({ at (1.0) + 10, at (1.0) + 10 });  // too close to the marker before: dropped
    main.setClipWarpMarkers (1, live, false);
    EXPECT_EQ (rig.clip (1).warp.size(), 3u);
    EXPECT_EQ (main.planVersion, version);
    EXPECT_EQ (rig.steps(), 1u);

    main.setClipWarpMarkers (1, oneMoved (rig.clip (1), at (1.0), at (0.03)), true);
    EXPECT_GT (main.planVersion, version);
    EXPECT_EQ (rig.undoLabel(), "Warp");
    EXPECT_TRUE (main.recommendationDue);

    main.setClipWarpMarkers (1, {}, true);
    EXPECT_EQ (rig.undoLabel(), "Remove warp markers");
    EXPECT_EQ (rig.status(), warpTexts::markersRemoved);
}

TEST (WarpCommands, dragsPlayTheQuickRenderAndTheFullOneFollowsTheRelease)
{
    clearPrerenderCaches();
    WarpRig rig (test::twoSpeakers());
    auto& main = *rig.main;
    main.session.warpOn = true;
    const auto ownRender = [&] (const std::vector<WarpMarker>& markers, WarpQuality quality)
    {
        const auto& clip = rig.clip (1);
        int64_t start = 0;
        return prerenderWarped (*main.session.tracks[0].audio, main.session.sampleRate, clip.audioStart, clip.audioEnd,
                                markers, 0, start, quality);
    };

    // Each live step plays the quick render of its markers; nothing is rendered in full yet.
    const auto live = oneMoved (rig.clip (1), at (1.0), at (0.03));
    const auto renders = getPrerenderCacheStats();
    main.setClipWarpMarkers (1, live, false);
    EXPECT_EQ (playingItem (main, 0, 0).prerendered, ownRender (live, WarpQuality::preview));
    EXPECT_EQ (getPrerenderCacheStats().warpedRenders, renders.warpedRenders);

    // The release keeps the quick render playing and records the step at once; the full render, made
    // on a worker, replaces it when it is handed back.
    main.setClipWarpMarkers (1, live, true);
    EXPECT_EQ (rig.undoLabel(), "Warp");
    EXPECT_EQ (playingItem (main, 0, 0).prerendered, ownRender (live, WarpQuality::preview));
    rig.settle();
    EXPECT_EQ (getPrerenderCacheStats().warpedRenders, renders.warpedRenders + 1);
    EXPECT_EQ (playingItem (main, 0, 0).prerendered, ownRender (live, WarpQuality::full));
    EXPECT_EQ (getPrerenderCacheStats().previewRenders, renders.previewRenders + 1);
}

TEST (WarpCommands, aFullRenderOutdatedBeforeItArrivesIsDropped)
{
    // Undo, a new drag or another session before the worker hands back its plan: the plan that plays
    // then is the newer one, whatever the worker finishes later.
    for (const char* change : { "undo", "drag", "close" })
    {
        SCOPED_TRACE (change);
        clearPrerenderCaches();
        WarpRig rig (test::twoSpeakers());
        auto& main = *rig.main;
        main.session.warpOn = true;
        main.setClipWarpMarkers (1, oneMoved (rig.clip (1), at (1.0), at (0.03)), true);

        const std::string what = change;
        if (what == "undo")
            main.undo();
        else if (what == "drag")
            main.setClipWarpMarkers (1, oneMoved (rig.clip (1), at (1.0), at (0.05)), false);
        else
            main.installSession (test::twoSpeakers(), {});

        const auto* newer = SessionSourceTestAccess::plan (main.sessionSource);
        rig.settle();
        EXPECT_EQ (SessionSourceTestAccess::plan (main.sessionSource), newer);
    }
}

TEST (WarpCommands, regressionFinalRetimeRestretchesOnlyTheChangedClip)
{
    // A warp change used to render every warped clip again; the caches keep the unchanged ones.
    clearPrerenderCaches();
    WarpRig rig (test::twoSpeakers());
    auto& main = *rig.main;
    main.session.warpOn = true;
    for (int id : { 1, 2, 3 })
        main.setClipWarpMarkers (id, oneMoved (rig.clip (id), rig.clip (id).start + at (0.5), at (0.04)), true);
    rig.settle();
    buildRenderPlan (main.session, main.timedLayout, true);

    const auto before = getPrerenderCacheStats().warpedRenders;
    main.setClipWarpMarkers (2, oneMoved (rig.clip (2), rig.clip (2).start + at (0.5), at (0.08)), true);
    rig.settle();
    const auto plan = buildRenderPlan (main.session, main.timedLayout, true);
    EXPECT_EQ (getPrerenderCacheStats().warpedRenders - before, 1);

    int warpedItems = 0;
    for (const auto& track : plan->tracks)
        for (const auto& item : track.items)
            warpedItems += item.prerendered != nullptr ? 1 : 0;
    EXPECT_EQ (warpedItems, 3);
}

TEST (WarpCommands, warpSwitch)
{
    WarpRig rig (test::twoSpeakers());
    auto& main = *rig.main;
    main.setClipWarpMarkers (1, oneMoved (rig.clip (1), at (1.0), at (0.02)), true);
    main.timeline.selectedClipIds = { 1 };
    const int version = main.planVersion;
    const auto steps = rig.steps();

    main.setWarpEnabled (true);
    EXPECT_TRUE (main.session.warpOn);
    EXPECT_TRUE (main.timeline.warpMode);
    EXPECT_GT (main.planVersion, version);
    EXPECT_TRUE (main.titleMarkedUnsaved);
    EXPECT_EQ (rig.status(), warpTexts::warpOn);
    EXPECT_EQ (main.toolsDock.rowOf (main.warpTab).note, "3 markers");
    EXPECT_EQ (main.warpPanel.state.selectedClips, 1);
    EXPECT_EQ (main.warpPanel.state.selectedMarkers, 3);
    EXPECT_EQ (main.warpPanel.state.markersInShow, 3);

    main.setWarpEnabled (false);
    EXPECT_FALSE (main.timeline.warpMode);
    EXPECT_EQ (rig.status(), warpTexts::warpOff);
    EXPECT_EQ (main.toolsDock.rowOf (main.warpTab).note, "off");
    EXPECT_EQ (rig.clip (1).warp.size(), 3u);  // kept, only not heard
    EXPECT_EQ (rig.steps(), steps);            // switches are not undone

    // Without tracks the switch does nothing.
    WarpRig empty ({});
    empty.main->setWarpEnabled (true);
    EXPECT_FALSE (empty.main->session.warpOn);
}

TEST (WarpCommands, tempo)
{
    WarpRig rig (test::twoSpeakers());
    auto& main = *rig.main;

    struct Case
    {
        double bpm;
        int64_t barOne;
        double storedBpm;
        int64_t storedBarOne;
    };
    for (const auto& c : { Case { 10.0, -5, 20.0, 0 }, Case { 500.0, at (1.0), 400.0, at (1.0) },
                           Case { 133.3, 7, 133.3, 7 } })
    {
        main.setTempo (true, c.bpm, c.barOne, true);
        EXPECT_DOUBLE_EQ (main.session.bpm, c.storedBpm);
        EXPECT_EQ (main.session.barOne, c.storedBarOne);
        EXPECT_DOUBLE_EQ (main.timeline.tempoBpm, c.storedBpm);
        EXPECT_EQ (main.timeline.barOnePosition, c.storedBarOne);
    }
    main.setTempo (false, 120.0, 0, true);

    // Turning the tempo on turns a grid that is off on; turning it off leaves the grid as it is.
    main.timeline.gridMs = 0;
    main.setTempo (true, 120.0, 0, true);
    EXPECT_GT (main.timeline.gridMs, 0);
    EXPECT_EQ (rig.status(), "Tempo 120.0 BPM: the grid and the ruler in bars and beats (right-click the ruler for the grid).");
    main.setTempo (false, 120.0, 0, true);
    EXPECT_GT (main.timeline.gridMs, 0);
    EXPECT_EQ (main.timeline.tempoBpm, 0.0);
    EXPECT_EQ (rig.status(), warpTexts::tempoOff);

    main.setTempo (true, 120.0, at (1.5), true);
    EXPECT_EQ (rig.status(), "Bar 1 starts at 0:01.50.");

    // Dragging the tempo changes the grid live, without a text or an unsaved mark.
    main.titleMarkedUnsaved = false;
    main.statusLine.setText ("before", juce::dontSendNotification);
    main.setTempo (true, 90.0, at (1.5), false);
    EXPECT_DOUBLE_EQ (main.timeline.tempoBpm, 90.0);
    EXPECT_EQ (rig.status(), "before");
    EXPECT_FALSE (main.titleMarkedUnsaved);
    main.setTempo (true, 90.0, at (1.5), true);
    EXPECT_TRUE (main.titleMarkedUnsaved);

    main.session.warpOn = true;
    main.warpSummaryText();
    EXPECT_EQ (main.toolsDock.rowOf (main.warpTab).note, "0 markers, 90.0 BPM");
    EXPECT_EQ (rig.steps(), 1u);  // the tempo is never an undo step
}

TEST (WarpCommands, toolNote)
{
    EXPECT_EQ (warpToolNote (false, true, 3, true, 120.0), "");
    EXPECT_EQ (warpToolNote (true, false, 3, true, 120.0), "off");
    EXPECT_EQ (warpToolNote (true, true, 1, false, 120.0), "1 marker");
    EXPECT_EQ (warpToolNote (true, true, 0, true, 97.26), "0 markers, 97.3 BPM");
}
