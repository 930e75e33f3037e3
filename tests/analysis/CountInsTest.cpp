#include "analysis/CountIns.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;
constexpr int32_t hop = 480;

int64_t sec (double s)
{
    return std::llrint (s * rate);
}

Clip line (int32_t track, double from, double to)
{
    Clip c;
    c.track = track;
    c.start = c.audioStart = sec (from);
    c.end = c.audioEnd = sec (to);
    return c;
}

/** Short words of 0.4 s starting at the given times. */
std::vector<Clip> words (int32_t track, const std::vector<double>& starts)
{
    std::vector<Clip> v;
    for (auto s : starts)
        v.push_back (line (track, s, s + 0.4));
    return v;
}

std::vector<Clip> operator+ (std::vector<Clip> a, const std::vector<Clip>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

using Indices = std::vector<int32_t>;
} // namespace

TEST (CountIns, RunsOfShortEvenlySpacedLines)
{
    struct Case
    {
        const char* what;
        std::vector<Clip> lines;
        Indices expected;
    };
    const auto talk = std::vector<Clip>{line (0, 8.0, 12.0), line (0, 13.0, 15.0)};
    const std::vector<Case> cases{
        {"three words, spacings 1.0 and 1.1", words (0, {2.0, 3.0, 4.1}) + talk, {0, 1, 2}},
        {"a fourth 1.4 s on is too far (1.4 > 1.35 x 1.0)", words (0, {2.0, 3.0, 4.1, 5.5}) + talk, {0, 1, 2}},
        {"a fourth 1.3 s on belongs to it", words (0, {2.0, 3.0, 4.1, 5.4}) + talk, {0, 1, 2, 3}},
        {"two words only", words (0, {2.0, 3.0}) + talk, {}},
        {"spacing under 0.55 s", words (0, {2.0, 2.5, 3.0}) + talk, {}},
        {"spacing over 1.5 s", words (0, {2.0, 3.6, 5.2}) + talk, {}},
        {"a word of 0.7 s breaks the run", words (0, {2.0, 3.0}) + std::vector{line (0, 4.0, 4.7)} + talk, {}},
        {"chatter before the run is listed with it",
         std::vector{line (0, 0.2, 1.2)} + words (0, {2.0, 3.0, 4.0}) + talk,
         {0, 1, 2, 3}},
        {"a run from 59.5 s loses its later words past 60 s", words (0, {59.5, 60.5, 61.5}), {}},
        {"lines out of order are taken in time order", words (0, {4.0, 2.0, 3.0}) + talk, {1, 2, 0}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (findCountIns (c.lines, {0}, rate, CountInOptions{}), c.expected) << c.what;

    EXPECT_TRUE (findCountIns (words (0, {2.0, 3.0, 4.0}), {0}, 0.0, CountInOptions{}).empty());
    EXPECT_TRUE (findCountIns (words (0, {2.0, 3.0, 4.0}), {}, rate, CountInOptions{}).empty())
        << "a track without an offset is not looked at";
}

TEST (CountIns, OtherTracksUpToTheCountInsEndOnTheTimeline)
{
    // Track 1 counts in at 2 .. 4.4 s of its own time and starts 1 s late, so the count-in ends at
    // 5.4 s on the timeline. Track 0's lines ending by then are listed after it, in index order.
    const auto lines = std::vector{line (0, 0.5, 3.0), line (0, 4.0, 5.4), line (0, 5.0, 5.5)} +
                       words (1, {2.0, 3.0, 4.0}) + std::vector{line (1, 7.0, 9.0)};
    EXPECT_EQ (findCountIns (lines, {0, sec (1.0)}, rate, CountInOptions{}), (Indices{3, 4, 5, 0, 1}));

    // Placed 6 s early, the count-in ends before the timeline starts: nothing, not even its own lines.
    EXPECT_TRUE (findCountIns (lines, {0, sec (-6.0)}, rate, CountInOptions{}).empty());

    // The latest count-in of the tracks decides.
    const auto both = words (0, {2.0, 3.0, 4.0}) + words (1, {6.0, 7.0, 8.0}) + std::vector{line (0, 5.0, 8.0)};
    EXPECT_EQ (findCountIns (both, {0, 0}, rate, CountInOptions{}), (Indices{0, 1, 2, 3, 4, 5, 6}));
}

namespace
{
/** Per-frame levels of a track: -70 dB room, with the given frame ranges filled by `fill`. */
struct Levels
{
    std::vector<float> db = std::vector<float> (3000, -70.0f);

    template <typename Fill> void set (int64_t from, int64_t to, Fill fill)
    {
        for (int64_t f = from; f < to; ++f)
            db[(size_t) f] = fill (f);
    }
};

/** A speaking envelope that moves by a few dB from frame to frame around -20 dB. */
float envelope (int64_t f)
{
    return -20.0f + 6.0f * (float) std::sin (0.37 * (double) f) * (float) std::cos (0.091 * (double) f);
}

float otherEnvelope (int64_t f)
{
    return -20.0f + 6.0f * (float) std::sin (1.3 * (double) f + 2.0);
}

/** Two tracks, frames of 10 ms: each speaker has two flat lines of their own at -20 dB (so that each
    usual level is -20 dB), and speaker 0 has a lively line over frames 1000 .. 1200, which leaks
    into track 1 as a line there `leakBelowDb` down and `share` of its length. */
struct BleedScene
{
    Levels zero, one;
    std::vector<Clip> lines;

    explicit BleedScene (float leakBelowDb = 20.0f, double share = 1.0, bool correlated = true, int64_t offset1 = 0)
    {
        const auto at = [] (int64_t frame) { return (double) frame * hop / rate; };
        const auto flat = [] (int64_t) { return -20.0f; };
        zero.set (100, 400, flat);
        zero.set (1000, 1200, envelope);
        zero.set (2000, 2300, flat);
        one.set (500, 800, flat);
        one.set (2400, 2700, flat);
        lines = {line (0, at (100), at (400)), line (0, at (1000), at (1200)), line (0, at (2000), at (2300)),
                 line (1, at (500), at (800)), line (1, at (2400), at (2700))};

        // The leak in track 1, whose time runs offset1 behind the timeline.
        const int64_t shift = offset1 / hop;
        const auto leakEnd = 1000 + (int64_t) std::llround (200 * share);
        one.set (1000 - shift, 1200 - shift,
                 [&] (int64_t f) { return (correlated ? envelope (f + shift) : otherEnvelope (f)) - leakBelowDb; });
        lines.push_back (line (1, at (1000 - shift), at (1200 - shift)));
        // Speaker 0's own line covering only `share` of the leak line.
        lines[1].end = sec (at (leakEnd));
    }

    Indices find (const std::vector<bool>& hasBleed = {}, int64_t offset1 = 0) const
    {
        return findBleedLines (lines, {&zero.db, &one.db}, hop, {0, offset1}, BleedLineOptions{}, hasBleed);
    }
};
} // namespace

TEST (CountIns, BleedLinesFollowALouderSpeaker)
{
    struct Case
    {
        const char* what;
        BleedScene scene;
        std::vector<bool> hasBleed;
        int64_t offset1;
        Indices expected;
    };
    const std::vector<Case> cases{
        {"20 dB under a speaker who is talking", BleedScene{}, {}, 0, {5}},
        {"10.1 dB under", BleedScene{10.1f}, {}, 0, {5}},
        {"9.9 dB under", BleedScene{9.9f}, {}, 0, {}},
        {"the other speaker talking in 70% of it", BleedScene{20.0f, 0.7}, {}, 0, {5}},
        {"in 60% of it", BleedScene{20.0f, 0.6}, {}, 0, {}},
        {"an envelope of its own", BleedScene{20.0f, 1.0, false}, {}, 0, {}},
        {"track 1 has a leak", BleedScene{}, {false, true}, 0, {5}},
        {"track 1 has no leak", BleedScene{}, {true, false}, 0, {}},
        {"track 1 missing from the leak flags", BleedScene{}, {true}, 0, {}},
        {"track 1 started 2 s late", BleedScene{20.0f, 1.0, true, sec (2.0)}, {}, sec (2.0), {5}},
        {"the same placed without its offset", BleedScene{20.0f, 1.0, true, sec (2.0)}, {}, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.scene.find (c.hasBleed, c.offset1), c.expected) << c.what;

    const BleedScene scene;
    EXPECT_TRUE (findBleedLines (scene.lines, {&scene.zero.db}, hop, {0, 0}, {}, {}).empty());
    EXPECT_TRUE (findBleedLines (scene.lines, {&scene.zero.db, &scene.one.db}, 0, {0, 0}, {}, {}).empty());
    EXPECT_TRUE (findBleedLines (scene.lines, {&scene.zero.db, &scene.one.db}, hop, {0}, {}, {}).empty());
    EXPECT_TRUE (findBleedLines (scene.lines, {&scene.zero.db, nullptr}, hop, {0, 0}, {}, {}).empty());

    // Lines reaching past their track's levels, or naming no track, are looked at only as far as
    // there are levels.
    auto lines = scene.lines;
    lines.push_back (line (1, 25.0, 40.0));
    lines.push_back (line (7, 10.0, 12.0));
    lines.push_back (line (-1, 10.0, 12.0));
    EXPECT_EQ (findBleedLines (lines, {&scene.zero.db, &scene.one.db}, hop, {0, 0}, {}, {}), (Indices{5}));
}

TEST (CountIns, BleedLineSourceIsTheLoudestSpeaker)
{
    // Three tracks: track 0's line is speaker 2's leak, 20 dB down, while speaker 1 talks quietly
    // over the same frames with an envelope of its own.
    const auto flat = [] (int64_t) { return -20.0f; };
    Levels zero, one, two;
    zero.set (0, 400, flat);
    one.set (0, 400, flat);
    two.set (2000, 2400, flat);
    zero.set (1000, 1200, [] (int64_t f) { return envelope (f) - 20.0f; });
    one.set (1000, 1200, [] (int64_t f) { return otherEnvelope (f) - 12.0f; });
    two.set (1000, 1200, envelope);
    const auto at = [] (int64_t frame) { return (double) frame * hop / rate; };
    const std::vector<Clip> lines{line (0, 0.0, at (400)),        line (1, 0.0, at (400)),
                                  line (2, at (2000), at (2400)), line (0, at (1000), at (1200)),
                                  line (1, at (1000), at (1200)), line (2, at (1000), at (1200))};

    // Regression: every track that raised the frame's running best got a vote, so speaker 1, looked
    // at first, tied with the louder speaker 2 and won; the line was compared with the wrong envelope
    // and the bleed line was missed.
    EXPECT_EQ (findBleedLines (lines, {&zero.db, &one.db, &two.db}, hop, {0, 0, 0}, {}, {}), (Indices{3}));
}

TEST (CountIns, EnvelopeCorrelation)
{
    std::vector<float> a (400), b (400);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = envelope ((int64_t) i);
        b[i] = i >= 7 ? a[i - 7] - 20.0f : -70.0f; // a, 7 frames later and quieter
    }
    EXPECT_NEAR (maxEnvelopeCorrelation (a, 100, b, 100, 200, 10), 1.0f, 1e-5f);
    EXPECT_LT (maxEnvelopeCorrelation (a, 100, b, 100, 200, 3), 0.9f);
    EXPECT_NEAR (maxEnvelopeCorrelation (a, 100, b, 107, 200, 0), 1.0f, 1e-5f);

    struct Case
    {
        const char* what;
        int64_t startB;
        int32_t count, maxLag;
        float expected;
    };
    const std::vector<Case> cases{
        {"fewer than 8 frames", 107, 7, 10, -1.0f},
        {"a negative lag range", 107, 200, -1, -1.0f},
        {"three quarters of the pairs inside b", 250, 200, 0, 0.0f}, // any value but -1
        {"fewer than three quarters inside b", 251, 200, 0, -1.0f},
        {"before b's start", -200, 200, 0, -1.0f},
    };
    for (const auto& c : cases)
    {
        const float r = maxEnvelopeCorrelation (a, 100, b, c.startB, c.count, c.maxLag);
        if (c.expected == -1.0f)
            EXPECT_EQ (r, -1.0f) << c.what;
        else
            EXPECT_NE (r, -1.0f) << c.what;
    }

    // A flat envelope has no variance: no lag counts.
    const std::vector<float> flat (400, -20.0f);
    EXPECT_EQ (maxEnvelopeCorrelation (flat, 0, b, 0, 200, 10), -1.0f);
}
