#include "analysis/TurnTakingSync.h"
#include "SyncTestScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vl;
using namespace vl::test;

namespace
{
std::vector<double> starts (const std::vector<SpeechSegment>& segments)
{
    std::vector<double> s;
    for (auto& x : segments)
        s.push_back (x.start);
    return s;
}
} // namespace

// Each microphone's lines also holding the other speaker's words (a leak the search missed): the
// scan's best placement is wrong by far more than a second, and was reported 100% sure when the
// margin over the rest alone decided. A placement that overlaps more than it answers is not sure.
TEST (TurnTakingSync, regressionLinesHoldingTheOtherSpeakerAreNotASurePlacement)
{
    for (uint32_t seed = 1; seed <= 4; ++seed)
    {
        const double offset = 12.5;
        auto c = makeConversation (160, offset, 0.0, seed);
        auto reference = c.reference, track = c.track;
        for (const auto& s : c.track)
            reference.push_back ({s.start + offset, s.end + offset});
        for (const auto& s : c.reference)
            track.push_back ({s.start - offset, s.end - offset});
        for (auto* list : {&reference, &track})
            std::sort (list->begin(), list->end(), [] (auto& x, auto& y) { return x.start < y.start; });

        const auto r = alignByTurnTaking (reference, track, 120.0);
        if (r.found && std::abs (r.offsetSeconds - offset) > 1.0)
        {
            EXPECT_LE (turnTakingConfidence (r), 0.5f) << seed;
        }

        const auto clean = alignByTurnTaking (c.reference, c.track, 120.0);
        ASSERT_TRUE (clean.found);
        EXPECT_NEAR (clean.offsetSeconds, offset, 0.05);
        EXPECT_GE (turnTakingConfidence (clean), 0.8f) << seed;
    }
}

// Two speakers, no leak, the second recorder started 7.3 s late: the conversation alone places it.
TEST (TurnTakingSync, placesALateRecorderFromTheConversation)
{
    auto spec = *presetSceneSpec ("turns");
    spec.sampleRate = 16000.0; // only the lines matter here
    const auto scene = renderScene (spec);
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;

    const auto a = truthSegments (scene.truth, 0);
    const auto b = truthSegments (scene.truth, 1);
    const double truth = scene.truth.tracks[1].offsetSeconds;
    ASSERT_DOUBLE_EQ (truth, 7.3);

    const auto r = alignByTurnTaking (a, b, 120.0);
    ASSERT_TRUE (r.found);
    EXPECT_NEAR (r.offsetSeconds, truth, 0.03);
    EXPECT_GE (turnTakingConfidence (r), 0.8f);
    EXPECT_LT (r.overlap, 0.1f);
    EXPECT_GT (r.replyRate, 0.3f); // same-speaker continuations count as unanswered ends

    ASSERT_FALSE (r.candidates.empty());
    EXPECT_EQ (r.candidates[0].offsetSeconds, r.offsetSeconds);
    for (size_t i = 1; i < r.candidates.size(); ++i)
    {
        EXPECT_GE (r.candidates[i].score, r.candidates[0].score - 0.3f);
        for (size_t j = 0; j < i; ++j)
            EXPECT_GT (std::abs (r.candidates[i].offsetSeconds - r.candidates[j].offsetSeconds), 0.5);
    }

    // Swapping the roles flips the sign.
    const auto back = alignByTurnTaking (b, a, 120.0);
    ASSERT_TRUE (back.found);
    EXPECT_NEAR (back.offsetSeconds, -truth, 0.03);
}

TEST (TurnTakingSync, notFoundWithoutEnoughLinesOrCommonSpeech)
{
    const auto c = makeConversation (40, 0.0, 0.0, 3);

    // Two lines on one side.
    const std::vector<SpeechSegment> two (c.track.begin(), c.track.begin() + 2);
    auto r = alignByTurnTaking (c.reference, two, 120.0);
    EXPECT_FALSE (r.found);
    EXPECT_TRUE (r.candidates.empty());

    // A short track far outside the reference's span at every trial offset: nothing is scorable.
    const std::vector<SpeechSegment> far{{900.0, 902.0}, {903.0, 905.0}, {906.0, 908.0}};
    r = alignByTurnTaking (c.reference, far, 120.0);
    EXPECT_FALSE (r.found);
    EXPECT_TRUE (r.candidates.empty());

    // A lag that is not a number searches offset 0 alone instead of failing.
    r = alignByTurnTaking (c.reference, c.track, std::nan (""));
    ASSERT_TRUE (r.found);
    EXPECT_NEAR (r.offsetSeconds, 0.0, 0.35);
}

TEST (TurnTakingSync, scoreOffsetCountsRepliesAndOverlap)
{
    const std::vector<SpeechSegment> a{{0.0, 2.0}, {4.0, 6.0}, {8.0, 10.0}};
    const std::vector<SpeechSegment> b{{2.2, 3.8}, {6.3, 7.5}};
    const double totalA = 6.0, totalB = 2.8;

    // At 0: no overlap; a's ends 2 and 6 are answered, 10 is not; both of b's ends are.
    auto s = scoreOffset (a, b, starts (a), starts (b), 0.0, 1.0, totalA, totalB);
    EXPECT_DOUBLE_EQ (s.overlap, 0.0);
    EXPECT_DOUBLE_EQ (s.replyRate, 0.8);
    EXPECT_DOUBLE_EQ (s.score, 0.8);

    // At 0.5: b's first line runs 0.3 s into a's second.
    s = scoreOffset (a, b, starts (a), starts (b), 0.5, 1.0, totalA, totalB);
    EXPECT_NEAR (s.overlap, 0.3 / 2.8, 1e-12);
    EXPECT_DOUBLE_EQ (s.replyRate, 0.8);
    EXPECT_NEAR (s.score, 0.8 - 3.0 * 0.3 / 2.8, 1e-12);

    // Too little speech in common, or an empty side: not scorable.
    for (auto bad : {scoreOffset (a, b, starts (a), starts (b), 0.0, 5.0, totalA, totalB),
                     scoreOffset (a, {}, starts (a), {}, 0.0, 0.0, totalA, totalB),
                     scoreOffset (a, b, starts (a), starts (b), 100.0, 0.0, totalA, totalB)})
    {
        EXPECT_EQ (bad.score, -1e9);
        EXPECT_EQ (bad.overlap, 1.0);
        EXPECT_EQ (bad.replyRate, 0.0);
    }
}

TEST (TurnTakingSync, countRepliesAndReplyGaps)
{
    const std::vector<SpeechSegment> segments{{0.0, 1.0}, {2.0, 3.0}, {5.0, 6.0}};

    // No other speaker: every end in range counts, none is answered.
    auto count = countReplies (segments, {}, 0.0, -1e18, 1e18, 0.3, 1.2);
    EXPECT_EQ (count.ends, 3);
    EXPECT_EQ (count.replies, 0);

    // Answers at 1.5 (to 1.0), 3.1 (to 3.0, offset by +0.5 it is 3.6) and none after 6.
    count = countReplies (segments, {1.0, 3.1}, 0.5, -1e18, 1e18, 0.3, 1.2);
    EXPECT_EQ (count.ends, 3);
    EXPECT_EQ (count.replies, 2);

    // Only ends in [lo, hi) count.
    count = countReplies (segments, {1.0, 3.1}, 0.5, 2.0, 6.0, 0.3, 1.2);
    EXPECT_EQ (count.ends, 1);
    EXPECT_EQ (count.replies, 1);

    // The gap to 1.0 is skipped because the same speaker starts again (2.0) before the answer (2.5);
    // the walk stops at 6.0, for which no later start remains.
    const auto gaps = replyGaps (segments, starts (segments), {2.5, 3.25}, 0.0, 0.4, 1.5);
    ASSERT_EQ (gaps.size(), 1u);
    EXPECT_DOUBLE_EQ (gaps[0], 0.25);
}

TEST (TurnTakingSync, refinementTakesHalfTheDifferenceOfTheMedianGaps)
{
    // Every answer in both directions follows after the same gap, so the true offset balances them.
    std::vector<SpeechSegment> a, b;
    for (int i = 0; i < 20; ++i)
    {
        const double t = 10.0 * i;
        a.push_back ({t, t + 4.0});
        b.push_back ({t + 4.4 - 3.0, t + 9.6 - 3.0}); // placed at offset 3.0 it answers after 0.4 s
    }

    EXPECT_NEAR (refineOffset (a, b, 3.0), 3.0, 1e-9);
    EXPECT_NEAR (refineOffset (a, b, 3.12), 3.0, 1e-9);
    EXPECT_NEAR (refineOffset (a, b, 2.9), 3.0, 1e-9);

    // Fewer than three gaps in a direction: the offset is returned unchanged.
    const std::vector<SpeechSegment> shortB (b.begin(), b.begin() + 2);
    EXPECT_EQ (refineOffset (a, shortB, 3.12), 3.12);
}

// Lines with equal starts used to come in whatever order the sort left them, so the turn-taking
// could depend on the order the line detector returned them in.
TEST (TurnTakingSync, regressionSpeechSegmentsTieOrderIsFixed)
{
    std::vector<Clip> clips (5);
    const int64_t bounds[5][2] = {{300, 400}, {100, 900}, {100, 200}, {100, 200}, {50, 60}};
    for (int i = 0; i < 5; ++i)
    {
        clips[(size_t) i].id = i + 1;
        clips[(size_t) i].start = bounds[i][0];
        clips[(size_t) i].end = bounds[i][1];
    }
    clips[3].track = 1;
    Clip other;
    other.track = 1;
    other.start = 0;
    other.end = 10;
    clips.insert (clips.begin() + 2, other);

    const auto segments = speechSegments (clips, 0, 100.0);
    const std::vector<SpeechSegment> expected{{0.5, 0.6}, {1.0, 2.0}, {1.0, 9.0}, {3.0, 4.0}};
    EXPECT_EQ (segments, expected);

    EXPECT_TRUE (speechSegments (clips, 0, 0.0).empty());
}

TEST (TurnTakingSync, CancelHeardDuringTheScan)
{
    // Regression: the scan over 24001 trial offsets (over 0.1 s for an hour's lines) heard no cancel.
    const auto c = makeConversation (200, 4.0, 0.0, 5);
    int checks = 0;
    const auto whole = alignByTurnTaking (c.reference, c.track, 120.0, [&checks] { return ++checks < 0; });
    EXPECT_TRUE (whole.found);
    EXPECT_EQ (checks, 24) << "one look every 1024 offsets";
    EXPECT_EQ (whole.offsetSeconds, alignByTurnTaking (c.reference, c.track, 120.0).offsetSeconds);

    checks = 0;
    const auto stopped = alignByTurnTaking (c.reference, c.track, 120.0, [&checks] { return ++checks > 3; });
    EXPECT_EQ (checks, 4);
    EXPECT_FALSE (stopped.found);
    EXPECT_TRUE (stopped.candidates.empty());
}

// The confidence follows the evidence: the margin over the next placement, the placement's own
// score, how many replies were compared, how closely their gaps pin the offset and how sharp the
// scan's peak is. Each row leaves one of them short and the rest ample.
TEST (TurnTakingSync, regressionConfidenceIsHeldDownByTheWeakestEvidence)
{
    struct Case
    {
        const char* what;
        float margin, score;
        int32_t replies;
        double errorSeconds, plateauSeconds;
        float confidence;
    };
    const Case cases[]{
        { "everything ample", 0.5f, 0.6f, 200, 0.01, 0.2, 1.0f },
        // A clear margin is not enough: a placement that answers little and overlaps much scores
        // poorly (the margin alone would give full confidence).
        { "a clear margin but a poor score", 0.5f, 0.1f, 200, 0.01, 0.2, 0.25f },
        { "a small margin", 0.1f, 0.6f, 200, 0.01, 0.2, 0.4f },
        { "five replies", 0.5f, 0.6f, 5, 0.01, 0.2, 0.25f },
        { "gaps that pin the offset to 100 ms", 0.5f, 0.6f, 200, 0.1, 0.2, 0.4f },
        { "a plateau two seconds wide", 0.5f, 0.6f, 200, 0.01, 2.0, 0.5f },
    };
    for (const auto& c : cases)
    {
        TurnTakingResult r;
        r.found = true;
        r.margin = c.margin;
        r.score = c.score;
        r.replies = c.replies;
        r.offsetErrorSeconds = c.errorSeconds;
        r.plateauSeconds = c.plateauSeconds;
        EXPECT_FLOAT_EQ (turnTakingConfidence (r), c.confidence) << c.what;
        r.found = false;
        EXPECT_EQ (turnTakingConfidence (r), 0.0f) << c.what;
    }
}

// Four or five turns each way placed a track 100% sure when the scan's peak stood clear of the
// rest. A few turns never give full confidence; a long conversation does.
TEST (TurnTakingSync, regressionFewTurnsAreNeverFullySure)
{
    for (const int turns : { 8, 10, 12 })
    {
        const auto c = makeConversation (turns, 12.5, 0.0, 3);
        const auto r = alignByTurnTaking (c.reference, c.track, 120.0);
        ASSERT_TRUE (r.found) << turns;
        EXPECT_LE (r.replies, turns) << turns;
        EXPECT_LE (turnTakingConfidence (r), 0.6f) << turns;
    }
    const auto c = makeConversation (160, 12.5, 0.0, 3);
    const auto r = alignByTurnTaking (c.reference, c.track, 120.0);
    EXPECT_GE (r.replies, 100);
    EXPECT_LT (r.offsetErrorSeconds, 0.04);
    EXPECT_EQ (turnTakingConfidence (r), 1.0f);
}
