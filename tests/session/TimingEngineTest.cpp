#include "session/TimingEngine.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;

int64_t sec (double s) { return (int64_t) std::llround (s * rate); }

/** A line from `from` to `to` seconds that plays 0.1 s of audio on either side. */
Clip line (int32_t track, double from, double to, double roll = 0.1)
{
    return test::makeClip (track, std::max<int64_t> (0, sec (from) - sec (roll)), sec (from), sec (to),
                           sec (to) + sec (roll));
}

std::vector<TrackSync> twoTracks() { return std::vector<TrackSync> (2); }

TimedLayout layoutOf (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs = twoTracks(),
                      const TimingRules& rules = {})
{
    return computeTimedLayout (clips, syncs, rules, rate);
}
} // namespace

TEST (TimingEngine, ruleSamplesAtDefaultRules)
{
    const TimingRules r;
    EXPECT_EQ (ruleSamples (r.leadIn, rate), 12000);
    EXPECT_EQ (ruleSamples (r.minReply, rate), 4800);
    EXPECT_EQ (ruleSamples (r.maxReply, rate), 16800);
    EXPECT_EQ (ruleSamples (r.fixOverlap, rate), 14400);
    EXPECT_EQ (ruleSamples (r.maxPause, rate), 24000);
    EXPECT_EQ (ruleSamples (-1.0, rate), 0);
    EXPECT_EQ (ruleSamples (std::nan (""), rate), 0);
}

TEST (TimingEngine, workedExampleGivesTheStatedLayout)
{
    const std::vector<Clip> clips { line (0, 2.0, 5.0), line (1, 3.0, 3.5), line (1, 6.0, 8.0),
                                    line (0, 7.8, 10.0), line (0, 12.0, 13.0) };
    const auto layout = layoutOf (clips);
    EXPECT_EQ (layout.starts, (std::vector<int64_t> { 12000, 60000, 172800, 273600, 403200 }));
    EXPECT_EQ (layout.length, 480000);
}

TEST (TimingEngine, cutTimeIsTakenOutOfTheGap)
{
    std::vector<Clip> clips { line (0, 2.0, 5.0, 0.0), line (0, 5.2, 7.8, 0.0), line (0, 8.0, 9.0, 0.0) };
    clips[1].struck = true;

    // Without cut the 3 s gap becomes the 0.5 s pause.
    auto layout = layoutOf (clips);
    EXPECT_EQ (layout.starts[1], -1);
    EXPECT_EQ (layout.starts[2] - (layout.starts[0] + sec (3.0)), sec (0.5));

    // Cut: 3.0 s less the cut span's 2.6 s leaves 0.4 s.
    clips[1].cut = true;
    layout = layoutOf (clips);
    EXPECT_EQ (layout.starts[2] - (layout.starts[0] + sec (3.0)), sec (0.4));
}

TEST (TimingEngine, cutSpansIgnoreOtherSpeakersAudioAndThirdSpeakers)
{
    // A: 2-5 and 8-9; A's 5.2-7.8 is cut; B talks 6.0-6.5 inside the cut stretch.
    std::vector<Clip> clips { line (0, 2.0, 5.0, 0.0), line (0, 5.2, 7.8, 0.0), line (0, 8.0, 9.0, 0.0),
                              line (1, 6.0, 6.5, 0.0) };
    clips[1].struck = clips[1].cut = true;
    auto layout = layoutOf (clips);
    // B's line carries the chain; A's reply after B: gap from 6.5 to 8.0 less the cut 6.5-7.8 = 0.2 s.
    EXPECT_EQ (layout.starts[2] - (layout.starts[3] + sec (0.5)), sec (0.2));

    // A cut on a third speaker's track does not shorten a gap between A and B.
    std::vector<Clip> three { line (0, 2.0, 5.0, 0.0), line (2, 5.2, 5.3, 0.0), line (1, 5.4, 6.0, 0.0) };
    three[1].struck = three[1].cut = true;
    layout = layoutOf (three, std::vector<TrackSync> (3));
    EXPECT_EQ (layout.starts[2] - (layout.starts[0] + sec (3.0)), ruleSamples (0.35f, rate));
}

TEST (TimingEngine, edgeCases)
{
    EXPECT_EQ (layoutOf ({}).length, 0);

    std::vector<Clip> struck { line (0, 1.0, 2.0) };
    struck[0].struck = true;
    auto layout = layoutOf (struck);
    EXPECT_EQ (layout.starts, std::vector<int64_t> { -1 });
    EXPECT_EQ (layout.length, 0);
    EXPECT_FALSE (layout.isPlaced (0));
    EXPECT_FALSE (layout.isPlaced (5));

    // An empty line is left out.
    EXPECT_EQ (layoutOf ({ line (0, 1.0, 1.0) }).starts[0], -1);

    // A first line earlier than the lead-in stays; a head longer than the lead-in is kept whole.
    EXPECT_EQ (layoutOf ({ line (0, 0.1, 1.0, 0.05) }).starts[0], sec (0.1));
    EXPECT_EQ (layoutOf ({ line (0, 2.0, 3.0, 0.5) }).starts[0], sec (0.5));

    // Length is at least the tail.
    EXPECT_GE (layoutOf ({ line (0, 0.0, 0.0001, 0.0) }).length, ruleSamples (0.5f, rate));
}

TEST (TimingEngine, gapsOverlapsAndPauses)
{
    const int64_t fixS = ruleSamples (0.3f, rate), minReplyS = ruleSamples (0.1f, rate);

    struct Case
    {
        const char* what;
        int32_t secondTrack;
        int64_t secondStartFromFirstEnd;  // samples
        int64_t expectedDistance;         // from the first line's timed end
    };
    const Case cases[] {
        { "zero gap, same speaker", 0, 0, 0 },
        { "zero gap, other speaker", 1, 0, minReplyS },
        { "overlap exactly fixS deep is fixed", 1, -fixS, minReplyS },
        { "one sample deeper is kept", 1, -fixS - 1, -fixS - 1 },
        { "overlap with the same speaker is kept", 0, -100, -100 },
    };

    for (const auto& c : cases)
    {
        Clip first = line (0, 2.0, 5.0, 0.0);
        Clip second;
        second.track = c.secondTrack;
        second.start = second.audioStart = first.end + c.secondStartFromFirstEnd;
        second.end = second.audioEnd = second.start + sec (2.0);
        const auto layout = layoutOf ({ first, second });
        EXPECT_EQ (layout.starts[1] - (layout.starts[0] + sec (3.0)), c.expectedDistance) << c.what;
    }
}

TEST (TimingEngine, equalSyncedStartsOrderByTrackThenIndex)
{
    // Same start on tracks 1 and 0: track 0 comes first and gets the lead-in.
    const auto layout = layoutOf ({ line (1, 2.0, 3.0, 0.0), line (0, 2.0, 4.0, 0.0) });
    EXPECT_EQ (layout.starts[1], sec (0.25));
    EXPECT_EQ (layout.starts[0], sec (0.25));  // a 2 s overlap is kept: same start
}

TEST (TimingEngine, speakersOwnMaxPause)
{
    const std::vector<Clip> clips { line (0, 1.0, 2.0, 0.0), line (0, 4.0, 5.0, 0.0) };
    auto syncs = twoTracks();

    syncs[0].maxPause = 0.0f;
    auto layout = layoutOf (clips, syncs);
    EXPECT_EQ (layout.starts[1], layout.starts[0] + sec (1.0));

    syncs[0].maxPause = -1.0f;
    layout = layoutOf (clips, syncs);
    EXPECT_EQ (layout.starts[1], layout.starts[0] + sec (1.0) + sec (0.5));
}

TEST (TimingEngine, lockedDetachedPastedAndHoldShift)
{
    std::vector<Clip> clips { line (0, 1.0, 2.0, 0.0), line (1, 3.0, 4.0, 0.0), line (0, 6.0, 7.0, 0.0) };
    const auto free = layoutOf (clips);

    // Locked before everything else; lockedAt below the head is raised to the head.
    auto locked = clips;
    locked[1].locked = true;
    locked[1].lockedAt = sec (0.05);
    EXPECT_EQ (layoutOf (locked).starts[1], sec (0.05));
    locked[1].audioStart = locked[1].start - sec (0.2);
    EXPECT_EQ (layoutOf (locked).starts[1], sec (0.2));

    // An anchored line late on the timeline pushes the next line.
    auto anchored = clips;
    anchored[1].locked = true;
    anchored[1].lockedAt = sec (20.0);
    auto layout = layoutOf (anchored);
    EXPECT_EQ (layout.starts[1], sec (20.0));
    EXPECT_GT (layout.starts[2], sec (21.0));

    // Detached: the next line follows from where the rules would have put it.
    anchored[1].detached = true;
    layout = layoutOf (anchored);
    EXPECT_EQ (layout.starts[1], sec (20.0));
    EXPECT_EQ (layout.starts[2], free.starts[2]);
    EXPECT_GE (layout.length, sec (21.0));

    // Pasted as well: it takes no part in the chain but still counts for the length.
    anchored[1].pasted = true;
    layout = layoutOf (anchored);
    const auto withoutIt = [&]
    {
        auto c = clips;
        c[1].struck = true;
        return layoutOf (c);
    }();
    EXPECT_EQ (layout.starts[2], withoutIt.starts[2]);
    EXPECT_EQ (layout.length, sec (21.0) + ruleSamples (0.5f, rate));

    // holdShift moves the line and everything chained after it.
    auto held = clips;
    held[1].holdShift = sec (1.0);
    layout = layoutOf (held);
    EXPECT_EQ (layout.starts[1], free.starts[1] + sec (1.0));
    EXPECT_EQ (layout.starts[2], free.starts[2] + sec (1.0));
}

TEST (TimingEngine, syncAndDriftPlaceLines)
{
    TrackSync sync;
    sync.offset = 1000;
    sync.drift = 1.0e-4;
    sync.driftCentre = 48000;
    EXPECT_EQ (applyTrackSync (sync, 48000), 49000);
    EXPECT_EQ (applyTrackSync (sync, 48000 + 100000), 48000 + 100000 + 1000 + 10);
    EXPECT_EQ (syncedPosition ({ sync }, 0, 48000), 49000);
    EXPECT_EQ (syncedPosition ({ sync }, 1, 48000), 48000);
    EXPECT_EQ (syncedPosition ({ sync }, -1, 48000), 48000);
}

TEST (TimingEngine, lessBySyncedStartOrdersByStartThenTrack)
{
    std::vector<Clip> clips { line (1, 2.0, 3.0), line (0, 2.0, 3.0), line (0, 1.0, 3.0) };
    std::vector<TrackSync> syncs (2);
    std::vector<size_t> order { 0, 1, 2 };
    std::stable_sort (order.begin(), order.end(), lessBySyncedStart { clips, syncs });
    EXPECT_EQ (order, (std::vector<size_t> { 2, 1, 0 }));
}
