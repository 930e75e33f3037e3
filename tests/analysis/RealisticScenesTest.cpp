#include "analysis/AnalysisDriver.h"

#include "tests/support/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vl;

// Whole analyses of conversations as a user records them: two speakers spoken by a speech
// synthesiser, one microphone each, a -70 dBFS noise floor, the second recorder started apart from
// the first, every level of leak between the microphones from a metre apart to none.

namespace
{
const LineOptions standard{60.0f, 200.0f, 350.0f, 80.0f, 150.0f};

struct Run
{
    test::Truth truth;
    AnalysisResult result;
    juce::String error;
};

Run analyse (const test::SceneSpec& spec)
{
    Run run;
    auto scene = test::renderScene (spec);
    if (scene.error.isNotEmpty())
    {
        run.error = scene.error;
        return run;
    }
    run.truth = scene.truth;
    const auto audio = test::takeTrackAudio (scene);
    run.error = runAnalysis (audio, run.truth.sampleRate, standard, run.result, {}, false);
    return run;
}

test::SceneSpec spokenConversation (double seconds, float leakDb, double startSeconds, uint64_t seed)
{
    auto spec = test::makeSceneSpec (2, seconds, seed);
    spec.spokenVoices = true;
    spec.leakDb = leakDb;
    spec.speakers[1].startSeconds = startSeconds;
    return spec;
}

/** How the detected lines of one track meet the truth: utterances closer than the merge gap make one
    line, bounded where the voice stands clearly out of the noise. */
struct LineScore
{
    int expected = 0, matched = 0;
    int onsetsWithin50 = 0, endsWithin100 = 0;
    double worstOnsetMs = 0.0;
    int bleedLines = 0, bleedFlagged = 0; // detected lines holding none of this speaker's speech
};

LineScore scoreLines (const Run& run, int32_t track)
{
    const double rate = run.truth.sampleRate;
    std::vector<SampleRange> expected;
    for (auto i : test::linesOf (run.truth, track))
    {
        const auto& l = run.truth.lines[(size_t) i];
        if (! expected.empty() && l.clearStart - expected.back().end < (int64_t) (0.35 * rate))
            expected.back().end = std::max (expected.back().end, l.clearEnd);
        else
            expected.push_back ({l.clearStart, l.clearEnd});
    }

    LineScore score;
    score.expected = (int) expected.size();
    const auto& r = run.result;
    for (size_t i = 0; i < r.lines.size(); ++i)
    {
        const auto& c = r.lines[i];
        if (c.track != track)
            continue;
        const SampleRange* best = nullptr;
        int64_t most = 0;
        for (const auto& e : expected)
            if (const auto common = std::min (e.end, c.end) - std::max (e.start, c.start); common > most)
            {
                most = common;
                best = &e;
            }
        if (best == nullptr)
        {
            ++score.bleedLines;
            score.bleedFlagged += std::count (r.bleedLines.begin(), r.bleedLines.end(), (int32_t) i) > 0 ? 1 : 0;
            continue;
        }
        ++score.matched;
        const double onsetMs = std::abs ((double) (c.start - best->start)) * 1000.0 / rate;
        const double endMs = std::abs ((double) (c.end - best->end)) * 1000.0 / rate;
        score.onsetsWithin50 += onsetMs <= 50.0 ? 1 : 0;
        score.endsWithin100 += endMs <= 100.0 ? 1 : 0;
        score.worstOnsetMs = std::max (score.worstOnsetMs, onsetMs);
    }
    return score;
}

/** Every line's onset within 50 ms and 95% of its ends within 100 ms of the truth; 95% of the lines
    that are only the other speaker's leak flagged. */
void expectLinesMeetTheTruth (const Run& run, const std::string& where)
{
    for (int32_t t = 0; t < 2; ++t)
    {
        const auto s = scoreLines (run, t);
        SCOPED_TRACE (where + ", track " + std::to_string (t));
        EXPECT_EQ (s.matched, s.expected);
        EXPECT_EQ (s.onsetsWithin50, s.matched) << "worst onset " << s.worstOnsetMs << " ms";
        EXPECT_GE (s.endsWithin100 * 100, s.matched * 95);
        EXPECT_GE (s.bleedFlagged * 100, s.bleedLines * 95);
    }
}
} // namespace

// At -20 dB (microphones a metre apart) the leak was often missed in one microphone or both: its
// windows mixed frames of the other speaker's voice with frames where the other microphone heard
// only this speaker's own leak, and too few correlated. Then the other speaker's words became this
// speaker's lines. Now the leak is found in both microphones at every level down to -40 dB, places
// the second recorder within 5 ms, and every line keeps its boundaries.
TEST (RealisticScenes, regressionLeakFoundInBothMicrophonesAtEveryLevel)
{
    for (const float leakDb : {-15.0f, -20.0f, -30.0f, -40.0f})
    {
        const auto where = std::to_string ((int) leakDb) + " dB";
        SCOPED_TRACE (where);
        const auto run = analyse (spokenConversation (60.0, leakDb, -6.37, 1));
        ASSERT_TRUE (run.error.isEmpty()) << run.error;
        const auto& r = run.result;

        EXPECT_TRUE (r.tracks[0].hasBleed);
        EXPECT_TRUE (r.tracks[1].hasBleed);
        EXPECT_NEAR (r.tracks[0].leakDb, leakDb, 3.0f);
        EXPECT_EQ (r.syncInfo[1].method, (int32_t) SyncMethod::Leak);
        EXPECT_NEAR (r.syncInfo[1].offsetSeconds, run.truth.tracks[1].offsetSeconds, 0.005);
        expectLinesMeetTheTruth (run, where);
    }
}

// Speakers who answer at different speeds (one after 0.4 s, the other after 0.8 s) put the turn-
// taking's offset off by half the difference, which it cannot tell from the offset. A leak 50 dB
// down, at the noise floor, is still found and places the recorder within 5 ms; without any leak
// the turn-taking still gives a placement, and lines are found as well as with leak.
TEST (RealisticScenes, regressionFaintLeakPlacesSpeakersWhoReplyAtDifferentSpeeds)
{
    for (const float leakDb : {-50.0f, -200.0f})
    {
        const auto where = leakDb > -100.0f ? std::string ("-50 dB") : std::string ("no leak");
        SCOPED_TRACE (where);
        auto spec = spokenConversation (80.0, leakDb, 4.2, 2);
        spec.speakers[0].replyMedianSeconds = 0.4;
        spec.speakers[1].replyMedianSeconds = 0.8;
        const auto run = analyse (spec);
        ASSERT_TRUE (run.error.isEmpty()) << run.error;
        const auto& info = run.result.syncInfo[1];
        if (leakDb > -100.0f)
        {
            EXPECT_EQ (info.method, (int32_t) SyncMethod::Leak);
            EXPECT_NEAR (info.offsetSeconds, run.truth.tracks[1].offsetSeconds, 0.005);
        }
        else
        {
            EXPECT_EQ (info.method, (int32_t) SyncMethod::TurnTaking);
            EXPECT_NEAR (info.offsetSeconds, run.truth.tracks[1].offsetSeconds, 0.5);
        }
        expectLinesMeetTheTruth (run, where);
    }
}

// Without leak, speakers who answer alike: the turn-taking alone places the recorder within 50 ms.
TEST (RealisticScenes, TurnTakingPlacesSpeakersWhoReplyAlike)
{
    for (const uint64_t seed : {4u})
    {
        SCOPED_TRACE (seed);
        auto spec = test::makeSceneSpec (2, 300.0, seed);
        spec.speakers[1].startSeconds = 12.5;
        const auto run = analyse (spec);
        ASSERT_TRUE (run.error.isEmpty()) << run.error;
        const auto& info = run.result.syncInfo[1];
        EXPECT_EQ (info.method, (int32_t) SyncMethod::TurnTaking);
        EXPECT_NEAR (info.offsetSeconds, run.truth.tracks[1].offsetSeconds, 0.05);
        EXPECT_GE (info.confidence, 0.8f);
    }
}

// Half an hour with leak: the reply gaps scatter too much to show a drift of tens of ppm, so drift
// was never accepted. The leak's delay measured window by window across the recording gives it
// within 3 ppm, and the placement holds along the whole recording.
TEST (RealisticScenes, regressionDriftFromTheLeakOverHalfAnHour)
{
    auto spec = test::makeSceneSpec (2, 30.0 * 60.0, 6);
    spec.sampleRate = 16000.0; // the leak's delay is measured in 10 ms frames at any rate
    spec.leakDb = -30.0f;
    spec.speakers[1].startSeconds = -3.1;
    spec.speakers[1].driftPpm = 80.0;
    const auto run = analyse (spec);
    ASSERT_TRUE (run.error.isEmpty()) << run.error;
    const auto& sync = run.result.syncs[1];
    const auto& info = run.result.syncInfo[1];
    EXPECT_EQ (info.method, (int32_t) SyncMethod::Leak);
    EXPECT_NEAR (info.driftPpm, 80.0, 3.0);
    EXPECT_NEAR (sync.drift * 1e6, info.driftPpm, 1e-9);

    // Where the timeline puts the track's start, middle and end against where they really lie.
    const double rate = run.truth.sampleRate;
    const auto length = (double) run.truth.tracks[1].length / rate;
    for (const double x : {0.0, length / 2.0, length})
    {
        const double placed = info.offsetSeconds + (x - (double) sync.driftCentre / rate) * sync.drift;
        EXPECT_NEAR (placed, test::offsetSecondsAt (run.truth, 1, x), 0.005) << x << " s";
    }
}
