#include "analysis/FeaturePass.h"
#include "analysis/LineDetection.h"
#include "analysis/SpeechThreshold.h"

#include "tests/support/Scene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;

namespace
{
constexpr float threshold = -40.0f;
const LineOptions standard; // 60, 200, 350, 80, 150 ms

/** Levels of `frames` frames, speech (-20 dB) over the given frame ranges, room (-70 dB) elsewhere. */
std::vector<float> levels (int64_t frames, const std::vector<std::pair<int64_t, int64_t>>& speech)
{
    std::vector<float> v ((size_t) frames, -70.0f);
    for (const auto& [a, b] : speech)
        std::fill (v.begin() + a, v.begin() + b, -20.0f);
    return v;
}

/** The lines as frame ranges, at hop 480. */
std::vector<std::pair<int64_t, int64_t>> framesOf (const std::vector<Clip>& clips, int64_t hop = 480)
{
    std::vector<std::pair<int64_t, int64_t>> v;
    for (const auto& c : clips)
        v.push_back ({ c.start / hop, (c.end + hop - 1) / hop });
    return v;
}

std::vector<Clip> detect (const std::vector<float>& v, const std::vector<SampleRange>& bleed = {},
                          const LineOptions& options = standard, int64_t samples = -1, int32_t hop = 480,
                          double rate = 48000.0)
{
    int32_t id = 1;
    const int64_t n = samples >= 0 ? samples : (int64_t) v.size() * hop;
    return detectLines (v, hop, n, rate, threshold, options, bleed, 0, id);
}

using Frames = std::vector<std::pair<int64_t, int64_t>>;
} // namespace

TEST (LineDetection, BurstsMergeGapAndShortestLine)
{
    struct Case
    {
        const char* what;
        Frames speech, lines;
    };
    // At 48 kHz: bursts under 6 frames go, gaps under 35 frames join, lines under 20 frames go.
    const std::vector<Case> cases{
        { "34 frames apart: one line", { { 10, 40 }, { 74, 104 } }, { { 10, 104 } } },
        { "35 frames apart: two lines", { { 10, 40 }, { 75, 105 } }, { { 10, 40 }, { 75, 105 } } },
        { "a 5-frame burst between two lines vanishes",
          { { 10, 40 }, { 60, 65 }, { 85, 115 } },
          { { 10, 40 }, { 85, 115 } } },
        { "a 6-frame burst joins them", { { 10, 40 }, { 60, 66 }, { 86, 116 } }, { { 10, 116 } } },
        { "19 frames: dropped", { { 10, 29 } }, {} },
        { "20 frames: kept", { { 10, 30 } }, { { 10, 30 } } },
        { "bursts merged to 20 frames: kept", { { 10, 16 }, { 20, 30 } }, { { 10, 30 } } },
        { "lines at both ends", { { 0, 25 }, { 175, 200 } }, { { 0, 25 }, { 175, 200 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (framesOf (detect (levels (200, c.speech))), c.lines) << c.what;

    // A level exactly at the threshold is speech; just under it is not.
    auto v = levels (100, {});
    std::fill (v.begin() + 10, v.begin() + 40, threshold);
    EXPECT_EQ (framesOf (detect (v)), (Frames{ { 10, 40 } }));
    std::fill (v.begin() + 10, v.begin() + 40, std::nextafter (threshold, -100.0f));
    EXPECT_TRUE (detect (v).empty());

    // At 44.1 kHz (hop 441) the frame counts are the same.
    const auto at44 = detect (levels (200, { { 10, 40 }, { 74, 104 }, { 139, 159 } }), {}, standard, -1, 441, 44100.0);
    EXPECT_EQ (framesOf (at44, 441), (Frames{ { 10, 104 }, { 139, 159 } }));
}

TEST (LineDetection, IdsAndFields)
{
    int32_t id = 7;
    const auto clips = detectLines (levels (300, { { 10, 40 }, { 100, 130 }, { 200, 230 } }), 480, 300 * 480, 48000.0,
                                    threshold, standard, {}, 3, id);
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_EQ (id, 10);
    for (size_t i = 0; i < clips.size(); ++i)
    {
        EXPECT_EQ (clips[i].id, 7 + (int32_t) i);
        EXPECT_EQ (clips[i].track, 3);
        EXPECT_FALSE (clips[i].struck || clips[i].locked || clips[i].bleed || clips[i].cut || clips[i].pinned);
        EXPECT_EQ (clips[i].fadeInPivot, 0.5f);
        EXPECT_EQ (clips[i].gainDb, 0.0f);
        EXPECT_TRUE (clips[i].warp.empty());
    }

    int32_t unchanged = 5;
    EXPECT_TRUE (detectLines ({}, 480, 0, 48000.0, threshold, standard, {}, 0, unchanged).empty());
    EXPECT_EQ (unchanged, 5);

    // No lines from nonsense instead of a division by zero.
    EXPECT_TRUE (
        detectLines (levels (100, { { 10, 40 } }), 0, 48000, 48000.0, threshold, standard, {}, 0, unchanged).empty());
    EXPECT_EQ (unchanged, 5);
}

TEST (LineDetection, RollsAroundALine)
{
    // Alone: 3840 samples (80 ms) before, 7200 (150 ms) after.
    const auto alone = detect (levels (200, { { 50, 80 } }));
    ASSERT_EQ (alone.size(), 1u);
    EXPECT_EQ (alone[0].start, 24000);
    EXPECT_EQ (alone[0].end, 38400);
    EXPECT_EQ (alone[0].audioStart, 24000 - 3840);
    EXPECT_EQ (alone[0].audioEnd, 38400 + 7200);

    // Rolls of 500 ms reach the midpoint between two lines, rounded down: at 44.1 kHz the first
    // line ends at 31 x 441 = 13671 and the next starts at 66 x 441 = 29106.
    LineOptions wide = standard;
    wide.preRollMs = wide.postRollMs = 500.0f;
    const auto pair = detect (levels (120, { { 10, 31 }, { 66, 90 } }), {}, wide, -1, 441, 44100.0);
    ASSERT_EQ (pair.size(), 2u);
    EXPECT_EQ (pair[0].audioEnd, (13671 + 29106) / 2);
    EXPECT_EQ (pair[1].audioStart, (13671 + 29106) / 2);
    EXPECT_EQ (pair[0].audioStart, 0) << "the pre-roll stops at the recording's start";

    // Bleed ranges stop the rolls: the latest end before the line, the earliest start after it.
    const std::vector<SampleRange> bleed{
        { 0, 20000 }, { 21000, 22000 }, { 1000, 21500 }, { 40000, 90000 }, { 39000, 39500 }
    };
    const auto fenced = detect (levels (200, { { 50, 80 } }), bleed);
    ASSERT_EQ (fenced.size(), 1u);
    EXPECT_EQ (fenced[0].audioStart, 22000);
    EXPECT_EQ (fenced[0].audioEnd, 39000);

    // Negative rolls count as 0.
    LineOptions none = standard;
    none.preRollMs = none.postRollMs = -20.0f;
    const auto bare = detect (levels (200, { { 50, 80 } }), {}, none);
    EXPECT_EQ (bare[0].audioStart, bare[0].start);
    EXPECT_EQ (bare[0].audioEnd, bare[0].end);
}

TEST (LineDetection, ClippedAtTheRecordingsEnd)
{
    // 100 frames of levels over 47,800 samples: the last frame holds only 280 samples.
    const auto clips = detect (levels (100, { { 70, 100 } }), {}, standard, 47800);
    ASSERT_EQ (clips.size(), 1u);
    EXPECT_EQ (clips[0].start, 33600);
    EXPECT_EQ (clips[0].end, 47800);
    EXPECT_EQ (clips[0].audioEnd, 47800);

    // Regression: levels reaching past the recording (a stale analysis) gave a line of no length at
    // its very end.
    const auto stale = detect (levels (200, { { 20, 50 }, { 150, 180 } }), {}, standard, 48000);
    ASSERT_EQ (stale.size(), 1u);
    EXPECT_EQ (stale[0].end, 24000);
    EXPECT_LE (stale[0].audioEnd, 48000);
}

TEST (LineDetection, BleedRemovesTheFramesItTouches)
{
    struct Case
    {
        SampleRange range;
        Frames lines;
    };
    // Speech over frames 0 .. 39; a range touching frame 2 splits off a 2-frame burst, which goes.
    // Bleed over frames 10 .. 19 leaves two runs 10 frames apart, which merge back over it.
    for (const auto& c :
         { Case{ { 1000, 1001 }, { { 3, 40 } } }, Case{ { 0, 480 }, { { 1, 40 } } }, Case{ { 0, 481 }, { { 2, 40 } } },
           Case{ { -5000, 0 }, { { 0, 40 } } }, Case{ { 19200, std::numeric_limits<int64_t>::max() }, { { 0, 40 } } },
           Case{ { 4800, 9600 }, { { 0, 40 } } }, Case{ { 14400, 48000 }, { { 0, 30 } } } })
        EXPECT_EQ (framesOf (detect (levels (100, { { 0, 40 } }), { c.range })), c.lines)
            << c.range.start << " .. " << c.range.end;

    // A line never starts inside bleed, and its pre-roll stops at the range's end.
    const auto clips = detect (levels (100, { { 0, 40 } }), { { 1000, 1001 } });
    ASSERT_EQ (clips.size(), 1u);
    EXPECT_EQ (clips[0].start, 1440);
    EXPECT_EQ (clips[0].audioStart, 1001);
}

namespace
{
/** One true line as the detector should see it: utterances of a speaker closer than the merge gap
    joined. Positions in the track's own samples. */
struct Expected
{
    int64_t start, end;
};

std::vector<Expected> expectedLines (const test::Truth& truth, int speaker)
{
    const auto gap = (int64_t) std::llround (0.35 * truth.sampleRate);
    std::vector<Expected> v;
    for (auto i : test::linesOf (truth, speaker))
    {
        const auto& line = truth.lines[(size_t) i];
        if (! v.empty() && line.start - v.back().end < gap)
            v.back().end = std::max (v.back().end, line.end);
        else
            v.push_back ({ line.start, line.end });
    }
    return v;
}

/** True when every run of frames at or above the threshold between two positions is shorter than
    the shortest burst (60 ms): sound that line detection leaves out by design, such as a short
    last syllable after a breath. */
bool onlyShortBursts (const TrackAnalysis& analysis, float thresholdDb, double rate, int64_t from, int64_t to)
{
    const auto minBurst = (int) std::lround (0.06 * rate / analysis.hop);
    const int64_t first = std::min (from, to) / analysis.hop, last = std::max (from, to) / analysis.hop;
    int run = 0;
    for (int64_t f = first; f <= last && f < (int64_t) analysis.levelsDb.size(); ++f)
    {
        run = analysis.levelsDb[(size_t) f] >= thresholdDb ? run + 1 : 0;
        if (run >= minBurst)
            return false;
    }
    return true;
}

/** Runs the feature pass, the plain threshold and line detection on every track of the scene and
    checks each line against the truth: every true line found once, nothing else found, its start
    within 30 ms and its end within 50 ms, and its audio range holding the whole true line. A
    boundary may lie further off (up to 80 ms) only where a burst too short to count lies between. */
void expectTrueLines (const test::SceneSpec& spec)
{
    auto scene = test::renderScene (spec);
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    const auto audio = test::takeTrackAudio (scene);
    const double rate = scene.truth.sampleRate;
    const auto ms = [rate] (double milliseconds) { return (int64_t) (milliseconds * 0.001 * rate); };

    int32_t id = 1;
    size_t lines = 0, shortBursts = 0;
    for (size_t t = 0; t < audio.size(); ++t)
    {
        TrackAnalysis analysis;
        analyseTrack (*audio[t], rate, analysis);
        const float thresholdDb = autoThreshold (analysis.levelsDb);
        EXPECT_GT (thresholdDb, scene.truth.noiseFloorDb + 6.0f);

        const auto clips = detectLines (analysis.levelsDb, analysis.hop, audio[t]->size(), rate, thresholdDb, standard,
                                        {}, (int32_t) t, id);
        const auto expected = expectedLines (scene.truth, (int) t);
        ASSERT_EQ (clips.size(), expected.size()) << "track " << t;
        lines += clips.size();

        for (size_t i = 0; i < clips.size(); ++i)
        {
            const auto& c = clips[i];
            const auto& e = expected[i];
            const auto where = "track " + std::to_string (t) + " line " + std::to_string (i);

            if (std::abs (c.start - e.start) > ms (30))
            {
                ++shortBursts;
                EXPECT_TRUE (onlyShortBursts (analysis, thresholdDb, rate, e.start, c.start)) << where;
                EXPECT_LE (std::abs (c.start - e.start), ms (80)) << where;
            }
            if (std::abs (c.end - e.end) > ms (50))
            {
                ++shortBursts;
                EXPECT_TRUE (onlyShortBursts (analysis, thresholdDb, rate, c.end, e.end)) << where;
                EXPECT_LE (std::abs (c.end - e.end), ms (80)) << where;
            }

            EXPECT_LE (c.audioStart, e.start) << where;
            EXPECT_GE (c.audioEnd, e.end) << where;
            EXPECT_GE (c.audioStart, 0);
            EXPECT_LE (c.audioEnd, audio[t]->size());
        }
    }
    EXPECT_LE (shortBursts * 5, lines) << "most boundaries lie within 30 ms (starts) and 50 ms (ends)";
}
} // namespace

TEST (LineDetection, FindsEveryLineOfAConversation)
{
    expectTrueLines (test::makeSceneSpec (2, 120.0, 11));
}

TEST (LineDetection, FindsEveryLineOfThreeSpeakersAt44k)
{
    auto spec = test::makeSceneSpec (3, 90.0, 12);
    spec.sampleRate = 44100.0;
    spec.noiseFloorDb = -62.0f;
    spec.countIn.enabled = true;
    expectTrueLines (spec);
}
