#include "TimelineTestKit.h"

#include "timeline/WordStarts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;

namespace
{
/** A signal built from runs of 4 ms frames, each run at one level (dBFS of its mean square; -inf
    for silence). The samples alternate in sign at a constant size, so every frame's energy is exact. */
std::vector<float> runs (double rate, std::initializer_list<std::pair<int, double>> levels)
{
    const auto hop = (int64_t) std::llround (rate * 0.004);
    std::vector<float> samples;
    for (auto [frames, db] : levels)
    {
        const auto size = std::isinf (db) ? 0.0f : (float) std::pow (10.0, db / 20.0);
        for (int64_t i = 0; i < frames * hop; ++i)
            samples.push_back ((samples.size() % 2 == 0 ? 1.0f : -1.0f) * size);
    }
    return samples;
}

constexpr double silence = -INFINITY;

std::vector<int64_t> detect (const std::vector<float>& samples, double rate)
{
    return detectWordStarts (samples.data(), (int64_t) samples.size(), rate, (int64_t) samples.size());
}
} // namespace

TEST (WordStarts, stepsFromSilence)
{
    // A word starting at frame K is found at frame K - 1, whose window already reaches into it.
    for (double rate : { 48000.0, 44100.0 })
    {
        const auto hop = (int64_t) std::llround (rate * 0.004);
        const auto samples = runs (rate, { { 100, silence }, { 50, -6 },     // frame 100
                                           { 100, silence }, { 10, -6 },     // 250
                                           { 5, silence }, { 20, -6 },       // 265: 60 ms later, dropped
                                           { 100, silence }, { 30, -36 },    // 385: 30 dB down, still a word
                                           { 100, silence }, { 30, -56 },    // 515: 50 dB down, too quiet
                                           { 50, silence } });
        EXPECT_EQ (detect (samples, rate), (std::vector<int64_t> { 99 * hop, 249 * hop, 384 * hop })) << rate;
    }
}

TEST (WordStarts, anOnsetMovesBackAtMostSixFrames)
{
    // A crescendo of 3 dB a frame up to the word: the rise is found where the word is loud, then
    // walked back over the louder frames before it, but no more than six.
    const auto samples = runs (48000, { { 100, silence }, { 1, -51 }, { 1, -48 }, { 1, -45 }, { 1, -42 }, { 1, -39 },
                                        { 1, -36 }, { 1, -33 }, { 1, -30 }, { 1, -27 }, { 1, -24 }, { 60, -6 },
                                        { 50, silence } });
    EXPECT_EQ (detect (samples, 48000), (std::vector<int64_t> { (109 - 6) * 192 }));

    // A breath before the word, too quiet to count as a word itself, is taken in: the walk stops at
    // the silence before it, the first frame back within 3 dB of the level the rise began from.
    const auto breath = runs (48000, { { 100, silence }, { 3, -55 }, { 60, -6 }, { 50, silence } });
    EXPECT_EQ (detect (breath, 48000), (std::vector<int64_t> { 99 * 192 }));
}

TEST (WordStarts, nothingToFind)
{
    const auto word = runs (48000, { { 20, silence }, { 30, -6 }, { 20, silence } });
    EXPECT_EQ (detect (word, 48000).size(), 1u);

    EXPECT_TRUE (detect (runs (48000, { { 200, silence } }), 48000).empty());
    const auto shortBurst = std::vector<float> (word.begin() + 15 * 192, word.begin() + 15 * 192 + 1535);
    EXPECT_TRUE (detect (shortBurst, 48000).empty()) << "under 32 ms";
    EXPECT_TRUE (detectWordStarts (word.data(), (int64_t) word.size(), 48000, 20 * 192).empty()) << "ends before it";
    EXPECT_TRUE (detectWordStarts (word.data(), (int64_t) word.size(), 0, (int64_t) word.size()).empty());
    EXPECT_TRUE (detectWordStarts (word.data(), (int64_t) word.size(), NAN, (int64_t) word.size()).empty());
    EXPECT_TRUE (detectWordStarts (nullptr, 1000, 48000, 1000).empty());
    EXPECT_TRUE (detectWordStarts (word.data(), -5, 48000, 1000).empty());
}

TEST (WordStarts, theViewCachesThemPerRecording)
{
    Session session;
    session.tracks.push_back (test::makeTrack ("anna", runs (48000, { { 100, silence }, { 50, -6 }, { 50, silence } })));
    TimelineView view;
    test::show (view, session, nullptr, 800, 300);

    const auto& first = view.wordStartsForTrack (0);
    EXPECT_EQ (first, (std::vector<int64_t> { 99 * 192 }));
    EXPECT_EQ (&view.wordStartsForTrack (0), &first);
    EXPECT_TRUE (view.wordStartsForTrack (1).empty());
    EXPECT_TRUE (view.wordStartsForTrack (-1).empty());
}

TEST (WordStarts, aNewRecordingInTheOldBufferGetsItsOwnWordStarts)
{
    // Used to return the old recording's word starts: the cache was keyed by the sample buffer's
    // address, which the new recording took over.
    Session session;
    session.tracks.push_back (test::makeTrack ("anna", runs (48000, { { 100, silence }, { 50, -6 }, { 50, silence } })));
    TimelineView view;
    test::show (view, session, nullptr, 800, 300);
    EXPECT_EQ (view.wordStartsForTrack (0), (std::vector<int64_t> { 99 * 192 }));

    auto replacement = std::make_shared<TrackAudio>();
    replacement->samples = std::move (session.tracks[0].audio->samples);
    const auto moved = runs (48000, { { 150, silence }, { 50, -6 } });
    std::copy (moved.begin(), moved.end(), replacement->samples.begin());
    const float* buffer = replacement->data();
    session.tracks[0].audio = replacement;
    view.setSession (&session, nullptr);

    ASSERT_EQ (session.tracks[0].audio->data(), buffer);
    EXPECT_EQ (view.wordStartsForTrack (0), (std::vector<int64_t> { 149 * 192 }));
}
