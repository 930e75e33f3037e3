#include "analysis/FeaturePass.h"
#include "tests/support/Clips.h"
#include "analysis/LineDetection.h"
#include "analysis/RoomToneCapture.h"
#include "analysis/SpeechThreshold.h"

#include "tests/support/QuickDistributions.h"
#include "tests/support/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;
constexpr int64_t piece = 12000; // 0.25 s
constexpr double pi = 3.14159265358979323846;

int64_t sec (double s)
{
    return std::llrint (s * rate);
}

/** Even noise at `amplitude` (uniform, so its RMS is amplitude / sqrt 3). */
std::vector<float> noise (int64_t count, float amplitude, unsigned seed = 1)
{
    std::mt19937 random (seed);
    vl::test::QuickUniform<float> u (-amplitude, amplitude);
    std::vector<float> v ((size_t) count);
    for (auto& s : v)
        s = u (random);
    return v;
}

Clip lineAt (int64_t audioStart, int64_t audioEnd, int32_t track = 0)
{
    return test::makeLine (track, audioStart, audioEnd);
}

RoomTone capture (const std::vector<float>& samples, const std::vector<Clip>& lines,
                  const std::vector<SampleRange>& bleed = {}, double maxSeconds = 4.0)
{
    return makeRoomTone (samples.data(), (int64_t) samples.size(), rate, lines, 0, bleed, maxSeconds);
}

/** Expects the loop to be the recording from `first` on, its first `crossfade` samples faded in
    from what follows its end with the equal-power law. */
void expectLoopFrom (const RoomTone& tone, const std::vector<float>& samples, int64_t first, int64_t crossfade)
{
    const auto length = (int64_t) tone.loop.size();
    ASSERT_LE (first + length + crossfade, (int64_t) samples.size());
    for (int64_t i = crossfade; i < length; ++i)
        ASSERT_EQ (tone.loop[(size_t) i], samples[(size_t) (first + i)]) << "sample " << i;
    for (int64_t i = 0; i < crossfade; ++i)
    {
        const double theta = (i + 0.5) / (double) crossfade * pi / 2.0;
        const double expected = std::cos (theta) * samples[(size_t) (first + length + i)] +
                                std::sin (theta) * samples[(size_t) (first + i)];
        ASSERT_NEAR (tone.loop[(size_t) i], expected, 1e-6) << "crossfade sample " << i;
    }
}
} // namespace

TEST (RoomTone, LoopFromALongPause)
{
    // Lines at 0 .. 1 s and 11 .. 12 s: the pause gives a 9.8 s gap from 1.1 s, 39 pieces; the loop
    // is the run's first 4 s less the 0.1 s crossfade.
    auto samples = noise (sec (12.0), 0.01f);
    for (int64_t i = 0; i < sec (1.0); ++i)
        samples[(size_t) i] = samples[(size_t) (sec (11.0) + i)] = 0.5f * (float) std::sin (0.05 * (double) i);

    const auto tone = capture (samples, { lineAt (sec (11.0), sec (12.0)), lineAt (0, sec (1.0)) });
    ASSERT_EQ (tone.loop.size(), (size_t) sec (3.9));
    expectLoopFrom (tone, samples, sec (1.1), sec (0.1));
    EXPECT_NEAR (tone.levelDb, 20.0 * std::log10 (0.01 / std::sqrt (3.0)), 0.1);

    // The same with a longest loop of 1 s, and with one that is too short for half a piece.
    const auto shorter = capture (samples, { lineAt (0, sec (1.0)), lineAt (sec (11.0), sec (12.0)) }, {}, 1.0);
    EXPECT_EQ (shorter.loop.size(), (size_t) (sec (1.0) - sec (0.1)));
    const auto tiny = capture (samples, { lineAt (0, sec (1.0)) }, {}, 0.1);
    EXPECT_TRUE (tiny.loop.empty()) << "0.1 s less a quarter for the crossfade is under half a piece";
    EXPECT_EQ (tiny.levelDb, -200.0f);
}

TEST (RoomTone, RunLengthsAndTies)
{
    // Gaps of given numbers of pieces, each between lines 0.5 s long, so no two gaps' pieces are adjacent.
    const auto layout = [] (const std::vector<int>& gapPieces, std::vector<Clip>& lines)
    {
        int64_t at = 0;
        for (int n : gapPieces)
        {
            lines.push_back (lineAt (at, at + sec (0.5)));
            at += sec (0.5) + 2 * sec (0.1) + n * piece;
        }
        lines.push_back (lineAt (at, at + sec (0.5)));
        return at + sec (0.5);
    };

    struct Case
    {
        const char* what;
        std::vector<int> gaps;
        size_t loop;
        int64_t crossfade;
        int gapOfLoop; // the gap whose first piece starts the loop
    };
    const std::vector<Case> cases{
        // 1.25 s: crossfade 0.1 s, loop 1.15 s, from the longest run (the second gap).
        { "longest run", { 3, 5, 2 }, (size_t) (5 * piece - sec (0.1)), sec (0.1), 1 },
        // Runs of one piece: the crossfade is a quarter of it (3000), the loop 9000 samples.
        { "one-piece runs", { 1, 1, 1, 1 }, (size_t) (piece - piece / 4), piece / 4, 0 },
        { "first of equal runs", { 2, 4, 4 }, (size_t) (4 * piece - sec (0.1)), sec (0.1), 1 },
    };
    for (const auto& c : cases)
    {
        std::vector<Clip> lines;
        const int64_t length = layout (c.gaps, lines);
        const auto samples = noise (length, 0.01f, 3);
        const auto tone = capture (samples, lines);
        ASSERT_EQ (tone.loop.size(), c.loop) << c.what;
        const int64_t first = lines[(size_t) c.gapOfLoop].audioEnd + sec (0.1);
        expectLoopFrom (tone, samples, first, c.crossfade);
    }
}

TEST (RoomTone, NothingToLoop)
{
    struct Case
    {
        const char* what;
        std::vector<float> samples;
        std::vector<Clip> lines;
    };
    const auto quiet = noise (sec (20.0), 0.01f);
    std::vector<Clip> tight; // lines 0.44 s apart: every pause shorter than a piece plus two margins
    for (int64_t at = 0; at + sec (1.0) <= sec (20.0); at += sec (1.0))
        tight.push_back (lineAt (at, at + sec (0.56)));

    const std::vector<Case> cases{
        { "0.9 s recording", noise (sec (0.9), 0.01f), {} },
        { "pauses too short", quiet, tight },
        { "digital silence", std::vector<float> ((size_t) sec (20.0), 0.0f), {} },
        { "three pieces", noise (sec (1.15), 0.01f), {} }, // a 0.95 s gap
    };
    for (const auto& c : cases)
    {
        const auto tone = capture (c.samples, c.lines);
        EXPECT_TRUE (tone.loop.empty()) << c.what;
        EXPECT_EQ (tone.levelDb, -200.0f) << c.what;
    }

    EXPECT_TRUE (makeRoomTone (nullptr, sec (20.0), rate, {}, 0, {}, 4.0).loop.empty());
    EXPECT_TRUE (makeRoomTone (quiet.data(), sec (20.0), 0.0, {}, 0, {}, 4.0).loop.empty());

    // Four pieces are enough.
    EXPECT_EQ (capture (noise (4 * piece + 2 * sec (0.1), 0.01f), {}).loop.size(), (size_t) (4 * piece - sec (0.1)));
}

TEST (RoomTone, QuietLevelBleedAndOtherTracks)
{
    // 12 s of noise; from 5 s to 5.25 s it is ten times louder. Pieces start at 0.1 s, so that
    // stretch touches the pieces at 4.85 and 5.1 s, which break the run.
    auto samples = noise (sec (12.0), 0.01f, 5);
    for (int64_t i = sec (5.0); i < sec (5.25); ++i)
        samples[(size_t) i] *= 10.0f;

    // Lines of another track do not count.
    const auto tone = capture (samples, { lineAt (sec (1.0), sec (4.0), 1) }, {}, 20.0);
    EXPECT_EQ (tone.loop.size(), (size_t) (26 * piece - sec (0.1))) << "the run from 5.35 to 11.85 s";
    expectLoopFrom (tone, samples, sec (5.35), sec (0.1));

    // A bleed range ending exactly at a piece's start leaves it alone; one reaching a sample into
    // it removes it. The pieces after 5.35 s start at 5.35 + 0.25 k.
    const auto touching = capture (samples, {}, { { sec (4.0), sec (5.35) }, { sec (11.35), sec (12.0) } }, 20.0);
    EXPECT_EQ (touching.loop.size(), (size_t) (24 * piece - sec (0.1)));
    expectLoopFrom (touching, samples, sec (5.35), sec (0.1));
    const auto overlapping =
        capture (samples, {}, { { sec (4.0), sec (5.35) + 1 }, { sec (11.35), sec (12.0) } }, 20.0);
    EXPECT_EQ (overlapping.loop.size(), (size_t) (23 * piece - sec (0.1)));
    expectLoopFrom (overlapping, samples, sec (5.6), sec (0.1));
}

TEST (RoomTone, QuietBandRunsFromHalfToJustUnderSqrtTwoTimesTheLowerQuartile)
{
    // 30 pieces of exact level (a square wave at the top frequency), one gap from 0.1 s with no
    // lines. The lower quartile is the common level q; pieces at 1.40 q and 0.51 q stay in the run,
    // 1.45 q (piece 10) and 0.49 q (piece 20) break it: runs of 10, 9 and 9 pieces, the first wins.
    const auto margin = sec (0.1);
    std::vector<float> samples ((size_t) (30 * piece + 2 * margin));
    const auto levelOf = [] (int p)
    { return p == 5 ? 1.40f : p == 15 ? 0.51f : p == 10 ? 1.45f : p == 20 ? 0.49f : 1.0f; };

    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto p = (int) std::clamp<int64_t> (((int64_t) i - margin) / piece, 0, 29);
        samples[i] = 0.01f * levelOf (p) * (i % 2 == 0 ? 1.0f : -1.0f);
    }

    const auto tone = capture (samples, {}, {}, 20.0);
    EXPECT_EQ (tone.loop.size(), (size_t) (10 * piece - sec (0.1)));
    expectLoopFrom (tone, samples, margin, sec (0.1));
}

TEST (RoomTone, LinesPastTheRecordingsEnd)
{
    // Regression: lines of a longer recording (a session fitted to a shorter take) made the pieces
    // of the last pause run past the last sample.
    const auto samples = noise (sec (6.0), 0.01f, 8);
    const auto tone = capture (samples, { lineAt (0, sec (1.0)), lineAt (sec (9.0), sec (10.0)) }, {}, 20.0);
    EXPECT_EQ (tone.loop.size(), (size_t) (19 * piece - sec (0.1)));
    expectLoopFrom (tone, samples, sec (1.1), sec (0.1));
}

TEST (RoomTone, RootMeanSquare)
{
    const std::vector<float> v{ 3.0f, -4.0f };
    EXPECT_DOUBLE_EQ (rmsOf (v.data(), 2), std::sqrt (12.5));
    EXPECT_EQ (rmsOf (v.data(), 0), 0.0);
    EXPECT_EQ (rmsOf (nullptr, 2), 0.0);
}

TEST (RoomTone, CapturedFromAConversation)
{
    // The analysis's own road: feature pass, threshold, lines, then room tone from the pauses.
    for (bool addNoise : { true, false })
    {
        auto spec = test::makeSceneSpec (2, 120.0, 21);
        spec.addNoise = addNoise;
        auto scene = test::renderScene (spec);
        ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
        const auto audio = test::takeTrackAudio (scene);

        for (size_t t = 0; t < audio.size(); ++t)
        {
            TrackAnalysis analysis;
            analyseTrack (*audio[t], rate, analysis);
            int32_t id = 1;
            const auto lines = detectLines (analysis.levelsDb, analysis.hop, audio[t]->size(), rate,
                                            autoThreshold (analysis.levelsDb), {}, {}, (int32_t) t, id);
            const auto tone = makeRoomTone (audio[t]->data(), audio[t]->size(), rate, lines, (int32_t) t, {}, 4.0);

            if (! addNoise)
            {
                EXPECT_TRUE (tone.loop.empty()) << "pauses of digital silence, track " << t;
                continue;
            }

            ASSERT_EQ (tone.loop.size(), (size_t) (sec (4.0) - sec (0.1))) << "track " << t;
            EXPECT_NEAR (tone.levelDb, scene.truth.noiseFloorDb, 0.5) << "track " << t;

            // Seamless: the loop is a stretch of the recording whose start fades in from what follows
            // its end; find the stretch by the loop's untouched part.
            const float* x = audio[t]->data();
            const auto body = (size_t) sec (0.1);
            const auto found = std::search (x, x + audio[t]->size(), tone.loop.begin() + (std::ptrdiff_t) body,
                                            tone.loop.begin() + (std::ptrdiff_t) body + 64);
            ASSERT_NE (found, x + audio[t]->size()) << "track " << t;
            const std::vector<float> samples (x, x + audio[t]->size());
            expectLoopFrom (tone, samples, (found - x) - (std::ptrdiff_t) body, sec (0.1));

            // The whole loop, crossfade included, stays clear of the speaker's lines.
            const int64_t first = (found - x) - (std::ptrdiff_t) body;
            for (const auto& line : lines)
                EXPECT_TRUE (first + sec (4.0) <= line.audioStart || first >= line.audioEnd);
        }
    }
}
