#include "session/PitchShifter.h"
#include "session/PrerenderCache.h"
#include "session/RenderPlan.h"
#include "session/WarpedClipRenderer.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;
constexpr int64_t margin = 4800;  // 0.1 s at 48 kHz

std::shared_ptr<TrackAudio> audioOf (std::vector<float> samples)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->samples = std::move (samples);
    return audio;
}

RenderItem itemOf (int64_t audioStart, int64_t audioEnd, int32_t pitch, std::vector<WarpMarker> warp = {})
{
    RenderItem item;
    item.source = item.audioStart = audioStart;
    item.destination = audioStart;
    item.length = audioEnd - audioStart;
    item.audioEnd = audioEnd;
    item.pitch = pitch;
    item.warp = std::move (warp);
    return item;
}

/** Cache counters relative to the moment this was made: the caches are process-wide. */
struct Renders
{
    PrerenderCacheStats before = getPrerenderCacheStats();

    int64_t pitched() const { return getPrerenderCacheStats().pitchedRenders - before.pitchedRenders; }
    int64_t warped() const { return getPrerenderCacheStats().warpedRenders - before.warpedRenders; }
    int64_t previews() const { return getPrerenderCacheStats().previewRenders - before.previewRenders; }
};
} // namespace

TEST (PrerenderCache, buffersCoverTheRangeWithItsMargins)
{
    clearPrerenderCaches();
    const auto speech = audioOf (test::makeSpeechLike (rate, 60000));

    // Pitched: clamped to the recording at both ends, and exactly the shift of that span.
    struct Case
    {
        int64_t audioStart, audioEnd, first, last;
    };
    for (const Case& c : { Case { 1000, 20000, 0, 24800 }, Case { 30000, 58000, 25200, 60000 },
                           Case { 10000, 20000, 5200, 24800 } })
    {
        int64_t start = -1;
        const auto buffer = prerenderPitched (*speech, rate, c.audioStart, c.audioEnd, 250, start);
        ASSERT_NE (buffer, nullptr);
        EXPECT_EQ (start, c.first);
        EXPECT_EQ (*buffer, pitchShiftClip (speech->data() + c.first, c.last - c.first, rate, 2.5));
    }

    // Warped: not clamped; before the recording the buffer reads silence.
    const std::vector<WarpMarker> markers { { 1000, 1000 }, { 6000, 7000 }, { 20000, 20000 } };
    int64_t start = 0;
    const auto warped = prerenderWarped (*speech, rate, 1000, 20000, markers, 0, start);
    ASSERT_NE (warped, nullptr);
    EXPECT_EQ (start, 1000 - margin);
    EXPECT_EQ (*warped,
               renderWarpedClip (speech->data(), speech->size(), rate, markers, 1000 - margin, 20000 + margin, 0.0));

    // An empty range gets nothing, but still its start.
    EXPECT_EQ (prerenderPitched (*speech, rate, 70000, 80000, 100, start), nullptr);
    EXPECT_EQ (start, 70000 - margin);
    EXPECT_EQ (prerenderWarped (*speech, rate, 500, 500 - 2 * margin, markers, 100, start), nullptr);
    EXPECT_EQ (start, 500 - margin);
}

TEST (PrerenderCache, unchangedClipsAreNeverRenderedTwice)
{
    clearPrerenderCaches();
    const auto speech = audioOf (test::makeSpeechLike (rate, 40000));
    const std::vector<WarpMarker> markers { { 5000, 5000 }, { 10000, 11000 }, { 20000, 20000 } };
    int64_t start = 0;

    const Renders renders;
    const auto a200 = prerenderPitched (*speech, rate, 5000, 20000, 200, start);
    const auto a300 = prerenderPitched (*speech, rate, 5000, 20000, 300, start);
    EXPECT_EQ (renders.pitched(), 2);
    EXPECT_EQ (prerenderPitched (*speech, rate, 5000, 20000, 200, start), a200);  // back to 200: the old entry
    EXPECT_EQ (renders.pitched(), 2);
    EXPECT_NE (a200, a300);

    const auto w = prerenderWarped (*speech, rate, 5000, 20000, markers, 0, start);
    EXPECT_EQ (prerenderWarped (*speech, rate, 5000, 20000, markers, 0, start), w);
    EXPECT_EQ (renders.warped(), 1);

    // The markers are part of the key: moving one by a sample renders again; so does a pitch.
    auto moved = markers;
    moved[1].destination += 1;
    EXPECT_NE (prerenderWarped (*speech, rate, 5000, 20000, moved, 0, start), w);
    EXPECT_NE (prerenderWarped (*speech, rate, 5000, 20000, markers, 100, start), w);
    EXPECT_EQ (renders.warped(), 3);
}

TEST (PrerenderCache, regressionPreviewKeepsTheCommittedRenderOfClipsTheDragLeavesAlone)
{
    // A preview plan used to render every warped clip again in preview, so each live step of a drag
    // re-stretched all of them; a clip with a committed render keeps it and only the dragged one renders.
    clearPrerenderCaches();
    const auto speech = audioOf (test::makeSpeechLike (rate, 60000));
    const std::vector<WarpMarker> still { { 10000, 10000 }, { 15000, 16000 }, { 20000, 20000 } };
    const std::vector<WarpMarker> dragged { { 30000, 30000 }, { 35000, 34000 }, { 40000, 40000 } };
    std::vector<RenderItem> committed { itemOf (10000, 20000, 0, still), itemOf (30000, 40000, 0, dragged) };
    prerenderItems (committed, *speech, rate, true);

    auto live = dragged;
    live[1].destination = 34500;
    std::vector<RenderItem> items { itemOf (10000, 20000, 0, still), itemOf (30000, 40000, 0, live) };

    const Renders renders;
    prerenderItems (items, *speech, rate, true, WarpQuality::preview);
    EXPECT_EQ (items[0].prerendered, committed[0].prerendered);
    EXPECT_NE (items[1].prerendered, nullptr);
    EXPECT_EQ (renders.previews(), 1);
    EXPECT_EQ (renders.warped(), 0);
}

TEST (PrerenderCache, fullCachesEmptyButBuffersInUseLive)
{
    clearPrerenderCaches();
    const auto tiny = audioOf (test::makeSpeechLike (rate, 200));
    int64_t start = 0;

    const auto first = prerenderPitched (*tiny, rate, 0, 200, 1, start);
    const auto kept = *first;
    for (int32_t cents = 2; cents <= 201; ++cents)
        prerenderPitched (*tiny, rate, 0, 200, cents, start);
    EXPECT_EQ (getPrerenderCacheStats().pitchedEntries, 201u);

    // The 202nd distinct render empties the cache before it goes in; the first buffer lives on.
    prerenderPitched (*tiny, rate, 0, 200, 202, start);
    EXPECT_EQ (getPrerenderCacheStats().pitchedEntries, 1u);
    EXPECT_EQ (*first, kept);

    const Renders renders;
    prerenderPitched (*tiny, rate, 0, 200, 1, start);
    EXPECT_EQ (renders.pitched(), 1);
}

TEST (PrerenderCache, itemsGetTheBufferTheirEditsNeed)
{
    clearPrerenderCaches();
    const auto speech = audioOf (test::makeSpeechLike (rate, 60000));
    const std::vector<WarpMarker> moved { { 10000, 10000 }, { 15000, 16000 }, { 20000, 20000 } };
    const std::vector<WarpMarker> identity { { 30000, 30000 }, { 40000, 40000 } };

    std::vector<RenderItem> items { itemOf (10000, 20000, 0, moved), itemOf (30000, 40000, 150, identity),
                                    itemOf (45000, 50000, 0, identity), itemOf (50000, 50000, 700, moved) };

    const Renders renders;
    prerenderItems (items, *speech, rate, true);
    EXPECT_NE (items[0].prerendered, nullptr);  // warped
    EXPECT_EQ (items[0].prerenderStart, 10000 - margin);
    EXPECT_NE (items[1].prerendered, nullptr);  // pitched; identity markers don't warp
    EXPECT_EQ (items[1].prerenderStart, 30000 - margin);
    EXPECT_EQ (items[2].prerendered, nullptr);  // nothing to do
    EXPECT_EQ (items[3].prerendered, nullptr);  // empty audio range
    EXPECT_EQ (renders.warped(), 1);
    EXPECT_EQ (renders.pitched(), 1);

    // With the warp switch off the markers go: a pitched clip with moved markers uses the pitched cache.
    std::vector<RenderItem> unwarped { itemOf (10000, 20000, 400, moved) };
    prerenderItems (unwarped, *speech, rate, false);
    EXPECT_TRUE (unwarped[0].warp.empty());
    EXPECT_NE (unwarped[0].prerendered, nullptr);
    EXPECT_EQ (renders.warped(), 1);
    EXPECT_EQ (renders.pitched(), 2);
}

TEST (PrerenderCache, regressionNewRecordingAtAReusedAddressIsRenderedAfresh)
{
    // The caches used to know a recording by its address and length. A recording decoded into memory
    // an earlier one had freed (same address, same length) got the earlier one's pitched or warped
    // audio, which then played and exported. They now key on the recording's serial number and the
    // session rate.
    clearPrerenderCaches();
    const int64_t length = 30000;
    int64_t start = 0;

    auto first = audioOf (test::makeSine (440.0, rate, length));
    const auto stale = prerenderPitched (*first, rate, 10000, 20000, 1200, start);
    first.reset();

    // Likely the very block just freed; right whether it is or not.
    const auto second = audioOf (test::makeSine (1000.0, rate, length));
    const auto fresh = prerenderPitched (*second, rate, 10000, 20000, 1200, start);
    EXPECT_NE (fresh, stale);
    EXPECT_EQ (*fresh, pitchShiftClip (second->data() + start, 20000 + margin - start, rate, 12.0));

    // The same recording at another session rate is another entry, also where the margins (0.1 s,
    // rounded) come out the same and only the rate tells the keys apart.
    const Renders renders;
    constexpr double nearRate = 47996.0;
    int64_t nearStart = 0;
    prerenderPitched (*second, nearRate, 10000, 20000, 1200, nearStart);
    EXPECT_EQ (nearStart, start);
    EXPECT_EQ (renders.pitched(), 1);

    const std::vector<WarpMarker> markers { { 10000, 10000 }, { 15000, 16000 }, { 20000, 20000 } };
    const auto at48k = prerenderWarped (*second, rate, 10000, 20000, markers, 0, start);
    const auto atNearRate = prerenderWarped (*second, nearRate, 10000, 20000, markers, 0, nearStart);
    EXPECT_EQ (renders.warped(), 2);
    EXPECT_EQ (*atNearRate, renderWarpedClip (second->data(), second->size(), nearRate, markers, 10000 - margin,
                                              20000 + margin, 0.0));
}

TEST (PrerenderCache, renderPlansPlayPitchedAndWarpedClips)
{
    clearPrerenderCaches();
    const int64_t length = 96000;
    Session session;
    Track track;
    track.audio = audioOf (test::makeSine (1000.0, rate, length));
    session.tracks.push_back (track);
    session.edit.syncs.push_back ({});

    Clip clip;
    clip.audioStart = clip.start = 8000;
    clip.audioEnd = clip.end = 88000;
    clip.pitch = 1200;
    session.edit.clips.push_back (clip);

    TimedLayout layout;
    layout.starts = { 8000 };
    layout.length = length;

    const auto mixOf = [&] (const RenderPlan& plan)
    {
        std::vector<float> left ((size_t) length), right ((size_t) length), scratch ((size_t) length);
        plan.render (0, (int32_t) length, left.data(), right.data(), scratch.data(), nullptr);
        return left;
    };

    const Renders renders;
    const auto plan = buildRenderPlan (session, layout, true);
    ASSERT_NE (plan->tracks[0].items[0].prerendered, nullptr);
    EXPECT_NEAR (test::dominantFrequency (mixOf (*plan), 48000 - 16384, rate), 2000.0, 12.0);

    // Rebuilding without changes renders nothing and shares the buffer.
    const auto again = buildRenderPlan (session, layout, true);
    EXPECT_EQ (again->tracks[0].items[0].prerendered, plan->tracks[0].items[0].prerendered);
    EXPECT_EQ (renders.pitched(), 1);

    // A warp marker plays only while the session's warp switch is on.
    session.edit.clips[0].warp = { { 8000, 8000 }, { 40000, 44000 }, { 88000, 88000 } };
    EXPECT_EQ (buildRenderPlan (session, layout, true)->tracks[0].items[0].prerendered,
               plan->tracks[0].items[0].prerendered);
    EXPECT_EQ (renders.warped(), 0);

    session.warpOn = true;
    const auto warped = buildRenderPlan (session, layout, true);
    ASSERT_NE (warped->tracks[0].items[0].prerendered, nullptr);
    EXPECT_EQ (renders.warped(), 1);
    EXPECT_NEAR (test::dominantFrequency (mixOf (*warped), 60000 - 16384, rate), 2000.0, 20.0);

    // While a marker is dragged the plan plays the quick render, kept apart: the value the release
    // commits is rendered in full even when a preview of it exists.
    session.edit.clips[0].warp[1].destination = 46000;
    const auto live = buildRenderPlan (session, layout, true, WarpQuality::preview);
    ASSERT_NE (live->tracks[0].items[0].prerendered, nullptr);
    EXPECT_EQ (renders.previews(), 1);
    EXPECT_EQ (renders.warped(), 1);
    EXPECT_NEAR (test::dominantFrequency (mixOf (*live), 60000 - 16384, rate), 2000.0, 20.0);

    const auto committed = buildRenderPlan (session, layout, true);
    EXPECT_NE (committed->tracks[0].items[0].prerendered, live->tracks[0].items[0].prerendered);
    EXPECT_EQ (renders.warped(), 2);
    EXPECT_EQ (buildRenderPlan (session, layout, true, WarpQuality::preview)->tracks[0].items[0].prerendered,
               live->tracks[0].items[0].prerendered)
        << "a drag held still renders nothing again";
    EXPECT_EQ (renders.previews(), 1);
}
