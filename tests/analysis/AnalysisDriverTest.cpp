#include "analysis/AnalysisDriver.h"

#include "tests/support/QuickDistributions.h"
#include "tests/support/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

using namespace vl;

namespace
{
const LineOptions standard{60.0f, 200.0f, 350.0f, 80.0f, 150.0f};

struct Report
{
    juce::String text;
    float fraction = 0.0f;

    bool operator== (const Report&) const = default;
};

std::ostream& operator<< (std::ostream& out, const Report& r)
{
    return out << r.text << " @ " << r.fraction;
}

/** The reports a run made, a report sent again while its stage ran counted once. */
std::vector<Report> distinct (const std::vector<Report>& reports)
{
    std::vector<Report> v;
    for (const auto& r : reports)
        if (v.empty() || ! (v.back() == r))
            v.push_back (r);
    return v;
}

/** A recording of noise with a few loud bursts, as decoded audio. */
std::shared_ptr<TrackAudio> noiseTrack (const juce::String& name, double seconds, unsigned seed)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->name = name;
    audio->sourceRate = 48000.0;
    audio->sourceChannels = 1;
    std::mt19937 random (seed);
    vl::test::QuickNormal<float> noise (0.0f, 0.003f);
    audio->samples.resize ((size_t) (seconds * 48000.0));
    for (size_t i = 0; i < audio->samples.size(); ++i)
    {
        const bool loud = (i / 24000) % 5 == 1;
        audio->samples[i] = noise (random) * (loud ? 60.0f : 1.0f);
    }
    return audio;
}

/** A rendered scene and one whole run over it. */
struct Analysed
{
    test::Truth truth;
    std::vector<std::shared_ptr<TrackAudio>> audio;
    AnalysisResult result;
    juce::String error;
    std::vector<Report> reports;
};

Analysed analyse (const test::SceneSpec& spec, bool recordedTogether = false)
{
    Analysed a;
    auto scene = test::renderScene (spec);
    if (scene.error.isNotEmpty())
    {
        a.error = scene.error;
        return a;
    }
    a.truth = scene.truth;
    a.audio = test::takeTrackAudio (scene);
    a.error = runAnalysis (
        a.audio, a.truth.sampleRate, standard, a.result,
        [&a] (const juce::String& text, float fraction)
        {
            a.reports.push_back ({text, fraction});
            return true;
        },
        recordedTogether);
    return a;
}

/** Each scene is rendered and analysed once per test program. */
const Analysed& analysedPreset (const juce::String& name, bool recordedTogether = false)
{
    static std::map<std::pair<juce::String, bool>, Analysed> cache;
    const auto key = std::make_pair (name, recordedTogether);
    auto found = cache.find (key);
    if (found == cache.end())
        found = cache.emplace (key, analyse (*test::presetSceneSpec (name), recordedTogether)).first;
    return found->second;
}

/** The detected line of `track` that holds the middle of true line `truthLine`, -1 for none. */
int32_t lineOf (const Analysed& a, int32_t truthLine)
{
    const auto& t = a.truth.lines[(size_t) truthLine];
    const int64_t middle = (t.start + t.end) / 2;
    for (size_t i = 0; i < a.result.lines.size(); ++i)
    {
        const auto& c = a.result.lines[i];
        if (c.track == t.speaker && c.start <= middle && middle < c.end)
            return (int32_t) i;
    }
    return -1;
}

std::vector<RetakeCandidate> countInsOf (const AnalysisResult& r)
{
    std::vector<RetakeCandidate> v;
    for (const auto& c : r.retakes)
        if (c.better < 0)
            v.push_back (c);
    return v;
}

std::vector<RetakeCandidate> retakesOf (const AnalysisResult& r)
{
    std::vector<RetakeCandidate> v;
    for (const auto& c : r.retakes)
        if (c.better >= 0)
            v.push_back (c);
    return v;
}
} // namespace

/** Every report of a whole run over these tracks, which must succeed. */
std::vector<Report> reportsOf (const std::vector<std::shared_ptr<TrackAudio>>& tracks, AnalysisResult& result)
{
    std::vector<Report> reports;
    const auto record = [&] (const juce::String& text, float fraction)
    {
        reports.push_back ({ text, fraction });
        return true;
    };
    EXPECT_EQ (runAnalysis (tracks, 48000.0, standard, result, record, false), "");
    return reports;
}

TEST (AnalysisDriver, ReportsForTwoAndThreeTracks)
{
    {
        AnalysisResult result;
        const auto reports = reportsOf ({ noiseTrack ("Ana", 3.0, 1), noiseTrack ("Ben", 3.0, 2) }, result);
        EXPECT_EQ (distinct (reports), (std::vector<Report>{{"Analysing Ana", 0.0f},
                                                            {"Analysing Ben", 0.5f},
                                                            {"Comparing Ana with Ben", 0.5f},
                                                            {"Comparing Ben with Ana", 0.5f},
                                                            {"Looking for retakes", 0.8f},
                                                            {"Lining up Ben", 0.9f}}));
        EXPECT_EQ (result.tracks.size(), 2u);
        EXPECT_EQ (result.syncs.size(), 2u);
        EXPECT_EQ (result.syncInfo.size(), 2u);
        EXPECT_EQ (result.roomTones.size(), 2u);
    }
    {
        AnalysisResult result;
        const auto reports =
            reportsOf ({ noiseTrack ("Ana", 3.0, 1), noiseTrack ("Ben", 3.0, 2), noiseTrack ("Cleo", 3.0, 3) }, result);
        EXPECT_EQ (distinct (reports), (std::vector<Report>{{"Analysing Ana", 0.0f},
                                                            {"Analysing Ben", 1.0f / 3.0f},
                                                            {"Analysing Cleo", 2.0f / 3.0f},
                                                            {"Comparing Ana with Ben", 0.5f},
                                                            {"Comparing Ana with Cleo", 0.5f},
                                                            {"Comparing Ben with Ana", 0.5f},
                                                            {"Comparing Ben with Cleo", 0.5f},
                                                            {"Comparing Cleo with Ana", 0.5f},
                                                            {"Comparing Cleo with Ben", 0.5f},
                                                            {"Looking for retakes", 0.8f},
                                                            {"Lining up Ben", 0.9f},
                                                            {"Lining up Cleo", 0.9f}}));
    }
}

TEST (AnalysisDriver, OneTrackNoTrackAndNoCallback)
{
    std::vector<Report> reports;
    const auto record = [&] (const juce::String& text, float fraction)
    {
        reports.push_back ({text, fraction});
        return true;
    };

    AnalysisResult result;
    result.nextId = 99;
    result.lines.resize (3);
    EXPECT_EQ (runAnalysis ({}, 48000.0, standard, result, record, false), "");
    EXPECT_EQ (distinct (reports), (std::vector<Report>{{"Looking for retakes", 0.8f}}));
    EXPECT_EQ (result.nextId, 1);
    EXPECT_TRUE (result.lines.empty() && result.tracks.empty() && result.syncs.empty() && result.retakes.empty() &&
                 result.roomTones.empty() && result.bleedLines.empty());

    // One track: no lining up; it stays the reference.
    const auto& a = analysedPreset ("count-in");
    const std::vector<std::shared_ptr<TrackAudio>> one{a.audio[0]};
    reports.clear();
    EXPECT_EQ (runAnalysis (one, 48000.0, standard, result, record, false), "");
    EXPECT_EQ (distinct (reports),
               (std::vector<Report>{{"Analysing " + a.audio[0]->name, 0.0f}, {"Looking for retakes", 0.8f}}));
    ASSERT_EQ (result.syncInfo.size(), 1u);
    EXPECT_EQ (result.syncInfo[0].method, (int32_t) SyncMethod::Reference);
    EXPECT_EQ (result.syncInfo[0].confidence, 0.0f);
    EXPECT_TRUE (result.bleedLines.empty());
    EXPECT_FALSE (countInsOf (result).empty()) << "count-ins are looked for on one track too";

    // No callback: the same result, nothing cancels.
    AnalysisResult quiet;
    EXPECT_EQ (runAnalysis (one, 48000.0, standard, quiet, {}, false), "");
    EXPECT_EQ (quiet.lines.size(), result.lines.size());
    EXPECT_EQ (quiet.retakes, result.retakes);

    // Regression: a missing recording counts as an empty one instead of being read through a null pointer.
    const std::vector<std::shared_ptr<TrackAudio>> withHole{a.audio[0], nullptr};
    reports.clear();
    EXPECT_EQ (runAnalysis (withHole, 48000.0, standard, result, record, false), "");
    EXPECT_EQ (result.tracks.size(), 2u);
    EXPECT_EQ (result.roomTones.size(), 2u);
    EXPECT_TRUE (result.roomTones[1].loop.empty());
    EXPECT_EQ (distinct (reports).back(), (Report{"Lining up ", 0.9f}));

    // Regression: a rate of 0 or NaN reached the frame and offset arithmetic (a float-to-integer
    // conversion of NaN); it is refused.
    for (double rate : {0.0, std::numeric_limits<double>::quiet_NaN()})
    {
        reports.clear();
        const auto error = runAnalysis (one, rate, standard, result, record, false);
        EXPECT_TRUE (error.isNotEmpty() && error != "cancelled") << rate;
        EXPECT_TRUE (reports.empty());
        EXPECT_EQ (result.tracks.size(), 1u);
        EXPECT_TRUE (result.lines.empty());
    }
}

TEST (AnalysisDriver, CancelledAtEachReport)
{
    auto spec = test::makeSceneSpec (3, 40.0, 7);
    spec.leakDb = -22.0f;
    const auto a = analyse (spec);
    ASSERT_TRUE (a.error.isEmpty()) << a.error;
    const auto sequence = distinct (a.reports);
    ASSERT_EQ (sequence.size(), 3u + 6u + 1u + 2u);

    for (const auto& refused : sequence)
    {
        std::vector<Report> calls;
        bool saidNo = false;
        int callsAfter = 0;
        AnalysisResult result;
        const auto error = runAnalysis (
            a.audio, a.truth.sampleRate, standard, result,
            [&] (const juce::String& text, float fraction)
            {
                if (saidNo)
                    ++callsAfter;
                calls.push_back ({text, fraction});
                saidNo = saidNo || (Report{text, fraction} == refused);
                return ! saidNo;
            },
            false);
        EXPECT_EQ (error, "cancelled") << refused;
        EXPECT_EQ (callsAfter, 0) << refused;
        ASSERT_FALSE (calls.empty());
        EXPECT_EQ (calls.back(), refused);

        // The stage the refused report announced did not run.
        if (refused.text == "Analysing Ana")
        {
            EXPECT_TRUE (result.tracks[0].levelsDb.empty());
        }
        if (refused.text == "Comparing Ana with Ben")
        {
            EXPECT_FALSE (result.tracks[2].levelsDb.empty()) << "every track was analysed";
            EXPECT_FALSE (result.tracks[0].hasBleed) << "no leak search ran";
        }
        if (refused.text == "Looking for retakes")
        {
            EXPECT_FALSE (result.lines.empty());
            EXPECT_EQ (result.roomTones.size(), 3u);
        }
        if (refused.text == "Lining up Ben")
        {
            EXPECT_EQ (result.syncInfo[1].method, (int32_t) SyncMethod::Reference);
        }
        if (refused.text == "Lining up Cleo")
        {
            EXPECT_NE (result.syncInfo[1].method, (int32_t) SyncMethod::Reference);
            EXPECT_EQ (result.syncInfo[2].method, (int32_t) SyncMethod::Reference);
        }
    }
}

TEST (AnalysisDriver, CancelHeardInsideALongStage)
{
    // Ten minutes of audio: analysing it takes long enough (about 0.25 s) that the report is sent
    // again while it runs. Refusing that repeat stops the analysis where it is and the run at once.
    const std::vector<std::shared_ptr<TrackAudio>> tracks{noiseTrack ("Ana", 600.0, 1), noiseTrack ("Ben", 3.0, 2)};
    // On one thread the next track waits its turn; on two both run at once and the cancel, heard on
    // the calling thread, stops the long one where it is.
    for (const int threads : {1, 2})
    {
        SCOPED_TRACE (threads);
        std::vector<Report> calls;
        int callsAfter = 0;
        bool saidNo = false;
        AnalysisResult result;
        const auto error = runAnalysis (
            tracks, 48000.0, standard, result,
            [&] (const juce::String& text, float fraction)
            {
                if (saidNo)
                    ++callsAfter;
                saidNo = saidNo || (! calls.empty() && calls.back() == Report{text, fraction});
                calls.push_back ({text, fraction});
                return ! saidNo;
            },
            false, threads);
        ASSERT_TRUE (saidNo) << "the first stage ran without repeating its report";
        EXPECT_EQ (error, "cancelled");
        EXPECT_EQ (callsAfter, 0);
        EXPECT_EQ (calls.back().text, "Analysing Ana");
        if (threads == 1)
        {
            EXPECT_TRUE (result.tracks[1].levelsDb.empty()) << "the next track was not started";
        }

        // The first track's analysis stopped where the cancel was heard, short of the track's end.
        const auto& first = result.tracks[0];
        const bool levelsCutShort = first.levelsDb.size() < (size_t) (tracks[0]->size() / 480);
        const bool profileCutShort = first.profile.frameCount > 0 && first.profile.bandsDb.back() == -200.0f;
        EXPECT_TRUE (levelsCutShort || profileCutShort);
    }
}

TEST (AnalysisDriver, SyncRule)
{
    constexpr double rate = 48000.0;
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    const auto turns = [] (bool found, double offset, float margin)
    {
        TurnTakingResult t;
        t.found = found;
        t.offsetSeconds = offset;
        t.margin = margin;
        t.score = 0.6f; // a placement that answers far more than it overlaps
        t.replies = 200; // and rests on many replies that pin it closely
        t.offsetErrorSeconds = 0.01;
        t.plateauSeconds = 0.2;
        if (found)
            t.candidates = {{offset, 0.5f}, {offset + 7.0, 0.3f}, {offset - 4.0, 0.25f}};
        return t;
    };
    struct Case
    {
        const char* what;
        TurnTakingResult turnTaking;
        double from, to;
        int64_t samples;
        bool together;
        SyncMethod method;
        double offset;
        float confidence;
    };
    const int64_t length = 48000 * 600;
    const std::vector<Case> cases{
        {"recorded together, minutes apart in length", turns (true, 2.5, 0.25f), 2.48, none, length - 48000 * 180, true,
         SyncMethod::SameLength, 0.0, 1.0f},
        {"same length, turn-taking sure of 2.5 s, a leak of 2.48 s", turns (true, 2.5, 0.25f), 2.48, none, length,
         false, SyncMethod::Leak, 2.48, 1.0f},
        {"same length, turn-taking sure of 2.5 s, no leak", turns (true, 2.5, 0.25f), none, none, length, false,
         SyncMethod::TurnTaking, 2.5, 1.0f},
        {"same length, turn-taking sure of only 0.6 s", turns (true, 0.6, 0.25f), 0.6, none, length, false,
         SyncMethod::SameLength, 0.0, 1.0f},
        {"same length, turn-taking unsure", turns (true, 2.5, 0.19f), 2.48, none, length, false, SyncMethod::SameLength,
         0.0, 1.0f},
        {"same length, no turn-taking", turns (false, 0.0, 0.0f), 2.48, none, length, false, SyncMethod::SameLength,
         0.0, 1.0f},
        {"480 samples longer is the same length", turns (false, 0.0, 0.0f), none, none, length + 480, false,
         SyncMethod::SameLength, 0.0, 1.0f},
        {"481 samples longer is not", turns (false, 0.0, 0.0f), none, none, length + 481, false, SyncMethod::Reference,
         0.0, 0.0f},
        {"both leaks: their mean", turns (true, 3.0, 0.1f), 1.20, 1.30, length / 2, false, SyncMethod::Leak, 1.25,
         1.0f},
        {"only the reference's voice in the track", turns (true, 3.0, 0.1f), none, 1.30, length / 2, false,
         SyncMethod::Leak, 1.30, 1.0f},
        {"turn-taking only, confidence four times the margin", turns (true, -3.0, 0.1f), none, none, length / 2, false,
         SyncMethod::TurnTaking, -3.0, 0.4f},
        {"nothing", turns (false, 0.0, 0.0f), none, none, length / 2, false, SyncMethod::Reference, 0.0, 0.0f},
    };
    for (const auto& c : cases)
    {
        const auto info = chooseTrackSync (c.turnTaking, c.from, c.to, c.samples, length, rate, c.together);
        EXPECT_EQ (info.method, (int32_t) c.method) << c.what;
        EXPECT_NEAR (info.offsetSeconds, c.offset, 1e-9) << c.what;
        EXPECT_FLOAT_EQ (info.confidence, c.confidence) << c.what;
        EXPECT_EQ (info.driftPpm, 0.0);
        // Every turn-taking candidate, best first, whatever the method.
        const auto expected = c.turnTaking.found
                                  ? std::vector<double>{c.turnTaking.offsetSeconds, c.turnTaking.offsetSeconds + 7.0,
                                                        c.turnTaking.offsetSeconds - 4.0}
                                  : std::vector<double>{};
        EXPECT_EQ (info.alternatives, expected) << c.what;
    }
}

TEST (AnalysisDriver, CountInSuggested)
{
    const auto& a = analysedPreset ("count-in");
    ASSERT_TRUE (a.error.isEmpty()) << a.error;
    ASSERT_EQ (a.truth.countIn.lines.size(), 3u);

    const auto countIns = countInsOf (a.result);
    const auto& lastWord = a.truth.lines[(size_t) a.truth.countIn.lines.back()];
    for (auto word : a.truth.countIn.lines)
    {
        const auto line = lineOf (a, word);
        ASSERT_GE (line, 0);
        EXPECT_TRUE (std::count (countIns.begin(), countIns.end(), RetakeCandidate{line, -1, 1.0f, -1}) == 1)
            << "word " << word;
    }
    // Nothing of the conversation after it.
    for (const auto& c : countIns)
    {
        const auto& line = a.result.lines[(size_t) c.clip];
        EXPECT_LE (line.end + a.result.syncs[(size_t) line.track].offset,
                   lastWord.timelineEnd + (int64_t) (0.08 * a.truth.sampleRate));
    }
}

TEST (AnalysisDriver, RetakeSuggestedUnlessOthersTalkBetween)
{
    const auto& a = analysedPreset ("retake");
    ASSERT_TRUE (a.error.isEmpty()) << a.error;
    ASSERT_EQ (a.truth.retakes.size(), 1u);
    const auto first = lineOf (a, a.truth.retakes[0].first), second = lineOf (a, a.truth.retakes[0].second);
    ASSERT_GE (first, 0);
    ASSERT_GE (second, 0);
    const auto retakes = retakesOf (a.result);
    ASSERT_FALSE (retakes.empty());
    EXPECT_EQ (retakes[0].clip, first);
    EXPECT_EQ (retakes[0].better, second) << "the later take is the better one";
    EXPECT_EQ (retakes[0].first, -1);
    EXPECT_GE (retakes[0].score, 0.35f);

    const auto& b = analysedPreset ("retake-between");
    ASSERT_TRUE (b.error.isEmpty()) << b.error;
    ASSERT_GE (b.truth.retakes[0].between, 0);
    const auto firstB = lineOf (b, b.truth.retakes[0].first);
    ASSERT_GE (firstB, 0);
    for (const auto& c : b.result.retakes)
        EXPECT_NE (c.clip, firstB) << "the other speaker talked between the takes";
}

TEST (AnalysisDriver, TracksRecordedTogetherKeepTheirCommonStart)
{
    for (bool together : {true, false})
    {
        const auto& a = analysedPreset ("together", together);
        ASSERT_TRUE (a.error.isEmpty()) << a.error;
        ASSERT_EQ (a.result.syncInfo.size(), 2u);
        const auto& info = a.result.syncInfo[1];
        EXPECT_EQ (info.method, (int32_t) SyncMethod::SameLength) << together;
        EXPECT_EQ (info.offsetSeconds, 0.0);
        EXPECT_EQ (info.confidence, 1.0f);
        EXPECT_EQ (info.driftPpm, 0.0);
        EXPECT_EQ (a.result.syncs[1].offset, 0);
        EXPECT_EQ (a.result.syncs[1].drift, 0.0);
    }
}

TEST (AnalysisDriver, LinesThatAreOnlyAnotherSpeakersBleed)
{
    // Each speaker leaks 25 dB down into the other microphone. Besides that, one of Ben's lines
    // reaches Ana's microphone a second time, 12 dB down and 0.3 s late (played back through a
    // loudspeaker in her room): the leak's own prediction misses it, so it comes out as a line of
    // Ana's, which must be marked as bleed.
    auto spec = *test::presetSceneSpec ("together");
    spec.leakDb = -25.0f;
    spec.speakers[0].voice.levelDb = -16.0f;
    auto scene = test::renderScene (spec);
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    const auto truth = scene.truth;
    const double rate = truth.sampleRate;

    int32_t echoed = -1; // a line of Ben's of 2.5 s or more with Ana silent for a second around it
    for (size_t i = 0; i < truth.lines.size() && echoed < 0; ++i)
    {
        const auto& l = truth.lines[i];
        const bool clear = std::none_of (truth.lines.begin(), truth.lines.end(),
                                         [&] (const test::TruthLine& o)
                                         {
                                             return o.speaker == 0 &&
                                                    o.timelineStart < l.timelineEnd + (int64_t) rate &&
                                                    o.timelineEnd + (int64_t) rate > l.timelineStart;
                                         });
        if (l.speaker == 1 && l.length() >= (int64_t) (2.5 * rate) && clear)
            echoed = (int32_t) i;
    }
    ASSERT_GE (echoed, 0);
    const auto& line = truth.lines[(size_t) echoed];
    const auto delay = (int64_t) (0.3 * rate);
    const float gain = std::pow (10.0f, -12.0f / 20.0f);
    for (int64_t i = line.start; i < line.end; ++i)
        scene.tracks[0][(size_t) (i + delay)] += gain * scene.tracks[1][(size_t) i];

    const auto audio = test::takeTrackAudio (scene);
    AnalysisResult result;
    ASSERT_EQ (runAnalysis (audio, rate, standard, result, {}, false), "");

    const auto middle = (line.start + line.end) / 2 + delay;
    std::vector<int32_t> expected;
    for (size_t i = 0; i < result.lines.size(); ++i)
        if (result.lines[i].track == 0 && result.lines[i].start <= middle && middle < result.lines[i].end)
            expected.push_back ((int32_t) i);
    ASSERT_EQ (expected.size(), 1u) << "the echo came out as one line of Ana's";
    EXPECT_EQ (result.bleedLines, expected);
    for (const auto& c : result.retakes)
        EXPECT_TRUE (c.clip != expected[0] && c.better != expected[0]) << "no suggestion names a bleed line";
}

namespace
{
/** Whether frame f of a track is touched by one of its bleed ranges (where its line detector hears no speech). */
bool inBleed (const TrackAnalysis& analysis, int64_t f)
{
    const int64_t from = f * analysis.hop, to = from + analysis.hop;
    return std::any_of (analysis.bleed.begin(), analysis.bleed.end(),
                        [&] (const SampleRange& b) { return b.start < to && b.end > from; });
}

/** How far a detected line boundary lies from the true one, in ms, leaving out the frames the line
    detector may not count as speech (bleed), and whether everything between is explained: no run
    of frames at or above the track's threshold, outside bleed, as long as the shortest burst (60 ms). */
struct BoundaryGap
{
    double ms = 0.0;
    bool explained = true;
};

BoundaryGap boundaryGap (const TrackAnalysis& analysis, double rate, int64_t a, int64_t b)
{
    BoundaryGap gap;
    const auto minBurst = (int) std::lround (0.06 * rate / analysis.hop);
    int run = 0;
    int64_t counted = 0;
    for (int64_t f = std::min (a, b) / analysis.hop; f < std::max (a, b) / analysis.hop; ++f)
    {
        const bool bleed = inBleed (analysis, f);
        counted += bleed ? 0 : 1;
        const bool speech =
            ! bleed && f < (int64_t) analysis.levelsDb.size() && analysis.levelsDb[(size_t) f] >= analysis.thresholdDb;
        run = speech ? run + 1 : 0;
        gap.explained = gap.explained && run < minBurst;
    }
    gap.ms = (double) (counted * analysis.hop) * 1000.0 / rate;
    return gap;
}
} // namespace

TEST (AnalysisDriver, WholeRunOnThreeSpeakers)
{
    // Three speakers each heard 22 dB down in the others' microphones, the third recorder started
    // 3.2 s late; Ben counts in, Cleo says one line twice.
    auto spec = *test::presetSceneSpec ("three");
    spec.speakers[2].startSeconds = 3.2;
    spec.countIn.enabled = true;
    spec.countIn.speaker = 1;
    spec.retake.enabled = true;
    spec.retake.speaker = 2;
    spec.retake.atSeconds = 40.0;
    const auto a = analyse (spec);
    ASSERT_TRUE (a.error.isEmpty()) << a.error;
    const auto& r = a.result;
    const double rate = a.truth.sampleRate;
    const auto ms = [rate] (double milliseconds) { return (int64_t) (milliseconds * 0.001 * rate); };

    // Lines: every true line found once (utterances closer than the merge gap as one), nothing else.
    // With the leak, each microphone's threshold sits above it, so a line's soft onset and decay are
    // heard later and ended sooner than without. A boundary may lie further off than 50 ms only when
    // nothing between counts as speech for the detector (bleed, or bursts under 60 ms, such as a
    // first syllable split in two), and never by more than a merge gap.
    int32_t nextId = 1;
    int within = 0, boundaries = 0;
    for (int32_t t = 0; t < 3; ++t)
    {
        std::vector<SampleRange> expected;
        for (auto i : test::linesOf (a.truth, t))
        {
            const auto& l = a.truth.lines[(size_t) i];
            if (! expected.empty() && l.start - expected.back().end < ms (350))
                expected.back().end = std::max (expected.back().end, l.end);
            else
                expected.push_back ({l.start, l.end});
        }
        std::vector<Clip> found;
        for (const auto& c : r.lines)
            if (c.track == t)
                found.push_back (c);
        ASSERT_EQ (found.size(), expected.size()) << "track " << t;
        for (size_t i = 0; i < found.size(); ++i)
        {
            const auto& c = found[i];
            const auto& e = expected[i];
            EXPECT_EQ (c.id, nextId++) << "ids count on across the tracks";
            const auto where = "track " + std::to_string (t) + " line " + std::to_string (i);
            for (const auto& [detected, truth] : {std::pair{c.start, e.start}, std::pair{c.end, e.end}})
            {
                const auto gap = boundaryGap (r.tracks[(size_t) t], rate, detected, truth);
                EXPECT_TRUE (gap.explained) << where;
                EXPECT_LE (gap.ms, 350.0) << where;
                within += gap.ms <= 50.0 ? 1 : 0;
                ++boundaries;
            }
        }
    }
    EXPECT_EQ (r.nextId, nextId);
    EXPECT_GE (within * 2, boundaries) << "most boundaries lie within 50 ms";
    EXPECT_TRUE (r.bleedLines.empty());

    // Syncs: Ben's recorder ran as long as Ana's and keeps the common start; Cleo's is placed from
    // the leak, within 10 ms.
    ASSERT_EQ (r.syncInfo.size(), 3u);
    EXPECT_EQ (r.syncInfo[0].method, (int32_t) SyncMethod::Reference);
    EXPECT_EQ (r.syncs[0].offset, 0);
    EXPECT_EQ (r.syncInfo[1].method, (int32_t) SyncMethod::SameLength);
    EXPECT_EQ (r.syncs[1].offset, 0);
    EXPECT_EQ (r.syncInfo[2].method, (int32_t) SyncMethod::Leak);
    EXPECT_NEAR (r.syncInfo[2].offsetSeconds, a.truth.tracks[2].offsetSeconds, 0.01);
    EXPECT_EQ (r.syncs[2].offset, std::llrint (rate * r.syncInfo[2].offsetSeconds));
    EXPECT_FALSE (r.syncInfo[2].alternatives.empty()) << "the turn-taking's candidates are kept";
    for (const auto& sync : r.syncs)
        EXPECT_EQ (sync.drift, 0.0) << "two minutes are too short to measure drift";

    // Suggestions: Cleo's first take, to be replaced by the second, then Ben's three count-in words.
    ASSERT_EQ (a.truth.retakes.size(), 1u);
    std::vector<RetakeCandidate> expected{
        {lineOf (a, a.truth.retakes[0].first), lineOf (a, a.truth.retakes[0].second), 0.0f, -1}};
    for (auto word : a.truth.countIn.lines)
        expected.push_back ({lineOf (a, word), -1, 1.0f, -1});
    ASSERT_EQ (r.retakes.size(), expected.size());
    EXPECT_GE (r.retakes[0].score, 0.35f);
    expected[0].score = r.retakes[0].score;
    EXPECT_EQ (r.retakes, expected);

    // Room tone for every speaker, from their pauses.
    ASSERT_EQ (r.roomTones.size(), 3u);
    for (size_t t = 0; t < 3; ++t)
        EXPECT_NEAR (r.roomTones[t].levelDb, a.truth.noiseFloorDb, 3.0f) << t;
}

TEST (AnalysisDriver, SameResultOnOneThreadAndOnEveryCore)
{
    // Three speakers with leak between all microphones: tracks and pairs run on the pool, and the
    // result does not depend on how many threads there are or which finishes first.
    auto spec = *test::presetSceneSpec ("three");
    spec.conversationSeconds = 40.0;
    spec.speakers[2].startSeconds = 1.7;
    auto scene = test::renderScene (spec);
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    const auto audio = test::takeTrackAudio (scene);

    AnalysisResult serial;
    ASSERT_EQ (runAnalysis (audio, spec.sampleRate, standard, serial, {}, false, 1), "");
    for (const int threads : {2, std::max (3, analysisThreads())})
    {
        SCOPED_TRACE (threads);
        AnalysisResult pooled;
        ASSERT_EQ (runAnalysis (audio, spec.sampleRate, standard, pooled, {}, false, threads), "");

        ASSERT_EQ (pooled.tracks.size(), serial.tracks.size());
        for (size_t t = 0; t < serial.tracks.size(); ++t)
        {
            const auto &a = serial.tracks[t], &b = pooled.tracks[t];
            EXPECT_EQ (a.levelsDb, b.levelsDb);
            EXPECT_EQ (a.profile.bandsDb, b.profile.bandsDb);
            EXPECT_EQ (a.thresholdDb, b.thresholdDb);
            EXPECT_EQ (a.bleed, b.bleed);
            EXPECT_EQ (a.hasBleed, b.hasBleed);
            EXPECT_EQ (a.leakDb, b.leakDb);
        }
        ASSERT_EQ (pooled.lines.size(), serial.lines.size());
        for (size_t i = 0; i < serial.lines.size(); ++i)
        {
            const auto &a = serial.lines[i], &b = pooled.lines[i];
            EXPECT_TRUE (a.id == b.id && a.track == b.track && a.start == b.start && a.end == b.end
                         && a.audioStart == b.audioStart && a.audioEnd == b.audioEnd)
                << i;
        }
        ASSERT_EQ (pooled.syncs.size(), serial.syncs.size());
        for (size_t t = 0; t < serial.syncs.size(); ++t)
        {
            EXPECT_EQ (pooled.syncs[t].offset, serial.syncs[t].offset);
            EXPECT_EQ (pooled.syncs[t].drift, serial.syncs[t].drift);
            EXPECT_EQ (pooled.syncInfo[t].method, serial.syncInfo[t].method);
            EXPECT_EQ (pooled.syncInfo[t].offsetSeconds, serial.syncInfo[t].offsetSeconds);
            EXPECT_EQ (pooled.syncInfo[t].confidence, serial.syncInfo[t].confidence);
            EXPECT_EQ (pooled.syncInfo[t].alternatives, serial.syncInfo[t].alternatives);
        }
        EXPECT_EQ (pooled.retakes, serial.retakes);
        EXPECT_EQ (pooled.bleedLines, serial.bleedLines);
        EXPECT_EQ (pooled.nextId, serial.nextId);
        ASSERT_EQ (pooled.roomTones.size(), serial.roomTones.size());
        for (size_t t = 0; t < serial.roomTones.size(); ++t)
            EXPECT_EQ (pooled.roomTones[t].levelDb, serial.roomTones[t].levelDb);
    }
}
