/*
 * Checks that originalToTimed and timedToOriginal convert positions between the original timeline
 * and a Timed layout, both through a TimedLayout and through its bare starts vector, and that the
 * two overloads agree. One table of clips, per-track syncs and placed starts drives every case. A
 * position inside a placed line keeps its distance from that line's start. A position outside
 * every placed line goes to the end of the line that ended last before it. A second test covers
 * empty layouts, too few starts and tracks without a sync entry.
 */
#include "session/TimeMaps.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
// Keeps the case tables short; start and end are in the track's own samples, before sync.
Clip line (int32_t track, int64_t start, int64_t end) { return test::makeLine (track, start, end); }
} // namespace

TEST (TimeMaps, originalAndTimedMapBothWays)
{
    // Track 1 sits 1000 samples later. Lines (original spans): A 0..100 on track 0, B 1200..1300
    // (track 1 at 200..300), C 400..500 struck, D 600..700. Timed: A at 50, B at 170, D at 300.
    const std::vector<Clip> clips { line (0, 0, 100), line (1, 200, 300), line (0, 400, 500), line (0, 600, 700) };
    // Track 0 has a default sync and track 1 is offset by 1000, so B's 200..300 on its track sits
    // at 1200..1300.
    const std::vector<TrackSync> syncs { {}, { 1000 } };
    // The -1 marks the struck C as not placed, so no position maps into it.
    const TimedLayout layout { { 50, 170, -1, 300 }, 1000 };

    struct Case
    {
        const char* what;
        int64_t original, timed;
    };

    // Worked case: 30 lies in A (0..100) placed at 50, giving 50 + 30 = 80; 1250 lies in B
    // (1200..1300 after sync) placed at 170, giving 170 + 50 = 220.
    const Case toTimed[] {
        { "before every line", -10, 0 },
        { "inside A, same distance from its start", 30, 80 },
        { "in the gap after A: A's timed end", 150, 150 },
        { "inside the struck C: the end of A, which ended last", 450, 150 },
        { "inside D", 650, 350 },
        { "after D, before B: D's timed end", 800, 400 },
        { "inside B, through its track offset", 1250, 220 },
        { "after everything: the line that ended last, B", 5000, 270 },
    };

    for (const auto& c : toTimed)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (originalToTimed (clips, syncs, layout, c.original), c.timed);
        EXPECT_EQ (originalToTimed (clips, syncs, layout.starts, c.original), c.timed);
    }

    // Each case is { original, timed }, as above. Timed 160 falls between A (50..150) and B
    // (170..270), so it maps to A's original end, 100.
    const Case toOriginal[] {
        { "before every line", 0, 10 },
        { "inside A", 10, 60 },
        { "gap after A: A's original end", 100, 160 },
        { "inside B", 1250, 220 },
        { "inside D", 650, 350 },
        { "after everything: D ended last in the Timed view", 700, 900 },
    };

    for (const auto& c : toOriginal)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (timedToOriginal (clips, syncs, layout, c.timed), c.original);
        EXPECT_EQ (timedToOriginal (clips, syncs, layout.starts, c.timed), c.original);
    }
}

TEST (TimeMaps, toleratesMissingLayoutEntriesAndTracksWithoutSync)
{
    const std::vector<Clip> clips { line (5, 100, 200), line (-1, 300, 400), line (0, 500, 600) };
    const std::vector<TrackSync> syncs { { 7 } };

    // No placed lines at all: both maps give 0.
    EXPECT_EQ (originalToTimed (clips, syncs, TimedLayout(), 150), 0);
    // With no placed lines, the reverse map also gives 0.
    EXPECT_EQ (timedToOriginal (clips, syncs, TimedLayout(), 150), 0);
    EXPECT_EQ (originalToTimed ({}, syncs, TimedLayout(), 150), 0);

    // The starts cover only the first two clips; the clips' tracks have no sync entry (offset 0).
    const std::vector<int64_t> starts { 1000, 2000 };
    // Track 5 has no sync entry, so the offset is 0: 150 is 50 into the first clip, placed at
    // 1000, giving 1050.
    EXPECT_EQ (originalToTimed (clips, syncs, starts, 150), 1050);
    EXPECT_EQ (originalToTimed (clips, syncs, starts, 350), 2050);
    EXPECT_EQ (originalToTimed (clips, syncs, starts, 550), 2100);  // the third clip isn't placed
    // Reverse of the second clip: 2050 is 50 past its start at 2000, so it maps to 300 + 50.
    EXPECT_EQ (timedToOriginal (clips, syncs, starts, 2050), 350);
}
