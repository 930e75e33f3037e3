/*
 * Tests computeTimingStats and its helpers percentile, roundToTwentieth and lineGaps. These
 * measure the gap before each line in the original and Timed views, sort same-speaker gaps into
 * pauses and speaker changes into replies, count overlaps fixed or kept, and derive recommended
 * rules. The helpers build conversations from Steps, lay them out unchanged or with other gaps,
 * and compare the two views. statsOf fixes the original length at 100 s, the rate at 48 kHz and
 * the speaker count at two.
 */
#include "session/TimingStats.h"
#include "tests/support/Clips.h"

#include <gtest/gtest.h>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;

// Rounds to the nearest sample, for example sec (0.2) = 9600.
int64_t sec (double s) { return (int64_t) std::llround (s * rate); }

Clip lineOf (int32_t track, double from, double to) { return test::makeLine (track, sec (from), sec (to)); }

/** One line of a conversation: its speaker, its gap after the end of the line before (negative for
    an overlap) and its length, in seconds. */
struct Step
{
    int32_t track;
    double gap, length;
};

/** Lines one after another, each ending after the one before. */
std::vector<Clip> conversation (const std::vector<Step>& steps)
{
    std::vector<Clip> clips;
    // The first line starts at 1.0 s. A negative gap starts a line before the previous end, and
    // the line ends after it only while its length exceeds the overlap.
    double end = 1.0;
    for (const auto& s : steps)
    {
        clips.push_back (lineOf (s.track, end + s.gap, end + s.gap + s.length));
        end += s.gap + s.length;
    }
    return clips;
}

/** The clips where they are, as if the rules changed nothing. */
TimedLayout unchanged (const std::vector<Clip>& clips)
{
    // The Timed starts are the clips' raw start samples, with no track sync applied.
    TimedLayout layout;
    for (const auto& c : clips)
        layout.starts.push_back (c.start);
    // The length is the end of the last clip in the vector; conversation output ends latest there.
    layout.length = clips.empty() ? 0 : clips.back().end;
    return layout;
}

/** The same speakers and lengths laid out with other gaps. */
TimedLayout relaidOut (const std::vector<Step>& steps)
{
    // The timed steps must have the same count as the original ones so that starts line up with
    // clip indices.
    return unchanged (conversation (steps));
}

TimingStats statsOf (const std::vector<Clip>& clips, const TimedLayout& layout, const TimingRules& rules = {},
                     const std::vector<TrackSync>& syncs = std::vector<TrackSync> (2))
{
    // sec (100.0) is the original length, which the empty-input test reads back as
    // originalSeconds. The last argument gives perSpeaker its two entries.
    return computeTimingStats (clips, syncs, rules, layout, sec (100.0), rate, 2);
}

/** Five replies of 0.2 s followed by the given pauses, so that both kinds are counted. */
std::vector<Step> repliesThenPauses (const std::vector<double>& pauses)
{
    // Speaker 0 opens. The five 0.2 s lines then alternate across tracks 1, 0, 1, 0, 1, so each
    // one is a reply.
    std::vector<Step> steps { { 0, 0.0, 1.0 } };
    for (int i = 0; i < 5; ++i)
        steps.push_back ({ (i + 1) % 2, 0.2, 1.0 });
    for (double p : pauses)
        steps.push_back ({ steps.back().track, p, 1.0 });
    return steps;
}

void expectSameRules (const TimingRules& a, const TimingRules& b)
{
    // Exact float equality: the rules must pass through unchanged, not be recomputed.
    EXPECT_EQ (a.maxPause, b.maxPause);
    EXPECT_EQ (a.minReply, b.minReply);
    EXPECT_EQ (a.maxReply, b.maxReply);
    EXPECT_EQ (a.fixOverlap, b.fixOverlap);
    EXPECT_EQ (a.leadIn, b.leadIn);
    EXPECT_EQ (a.tail, b.tail);
    EXPECT_EQ (a.fade, b.fade);
}
} // namespace

TEST (TimingStats, percentile)
{
    struct Case
    {
        std::vector<double> v;
        double q, expected;
    };
    // The results fit linear interpolation over the sorted values. For q = 0.15 on 4, 1, 3, 2, the
    // position is 0.15 × 3 = 0.45 between 1 and 2, giving 1.45. One value gives itself and an
    // empty vector gives 0.
    const Case cases[] = { { { 1, 2, 3, 4 }, 0.5, 2.5 }, { { 4, 1, 3, 2 }, 0.15, 1.45 }, { { 1, 2, 3, 4 }, 0.0, 1.0 },
                           { { 1, 2, 3, 4 }, 1.0, 4.0 }, { { 5 }, 0.3, 5.0 },            { {}, 0.5, 0.0 } };

    for (const auto& c : cases)
        EXPECT_NEAR (percentile (c.v, c.q), c.expected, 1e-12) << c.q;
}

TEST (TimingStats, roundToTwentieth)
{
    struct Case
    {
        double x, lo, hi;
        float expected;
    };
    // The result is the nearest twentieth held within lo..hi: 0.33 gives 0.35 and 0.9 is capped at
    // 0.5. The last two cases fix the result when lo exceeds hi: 0.45 gives hi and 0.3 gives lo.
    const Case cases[] = { { 0.33, 0.25, 0.5, 0.35f }, { 0.9, 0.25, 0.5, 0.5f },  { 0.1, 0.25, 0.5, 0.25f },
                           { 0.125, 0.0, 1.0, 0.15f },  { 0.45, 0.5, 0.4, 0.4f },  { 0.3, 0.5, 0.4, 0.5f } };

    for (const auto& c : cases)
        EXPECT_EQ (roundToTwentieth (c.x, c.lo, c.hi), c.expected) << c.x << " " << c.lo << " " << c.hi;
}

TEST (TimingStats, gapIsToTheLatestEndOfEveryEarlierLine)
{
    const std::vector<Clip> clips { lineOf (0, 0.0, 10.0), lineOf (1, 2.0, 3.0), lineOf (1, 11.0, 12.0) };
    // The entries are passed out of start order, and the gaps still follow start order. The map is
    // keyed by clip index.
    const auto gaps = lineGaps ({ { 2, clips[2].start, clips[2].end },
                                  { 0, clips[0].start, clips[0].end },
                                  { 1, clips[1].start, clips[1].end } },
                                clips, rate);

    ASSERT_EQ (gaps.size(), 2u);
    EXPECT_EQ (gaps.count (0), 0u) << "the first line has no gap";
    EXPECT_DOUBLE_EQ (gaps.at (1).seconds, -8.0);
    EXPECT_FALSE (gaps.at (1).sameSpeaker);
    // The short line inside the long one does not end it: the last line replies to speaker 0.
    EXPECT_DOUBLE_EQ (gaps.at (2).seconds, 1.0);
    EXPECT_FALSE (gaps.at (2).sameSpeaker);
    EXPECT_TRUE (gaps.at (2).valid);
}

TEST (TimingStats, noClipsGiveNothingAndKeepTheRules)
{
    TimingRules rules;
    rules.maxPause = 0.7f;
    rules.fade = 0.02f;
    TimedLayout layout;
    layout.length = sec (2.0);

    const auto stats = statsOf ({}, layout, rules);
    // Nothing is counted, but originalSeconds comes from the passed length and timedSeconds from
    // layout.length.
    EXPECT_EQ (stats.lines + stats.leftOut + stats.anchored, 0);
    EXPECT_EQ (stats.pauses.count + stats.replies.count, 0);
    EXPECT_EQ (stats.medianOriginalPause + stats.medianTimedPause + stats.medianOriginalReply + stats.medianTimedReply, 0.0);
    EXPECT_DOUBLE_EQ (stats.originalSeconds, 100.0);
    EXPECT_DOUBLE_EQ (stats.timedSeconds, 2.0);
    EXPECT_EQ (stats.perSpeaker.size(), 2u);
    EXPECT_FALSE (stats.recommended);
    expectSameRules (stats.recommendedRules, rules);
}

TEST (TimingStats, countsLinesLeftOutAnchoredAndEachSpeakersShare)
{
    // Speaker 1 has 1.5 s + 3.0 s = 4.5 s. Track 5 counts toward lines but has no perSpeaker
    // entry. The struck line counts as left out, not as speaker 0's.
    auto clips = conversation ({ { 0, 0.0, 2.0 }, { 1, 0.3, 1.5 }, { 0, 0.2, 1.0 }, { 1, 0.4, 3.0 }, { 5, 0.1, 1.0 } });
    clips[1].pinned = true;
    clips[2].struck = true;
    clips[2].pinned = true;  // struck comes first: not anchored

    auto layout = unchanged (clips);
    // The struck line is not placed in the Timed view.
    layout.starts[2] = -1;
    const auto stats = statsOf (clips, layout);

    EXPECT_EQ (stats.lines, 4);
    EXPECT_EQ (stats.leftOut, 1);
    EXPECT_EQ (stats.anchored, 1);
    ASSERT_EQ (stats.perSpeaker.size(), 2u);
    EXPECT_EQ (stats.perSpeaker[0].lines, 1);
    EXPECT_NEAR (stats.perSpeaker[0].seconds, 2.0, 1e-9);
    EXPECT_EQ (stats.perSpeaker[1].lines, 2);
    EXPECT_NEAR (stats.perSpeaker[1].seconds, 4.5, 1e-9);
}

TEST (TimingStats, shortenedLengthenedAndMedians)
{
    const std::vector<Step> original { { 0, 0.0, 1.0 }, { 0, 2.0, 1.0 }, { 1, 0.1, 1.0 }, { 1, 0.6, 1.0 } };
    const std::vector<Step> timed { { 0, 0.0, 1.0 }, { 0, 0.5, 1.0 }, { 1, 0.3, 1.0 }, { 1, -0.2, 1.0 } };
    // Originally the pauses are 2.0 and 0.6 and the reply is 0.1. In the Timed view the pause 2.0
    // becomes 0.5 (shortened by 1.5), the reply 0.1 becomes 0.3 (lengthened by 0.2) and the pause
    // 0.6 becomes a −0.2 overlap. The median original pause is (2.0 + 0.6) / 2 = 1.3.
    const auto stats = statsOf (conversation (original), relaidOut (timed));

    EXPECT_EQ (stats.pauses.count, 2);
    EXPECT_EQ (stats.pauses.shortened, 2);
    // A pause that became an overlap counts as shortened by all of it.
    EXPECT_NEAR (stats.pauses.shortenedSeconds, 1.5 + 0.6, 1e-9);
    EXPECT_NEAR (stats.pauses.maxOriginal, 2.0, 1e-9);
    EXPECT_NEAR (stats.pauses.maxTimed, 0.5, 1e-9);
    EXPECT_NEAR (stats.medianOriginalPause, 1.3, 1e-9);
    EXPECT_NEAR (stats.medianTimedPause, 0.25, 1e-9);  // of 0.5 and 0, not -0.2

    EXPECT_EQ (stats.replies.count, 1);
    EXPECT_EQ (stats.replies.lengthened, 1);
    EXPECT_NEAR (stats.replies.lengthenedSeconds, 0.2, 1e-9);
    EXPECT_NEAR (stats.medianOriginalReply, 0.1, 1e-9);
    EXPECT_NEAR (stats.medianTimedReply, 0.3, 1e-9);
}

TEST (TimingStats, changesWithinAMillisecondCountAsNeither)
{
    const std::vector<Step> original { { 0, 0.0, 1.0 }, { 0, 0.4, 1.0 }, { 1, 0.2, 1.0 } };
    const std::vector<Step> timed { { 0, 0.0, 1.0 }, { 0, 0.4005, 1.0 }, { 1, 0.198, 1.0 } };
    // The pause moves by 0.5 ms and counts as neither; the reply moves by 2 ms and counts as
    // shortened.
    const auto stats = statsOf (conversation (original), relaidOut (timed));

    EXPECT_EQ (stats.pauses.count, 1);
    EXPECT_EQ (stats.pauses.shortened + stats.pauses.lengthened, 0);
    EXPECT_EQ (stats.replies.shortened, 1);
}

TEST (TimingStats, overlapsFixedKeptAndTooDeepToMeasure)
{
    const std::vector<Step> original { { 0, 0.0, 2.0 }, { 1, -0.3, 2.0 }, { 0, -0.2, 2.0 }, { 1, -0.8, 2.0 } };
    // The −0.3 and −0.8 speaker-change overlaps end at 0.1 and 0.0 and count as fixed. The
    // same-speaker −0.2 stays and counts as kept. Overlapping lines add to neither pauses nor
    // replies.
    const std::vector<Step> timed { { 0, 0.0, 2.0 }, { 1, 0.1, 2.0 }, { 0, -0.2, 2.0 }, { 1, 0.0, 2.0 } };
    const auto stats = statsOf (conversation (original), relaidOut (timed));

    EXPECT_EQ (stats.overlapsFixed, 2);
    EXPECT_EQ (stats.overlapsKept, 1);
    EXPECT_EQ (stats.pauses.count + stats.replies.count, 0);
}

TEST (TimingStats, lineFirstInOnlyOneViewHasNoGap)
{
    const auto clips = conversation ({ { 0, 0.0, 1.0 }, { 1, 1.0, 1.0 } });
    TimedLayout swapped;
    // Clip 1 is placed before clip 0, so each line is first in one view and has no gap to compare.
    swapped.starts = { sec (3.0), sec (1.0) };
    swapped.length = sec (5.0);

    const auto stats = statsOf (clips, swapped);
    EXPECT_EQ (stats.pauses.count + stats.replies.count, 0);
}

TEST (TimingStats, originalGapsAreMeasuredAfterSync)
{
    // Track 1 sits 0.5 s later on the timeline: its reply of 0.1 s in its own samples is 0.6 s.
    const auto clips = conversation ({ { 0, 0.0, 1.0 }, { 1, 0.1, 1.0 } });
    std::vector<TrackSync> syncs (2);
    syncs[1].offset = sec (0.5);

    // The unchanged layout uses raw starts, so the Timed reply stays 0.1 s, shorter than the
    // synced 0.6 s.
    const auto stats = statsOf (clips, unchanged (clips), {}, syncs);
    EXPECT_NEAR (stats.medianOriginalReply, 0.6, 1e-9);
    EXPECT_EQ (stats.replies.shortened, 1);
}

TEST (TimingStats, recommendationNeedsFivePausesAndFiveReplies)
{
    std::vector<Step> steps { { 0, 0.0, 1.0 } };
    for (int i = 0; i < 4; ++i)
        steps.push_back ({ 0, 0.3, 1.0 });
    for (int i = 0; i < 20; ++i)
        steps.push_back ({ (i + 1) % 2, 0.2, 1.0 });

    auto clips = conversation (steps);
    // The 20 alternating lines are all replies; only four same-speaker gaps exist, too few to
    // recommend.
    EXPECT_EQ (statsOf (clips, unchanged (clips)).pauses.count, 4);
    EXPECT_FALSE (statsOf (clips, unchanged (clips)).recommended);

    clips = conversation (repliesThenPauses ({ 0.3, 0.3, 0.3, 0.3, 0.3 }));
    EXPECT_TRUE (statsOf (clips, unchanged (clips)).recommended);
}

TEST (TimingStats, recommendedLongestPause)
{
    struct Case
    {
        std::vector<double> pauses;
        float maxPause;
    };
    // The recommended longest pause stays within 0.25..0.5: pauses of 0.1 are raised to 0.25 and
    // pauses of 1.0..2.0 are capped at 0.5.
    const Case cases[] = { { { 0.2, 0.3, 0.4, 0.7, 0.9 }, 0.4f },
                           { { 1.0, 1.2, 1.5, 1.8, 2.0 }, 0.5f },
                           { { 0.1, 0.1, 0.1, 0.1, 0.1 }, 0.25f } };

    for (const auto& c : cases)
    {
        TimingRules rules;
        rules.leadIn = 0.4f;
        rules.fade = 0.01f;
        const auto clips = conversation (repliesThenPauses (c.pauses));
        const auto stats = statsOf (clips, unchanged (clips), rules);

        ASSERT_TRUE (stats.recommended);
        EXPECT_EQ (stats.recommendedRules.maxPause, c.maxPause);
        // Rules the statistics do not measure, such as leadIn and fade, are copied from the input.
        EXPECT_EQ (stats.recommendedRules.leadIn, 0.4f);
        EXPECT_EQ (stats.recommendedRules.fade, 0.01f);
        EXPECT_EQ (stats.recommendedRules.fixOverlap, rules.fixOverlap) << "no overlaps to go by";
    }
}

TEST (TimingStats, recommendedReplyRangeAndOverlapDepth)
{
    // Replies 0.12 .. 0.4 s: the 15th percentile 0.12 gives 0.1; the 60th percentile lies in range.
    std::vector<Step> steps { { 0, 0.0, 2.0 } };
    // Each reply switches speaker; the five 0.3 s gaps that follow keep the last speaker and make
    // the pauses.
    for (double r : { 0.12, 0.12, 0.12, 0.2, 0.25, 0.3, 0.35, 0.4 })
        steps.push_back ({ 1 - steps.back().track, r, 2.0 });
    for (int i = 0; i < 5; ++i)
        steps.push_back ({ steps.back().track, 0.3, 2.0 });

    auto clips = conversation (steps);
    auto stats = statsOf (clips, unchanged (clips));
    ASSERT_TRUE (stats.recommended);
    EXPECT_EQ (stats.recommendedRules.minReply, 0.1f);
    EXPECT_GE (stats.recommendedRules.maxReply, 0.2f);
    EXPECT_LE (stats.recommendedRules.maxReply, 0.45f);
    EXPECT_EQ (stats.recommendedRules.fixOverlap, TimingRules {}.fixOverlap);

    // Two overlaps leave the depth alone; a third sets it from the 75th percentile plus 0.05.
    for (double depth : { 0.2, 0.3 })
        steps.push_back ({ 1 - steps.back().track, -depth, 2.0 });
    clips = conversation (steps);
    // With only two measurable overlaps, fixOverlap keeps its default.
    EXPECT_EQ (statsOf (clips, unchanged (clips)).recommendedRules.fixOverlap, TimingRules {}.fixOverlap);

    steps.push_back ({ 1 - steps.back().track, -0.8, 2.0 });  // too deep to count
    clips = conversation (steps);
    stats = statsOf (clips, unchanged (clips));
    // The unchanged layout keeps all three overlaps. The 0.8 s one is left out of the depth
    // statistics, which leaves two.
    EXPECT_EQ (stats.overlapsKept, 3);
    EXPECT_EQ (stats.recommendedRules.fixOverlap, TimingRules {}.fixOverlap);

    steps.push_back ({ 1 - steps.back().track, -0.4, 2.0 });
    clips = conversation (steps);
    // Depths 0.2, 0.3, 0.4: the 75th percentile 0.35 + 0.05.
    EXPECT_EQ (statsOf (clips, unchanged (clips)).recommendedRules.fixOverlap, 0.4f);
}

TEST (TimingStats, noSampleRateGivesNoStatistics)
{
    const auto clips = conversation (repliesThenPauses ({ 0.3, 0.3, 0.3, 0.3, 0.3 }));
    // A rate of 0 yields empty statistics, with lines at 0, even though the clips are given.
    const auto stats = computeTimingStats (clips, std::vector<TrackSync> (2), {}, unchanged (clips), 1000, 0.0, 2);
    EXPECT_FALSE (stats.recommended);
    EXPECT_EQ (stats.lines, 0);
}
