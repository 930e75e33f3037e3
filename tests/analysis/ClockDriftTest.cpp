#include "analysis/ClockDrift.h"
#include "SyncTestScenes.h"
#include "tests/support/QuickDistributions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace vl;
using namespace vl::test;

namespace
{
/** The 25-minute conversation, rendered once per test program and only as far as its lines: the
    second recorder's clock with and without +100 ppm of drift. */
struct DriftScenes
{
    std::vector<SpeechSegment> reference, drifting, steady;
    double drivingOffset = 0.0; // turn-taking offset of the drifting track
    double steadyOffset = 0.0;
};

const DriftScenes& driftScenes()
{
    static const DriftScenes scenes = []
    {
        DriftScenes s;
        auto spec = *presetSceneSpec ("drift");
        spec.sampleRate = 16000.0; // only the lines matter here
        const auto drifting = renderScene (spec);
        spec.speakers[1].driftPpm = 0.0;
        const auto steady = renderScene (spec);

        if (drifting.error.isEmpty() && steady.error.isEmpty())
        {
            s.reference = truthSegments (drifting.truth, 0);
            s.drifting = truthSegments (drifting.truth, 1);
            s.steady = truthSegments (steady.truth, 1);
            s.drivingOffset = alignByTurnTaking (s.reference, s.drifting, 120.0).offsetSeconds;
            s.steadyOffset = alignByTurnTaking (truthSegments (steady.truth, 0), s.steady, 120.0).offsetSeconds;
        }
        return s;
    }();
    return scenes;
}

/** Two microphones' leak delays every 2 s over half an hour, on a clock `ppm` slow, each jittering
    by `jitterSeconds`; each series keeps its own acoustic bias. */
std::vector<OffsetMeasure> jitteredOffsets (double ppm, double jitterSeconds, uint32_t seed)
{
    std::mt19937 random (seed);
    vl::test::QuickNormal<double> jitter (0.0, jitterSeconds);
    std::vector<OffsetMeasure> measures;
    for (double x = 4.0; x < 1800.0; x += 2.0)
        for (int series : { 0, 1 })
            measures.push_back (
                { x, 2.48 + x * ppm * 1e-6 + (series == 0 ? 0.003 : -0.003) + jitter (random), series });
    return measures;
}

/** A conversation placed 4 s late whose track clock runs `ppm` slow over all of the common span but
    one quarter of it: the offset is steady before a bend a quarter of the way in (bendInFirstHalf),
    or after a bend three quarters of the way in. */
SegmentConversation bentConversation (double ppm, bool bendInFirstHalf, uint32_t seed)
{
    auto c = makeConversation (1400, 4.0, 0.0, seed);
    const double lo = std::max (c.reference.front().start, c.track.front().start + 4.0) - 4.0;
    const double hi = std::min (c.reference.back().end, c.track.back().end + 4.0) - 4.0;
    const double bend = lo + (bendInFirstHalf ? 0.25 : 0.75) * (hi - lo);
    for (auto& s : c.track)
        for (double* x : { &s.start, &s.end })
        {
            const double drifting = bendInFirstHalf ? std::max (*x, bend) - bend : std::min (*x, bend) - bend;
            *x -= drifting * ppm * 1e-6;
        }
    return c;
}
} // namespace

TEST (ClockDrift, measuresTheDriftOfASlowClockOverTwentyFiveMinutes)
{
    const auto& s = driftScenes();
    ASSERT_GT (s.reference.size(), 100u);

    // The same sign as the recorder's: its sounds lie ever later. Reply gaps scatter by about 0.2 s,
    // so 25 minutes measure the drift with a standard error of some 35 ppm: close, but not yet clear
    // enough to be accepted.
    const auto r = estimateDrift (s.reference, s.drifting, s.drivingOffset);
    EXPECT_NEAR (r.drift * 1e6, 100.0, 15.0);
    EXPECT_LT (std::abs (r.drift * 1e6 - 100.0), 3.0 * r.stderrPpm);
    EXPECT_GE (r.replies, 150);
    EXPECT_GT (r.centreSeconds, 600.0);
    EXPECT_LT (r.centreSeconds, 900.0);
}

TEST (ClockDrift, reportsNoDriftForASteadyClock)
{
    const auto& s = driftScenes();
    ASSERT_GT (s.steady.size(), 100u);

    const auto r = estimateDrift (s.reference, s.steady, s.steadyOffset);
    EXPECT_FALSE (r.ok) << r.drift * 1e6 << " ppm";
    EXPECT_LT (std::abs (r.drift * 1e6), 3.0 * r.stderrPpm);
}

TEST (ClockDrift, acceptsOnlyAClearDriftThatMovesTheTrackAtLeast20ms)
{
    struct Case
    {
        double ppm;
        bool ok;
    };
    // About 78 minutes in common: 50 ppm moves the track 235 ms, 5 ppm under 20 ms.
    for (auto c : {Case{50.0, true}, Case{-80.0, true}, Case{5.0, false}, Case{0.0, false}})
    {
        const auto conversation = makeConversation (1400, 4.0, c.ppm, 11);
        const auto r = estimateDrift (conversation.reference, conversation.track, 4.0);
        EXPECT_EQ (r.ok, c.ok) << c.ppm;
        EXPECT_GT (r.stderrPpm, 0.5) << c.ppm;
        EXPECT_LT (r.stderrPpm, 5.0) << c.ppm;
        EXPECT_NEAR (r.drift * 1e6, c.ppm, 3.0 * r.stderrPpm) << c.ppm;
    }

    // Answers always 0.3 s late, about 55 minutes in common: the drift is exact, yet 5 ppm (17 ms)
    // is too small to matter while 7 ppm (23 ms) is not.
    for (auto c : {Case{5.0, false}, Case{7.0, true}})
    {
        const auto conversation = makeConversation (1000, 4.0, c.ppm, 11, 0.3, 0.3);
        const auto r = estimateDrift (conversation.reference, conversation.track, 4.0);
        EXPECT_EQ (r.ok, c.ok) << c.ppm;
        EXPECT_NEAR (r.drift * 1e6, c.ppm, 0.01) << c.ppm;
        EXPECT_LT (r.stderrPpm, 0.01) << c.ppm;
    }
}

TEST (ClockDrift, needsTwentyMinutesInCommonHoweverClearTheDrift)
{
    // Exact replies on a clock 200 ppm fast: the drift is plain from a few minutes on, yet a common
    // span one second short of 20 minutes measures nothing; one second over, it is accepted. The
    // reference ends where the span should; the track runs on.
    for (const auto& [span, ok] : { std::pair { 1199.0, false }, std::pair { 1201.0, true } })
    {
        auto c = makeConversation (440, 4.0, 200.0, 3, 0.3, 0.3);
        const double lo = std::max (c.reference.front().start, c.track.front().start + 4.0);

        while (c.reference.back().start > lo + span - 2.0)
            c.reference.pop_back();

        c.reference.back().end = lo + span;
        ASSERT_GT (c.track.back().end + 4.0, lo + span);

        const auto r = estimateDrift (c.reference, c.track, 4.0);
        EXPECT_EQ (r.ok, ok) << span;
        EXPECT_DOUBLE_EQ (r.centreSeconds, lo + span / 2.0 - 4.0) << span;

        if (ok)
        {
            EXPECT_NEAR (r.drift * 1e6, 200.0, 5.0);
            EXPECT_GE (r.replies, 300);
        }
        else
        {
            EXPECT_EQ (r.drift, 0.0);
            EXPECT_EQ (r.replies, 0);
        }
    }
}

TEST (ClockDrift, refusesShortOrSparseConversations)
{
    // 19 lines on one side: nothing is measured, not even the centre.
    auto c = makeConversation (38, 0.0, 0.0, 5);
    ASSERT_EQ (c.track.size(), 19u);
    auto r = estimateDrift (c.reference, c.track, 0.0);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.centreSeconds, 0.0);

    // A common span of 1199 s: the centre is set, in the track's time, and nothing else.
    std::vector<SpeechSegment> reference, track;
    for (int i = 0; i < 20; ++i)
    {
        reference.push_back ({i * 59.0, i * 59.0 + 20.0});
        track.push_back ({i * 65.0, i * 65.0 + 30.0});
    }
    reference.back() = {1179.0, 1199.0};
    r = estimateDrift (reference, track, -10.0);
    EXPECT_FALSE (r.ok);
    EXPECT_DOUBLE_EQ (r.centreSeconds, 599.5 + 10.0);
    EXPECT_EQ (r.drift, 0.0);

    // Long enough, but fewer than 40 answers (replies come 3 s late, outside the 1.5 s window, but
    // for a handful): not ok and no drift.
    c = makeConversation (400, 0.0, 200.0, 7, 3.0, 4.0);
    for (int i = 0; i < 30; i += 2)
        c.track[(size_t) i].start = c.reference[(size_t) i].end + 0.2;
    r = estimateDrift (c.reference, c.track, 0.0);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.drift, 0.0);
    EXPECT_EQ (r.replies, 0);
}

// 43 minutes on a clock 200 ppm slow whose replies come 3 to 4 s late, too late to count, but for
// quick ones in both directions spread across it: a line through those would be well defined, yet
// fewer than 40 of them measure nothing at all, and 40 measure the drift.
TEST (ClockDrift, measuresNothingFromFewerThanFortyReplies)
{
    struct Case
    {
        int eachWay; // quick replies of each speaker
        bool measured;
    };
    for (const auto c : { Case{ 15, false }, Case{ 19, false }, Case{ 20, true } })
    {
        constexpr double clock = 1.0 + 200e-6;
        auto conversation = makeConversation (400, 0.0, 200.0, 7, 3.0, 4.0);
        auto& reference = conversation.reference;
        auto& track = conversation.track;
        const auto pairs = track.size() - 1;
        for (size_t k = 0; k < (size_t) c.eachWay; ++k)
        {
            // Track times are the reference's divided by the clock.
            const size_t i = k * pairs / (size_t) c.eachWay, j = i + pairs / (size_t) (2 * c.eachWay);
            track[i].start = (reference[i].end + 0.2) / clock;
            reference[j + 1].start = track[j].end * clock + 0.3;
        }

        std::vector<double> referenceStarts, trackStarts;
        for (const auto& s : reference)
            referenceStarts.push_back (s.start);
        for (const auto& s : track)
            trackStarts.push_back (s.start);
        ASSERT_EQ (replyGaps (reference, referenceStarts, trackStarts, 0.0, 0.4, 1.5).size(), (size_t) c.eachWay);
        ASSERT_EQ (replyGaps (track, trackStarts, referenceStarts, 0.0, 0.4, 1.5).size(), (size_t) c.eachWay);

        const auto r = estimateDrift (reference, track, 0.0);
        if (c.measured)
        {
            EXPECT_EQ (r.replies, 2 * c.eachWay);
            EXPECT_NEAR (r.drift * 1e6, 200.0, 1.0);
        }
        else
        {
            EXPECT_FALSE (r.ok) << c.eachWay;
            EXPECT_EQ (r.replies, 0) << c.eachWay;
            EXPECT_EQ (r.drift, 0.0) << c.eachWay;
            EXPECT_EQ (r.stderrPpm, 0.0) << c.eachWay;
        }
    }
}

// The leak's delay measured window by window: a straight line through both microphones' series,
// each with its own acoustic bias, gives the drift and the offset at the centre.
TEST (ClockDrift, driftFromOffsetsMeasuredAcrossTheRecording)
{
    std::mt19937 random (5);
    vl::test::QuickNormal<double> jitter (0.0, 0.0008); // a tenth of a frame
    const auto measures = [&] (double ppm, double seconds, double step)
    {
        std::vector<OffsetMeasure> m;
        for (double x = 4.0; x < seconds; x += step)
            for (int series : {0, 1})
            {
                const double acoustic = series == 0 ? 0.003 : -0.003;
                m.push_back ({x, 2.48 + x * ppm * 1e-6 + acoustic + jitter (random), series});
            }
        return m;
    };

    double offset = 0.0;
    const auto drifting = driftFromOffsets (measures (60.0, 1800.0, 2.0), &offset);
    EXPECT_TRUE (drifting.ok);
    EXPECT_NEAR (drifting.drift * 1e6, 60.0, 0.5);
    EXPECT_LT (drifting.stderrPpm, 0.5);
    EXPECT_NEAR (offset, 2.48 + drifting.centreSeconds * 60e-6, 0.0005) << "the acoustic biases cancel";

    const auto steady = driftFromOffsets (measures (0.0, 1800.0, 2.0));
    EXPECT_FALSE (steady.ok);
    EXPECT_LT (std::abs (steady.drift) * 1e6, 3.0 * steady.stderrPpm + 0.1);

    // 1 ppm over two minutes moves the track by a tenth of a millisecond: not worth fixing.
    EXPECT_FALSE (driftFromOffsets (measures (1.0, 120.0, 2.0)).ok);
    // Too few measures, or too short a span.
    EXPECT_FALSE (driftFromOffsets (measures (60.0, 16.0, 2.0)).ok);
    EXPECT_FALSE (driftFromOffsets ({}).ok);
}

// Both microphones' delays jittering by 13 ms over half an hour (a leak near the noise floor) on a
// clock some 1.5 ppm slow: the slope moves the track by 2 to 4 ms across the span, enough to matter,
// but between two and three standard errors from zero it is no evidence of a drift; past three it is.
TEST (ClockDrift, driftFromOffsetsStandsThreeErrorsClearOfZero)
{
    struct Case
    {
        uint32_t seed;
        double fewestErrors, mostErrors;
        bool ok;
    };
    for (const auto c : { Case{ 9, 2.0, 3.0, false }, Case{ 20, 2.0, 3.0, false }, Case{ 23, 2.0, 3.0, false },
                          Case{ 6, 3.0, 4.0, true }, Case{ 10, 3.0, 4.0, true } })
    {
        const auto measures = jitteredOffsets (1.5, 0.013, c.seed);
        const double span = measures.back().trackSeconds - measures.front().trackSeconds;
        const auto r = driftFromOffsets (measures);
        const double errors = r.drift * 1e6 / r.stderrPpm;
        EXPECT_GT (errors, c.fewestErrors) << c.seed;
        EXPECT_LT (errors, c.mostErrors) << c.seed;
        EXPECT_GT (r.drift * span, 0.002) << c.seed;
        EXPECT_EQ (r.ok, c.ok) << c.seed;
    }
}

// Both microphones' delays jittering by 0.8 ms over half an hour: a drift some 20 standard errors
// clear of zero, yet one that moves the track by under 2 ms across the span is not worth applying;
// one that moves it by over 2 ms is.
TEST (ClockDrift, driftFromOffsetsMovesTheTrackAtLeast2ms)
{
    struct Case
    {
        double movesMs;
        bool ok;
    };
    for (const auto c : { Case{ 1.5, false }, Case{ 2.5, true } })
    {
        constexpr double span = 1794.0; // the measures' first and last track times lie 4 s and 1798 s in
        const auto measures = jitteredOffsets (c.movesMs * 1e-3 / span * 1e6, 0.0008, 1);
        ASSERT_DOUBLE_EQ (measures.back().trackSeconds - measures.front().trackSeconds, span);
        const auto r = driftFromOffsets (measures);
        EXPECT_GT (r.drift * 1e6, 15.0 * r.stderrPpm) << c.movesMs;
        EXPECT_NEAR (r.drift * span * 1e3, c.movesMs, 0.2) << c.movesMs;
        EXPECT_EQ (r.ok, c.ok) << c.movesMs;
    }
}

// A drift only two and a half standard errors from zero was within reach of being applied by a
// looser rule; from the reply gaps, whose scatter is neither even nor steady, it is not evidence
// enough. Every other test passes here (both halves point the same way and agree with the whole,
// the track moves by more than 20 ms), so only the drift's own error keeps it out.
TEST (ClockDrift, regressionDriftTwoAndAHalfErrorsFromZeroIsNotApplied)
{
    const auto c = makeConversation (1400, 4.0, 8.0, 19);
    const auto r = estimateDrift (c.reference, c.track, 4.0);
    const double errors = r.drift * 1e6 / r.stderrPpm;
    ASSERT_GT (errors, 2.3);
    ASSERT_LT (errors, 2.7);
    for (const double half : r.halvesPpm)
    {
        EXPECT_GT (half * r.drift, 0.0);
        EXPECT_NEAR (half, r.drift * 1e6, r.stderrPpm * 2.0);
    }
    EXPECT_GT (std::abs (r.drift) * 4000.0, 0.02); // over the span in common
    EXPECT_FALSE (r.ok);
}

// From the reply gaps a drift must stand four standard errors clear of zero: between three and four
// it is refused though every other test passes (both halves point the same way and agree with the
// whole, three errors lie within 10 ppm, the track moves by over 30 ms); just past four it is taken.
TEST (ClockDrift, replyGapDriftStandsFourErrorsClearOfZero)
{
    struct Case
    {
        uint32_t seed;
        double fewestErrors, mostErrors;
        bool ok;
    };
    for (const auto c : { Case{ 19, 3.0, 4.0, false }, Case{ 38, 3.0, 4.0, false }, Case{ 3, 4.0, 5.0, true },
                          Case{ 13, 4.0, 5.0, true } })
    {
        const auto conversation = makeConversation (1400, 4.0, 11.0, c.seed);
        const auto r = estimateDrift (conversation.reference, conversation.track, 4.0);
        const double errors = r.drift * 1e6 / r.stderrPpm;
        EXPECT_GT (errors, c.fewestErrors) << c.seed;
        EXPECT_LT (errors, c.mostErrors) << c.seed;
        EXPECT_LE (3.0 * r.stderrPpm, 10.0) << c.seed;
        EXPECT_GT (r.drift * 4000.0, 0.03) << c.seed; // the span in common is over 4600 s
        if (! c.ok)
            for (const double half : r.halvesPpm)
            {
                EXPECT_GT (half * r.drift, 0.0) << c.seed;
                EXPECT_NEAR (half, r.drift * 1e6, r.stderrPpm * 2.0) << c.seed;
            }
        EXPECT_EQ (r.ok, c.ok) << c.seed;
    }
}

// A clock 60 ppm slow over conversations of 50 to 70 minutes: the drift stands well over ten
// standard errors clear of zero, both halves agree with it and it moves the track by over 150 ms,
// yet while three standard errors come to more than 10 ppm it is refused; within 10 ppm it is taken.
TEST (ClockDrift, replyGapDriftKeepsThreeErrorsWithin10ppm)
{
    struct Case
    {
        int turns;
        uint32_t seed;
        double fewestPpm, mostPpm; // bounds on three standard errors
        bool ok;
    };
    for (const auto c : { Case{ 900, 4, 14.0, 16.0, false }, Case{ 1100, 9, 10.5, 12.0, false },
                          Case{ 1200, 9, 9.0, 10.0, true }, Case{ 1200, 10, 9.0, 10.0, true } })
    {
        SCOPED_TRACE (std::to_string (c.turns) + " turns, seed " + std::to_string (c.seed));
        const auto conversation = makeConversation (c.turns, 4.0, 60.0, c.seed);
        const auto r = estimateDrift (conversation.reference, conversation.track, 4.0);
        EXPECT_GT (3.0 * r.stderrPpm, c.fewestPpm);
        EXPECT_LT (3.0 * r.stderrPpm, c.mostPpm);
        EXPECT_GT (r.drift * 1e6, 10.0 * r.stderrPpm);
        EXPECT_GT (r.drift * 2900.0, 0.15); // the span in common is over 2900 s
        for (const double half : r.halvesPpm)
            EXPECT_NEAR (half, r.drift * 1e6, r.stderrPpm * 2.0);
        EXPECT_EQ (r.ok, c.ok);
    }
}

// The track's offset jumping by 100 ms half-way (the recorder dropped a buffer), with no drift at
// all: a straight line through the whole recording reads a clear drift of some 30 ppm, and it was
// applied, misplacing the track by tens of milliseconds at both ends. Each half on its own shows
// none, so no drift is applied.
TEST (ClockDrift, regressionJumpHalfWayIsNotTakenForADrift)
{
    for (uint32_t seed = 1; seed <= 5; ++seed)
    {
        auto c = makeConversation (1400, 4.0, 0.0, seed);
        const double middle = c.track[c.track.size() / 2].start;
        for (auto& s : c.track)
            if (s.start > middle)
            {
                s.start -= 0.1;
                s.end -= 0.1;
            }
        const auto r = estimateDrift (c.reference, c.track, 4.0);
        EXPECT_GT (r.drift * 1e6, 20.0) << seed;
        EXPECT_GT (std::abs (r.drift), 4.0 * r.stderrPpm * 1e-6) << seed;
        EXPECT_FALSE (r.ok) << seed;
        for (const double half : r.halvesPpm)
            EXPECT_LT (std::abs (half), 20.0) << seed;
    }
}

// The track's clock running 80 ppm slow but for one quarter of the recording, where the offset holds
// still: a straight line through the whole reads some 65 ppm, some 25 standard errors clear. The half
// holding the bend reads far less than the whole (beyond 2.5 of their combined errors: a half's error
// is some 2.8 times the whole's), the other half about as much; the one half that disagrees keeps
// the drift out, in the second half and in the first.
TEST (ClockDrift, keepsNoDriftWhenTheOffsetBendsInOneHalf)
{
    struct Case
    {
        bool bendInFirstHalf;
        uint32_t seed;
    };
    for (const auto c : { Case{ false, 1 }, Case{ false, 2 }, Case{ true, 1 }, Case{ true, 2 } })
    {
        SCOPED_TRACE ((c.bendInFirstHalf ? "bend in the first half, seed " : "bend in the second half, seed ") +
                      std::to_string (c.seed));
        const auto conversation = bentConversation (80.0, c.bendInFirstHalf, c.seed);
        const auto r = estimateDrift (conversation.reference, conversation.track, 4.0);
        const double ppm = r.drift * 1e6;
        EXPECT_GT (ppm, 20.0 * r.stderrPpm);
        EXPECT_LE (3.0 * r.stderrPpm, 10.0);
        const double bent = r.halvesPpm[c.bendInFirstHalf ? 0 : 1], straight = r.halvesPpm[c.bendInFirstHalf ? 1 : 0];
        EXPECT_LT (bent, ppm - 8.0 * r.stderrPpm);
        EXPECT_NEAR (straight, ppm, 6.0 * r.stderrPpm);
        EXPECT_FALSE (r.ok);
    }
}
