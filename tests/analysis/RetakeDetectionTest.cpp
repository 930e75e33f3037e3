#include "analysis/RetakeDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;
constexpr int32_t hop = 480;
constexpr double pi = 3.14159265358979323846;

int64_t sec (double s)
{
    return std::llrint (s * rate);
}

/** Something said, as band levels: every band moves with its own slow sines, fixed by `content`.
    Saying it at `tempo` walks through the same shapes faster; `gainDb` shifts every band. */
float contentDb (uint32_t content, int band, double contentFrame)
{
    const double c = content * 7.31 + band * 0.37;
    return (float) (-30.0 + 12.0 * std::sin (contentFrame * (0.05 + 0.03 * std::sin (c)) + c * 3.1) +
                    8.0 * std::sin (contentFrame * (0.11 + 0.02 * std::cos (c * 1.7)) + c * 0.9));
}

/** A track's band profile with room tone (-90 dB) and the given lines painted in. */
struct Painter
{
    BandProfile profile;

    explicit Painter (double seconds)
    {
        profile.frameCount = (int32_t) (seconds * 100.0);
        profile.bandsDb.assign ((size_t) profile.frameCount * BandProfile::bandCount, -90.0f);
    }

    /** Paints `content` from `startSeconds` for `seconds` and returns the line. */
    Clip say (uint32_t content, double startSeconds, double seconds, double tempo = 1.0, float gainDb = 0.0f,
              int32_t track = 0)
    {
        const auto first = (int32_t) std::llrint (startSeconds * 100.0);
        const auto frames = (int32_t) std::llrint (seconds * 100.0);
        for (int32_t f = 0; f < frames && first + f < profile.frameCount; ++f)
            for (int b = 0; b < BandProfile::bandCount; ++b)
                profile.bandsDb[(size_t) (first + f) * BandProfile::bandCount + (size_t) b] =
                    contentDb (content, b, f * tempo) + gainDb;
        Clip c;
        c.track = track;
        c.start = c.audioStart = (int64_t) first * hop;
        c.end = c.audioEnd = (int64_t) (first + frames) * hop;
        return c;
    }
};

/** The candidates, which must be the same when the lines are compared on a pool of threads. */
std::vector<RetakeCandidate> retakes (const std::vector<Clip>& lines, const std::vector<const BandProfile*>& profiles)
{
    auto serial = findRetakes (lines, profiles, hop, rate, 30.0, 0.35f, 1.0);
    EXPECT_EQ (findRetakes (lines, profiles, hop, rate, 30.0, 0.35f, 1.0, {}, 3), serial);
    return serial;
}

/** A monologue of unrelated 2 s lines every 5 s for 200 s, with `say` slotted in where it returns true. */
std::vector<Clip> monologue (Painter& painter, const std::function<bool (int, double, std::vector<Clip>&)>& slot)
{
    std::vector<Clip> lines;
    for (int i = 0; i < 40; ++i)
        if (! slot (i, i * 5.0, lines))
            lines.push_back (painter.say (100u + (uint32_t) i, i * 5.0, 2.0));
    return lines;
}
} // namespace

TEST (RetakeDetection, FingerprintIgnoresLoudnessAndKeepsShape)
{
    Painter painter (10.0);
    const auto quiet = painter.say (1, 1.0, 2.0, 1.0, -12.0f);
    const auto loud = painter.say (1, 4.0, 2.0);
    const auto a = lineFingerprint (painter.profile, quiet.start, quiet.end, hop);
    const auto b = lineFingerprint (painter.profile, loud.start, loud.end, hop);
    ASSERT_EQ (a.frames, 200);
    ASSERT_EQ (a.coeffs.size(), 1600u);
    for (size_t i = 0; i < a.coeffs.size(); ++i)
        ASSERT_NEAR (a.coeffs[i], b.coeffs[i], 1e-3) << i;

    // Each coefficient's mean over the line is gone.
    for (int k = 0; k < 8; ++k)
    {
        double sum = 0.0;
        for (int f = 0; f < a.frames; ++f)
            sum += a.coeffs[(size_t) f * 8 + (size_t) k];
        EXPECT_NEAR (sum / a.frames, 0.0, 1e-4);
    }
    EXPECT_EQ (fingerprintDistance (a, b), fingerprintDistance (b, a));
    EXPECT_LT (fingerprintDistance (a, b), 1e-3f);
}

TEST (RetakeDetection, FingerprintFrames)
{
    Painter painter (10.0);
    struct Case
    {
        int64_t start, end;
        int32_t frames;
    };
    const std::vector<Case> cases{
        {480, 480 * 11, 10},
        {480, 480 * 10 + 1, 10},     // a partly covered last frame counts
        {479, 480 * 11, 11},         // the frame holding the start counts
        {-5000, 4800, 10},           // from the first frame
        {0, sec (8.0), 300},         // at most 300 frames
        {sec (9.9), sec (12.0), 10}, // up to the profile's end
        {sec (10.0), sec (11.0), 0}, // past the profile
        {4800, 4800, 0},             // nothing
        {4800, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (lineFingerprint (painter.profile, c.start, c.end, hop).frames, c.frames)
            << c.start << " .. " << c.end;
    EXPECT_EQ (lineFingerprint (painter.profile, 0, 4800, 0).frames, 0);

    // Regression: a profile whose storage is shorter than its frame count was read past its end.
    painter.profile.bandsDb.resize (24 * 50);
    EXPECT_EQ (lineFingerprint (painter.profile, 0, sec (5.0), hop).frames, 50);

    // Damaged band values count as the floor instead of spreading NaN through the distances.
    Painter damaged (3.0);
    const auto line = damaged.say (1, 0.0, 2.0);
    damaged.profile.bandsDb[100] = std::numeric_limits<float>::quiet_NaN();
    damaged.profile.bandsDb[200] = std::numeric_limits<float>::infinity();
    const auto print = lineFingerprint (damaged.profile, line.start, line.end, hop);
    EXPECT_TRUE (std::all_of (print.coeffs.begin(), print.coeffs.end(), [] (float v) { return std::isfinite (v); }));
    EXPECT_TRUE (std::isfinite (fingerprintDistance (print, print)));
}

TEST (RetakeDetection, DistanceWarpsTimeAndNeedsTwentyFrames)
{
    Painter painter (20.0);
    const auto first = painter.say (7, 0.0, 2.4);
    const auto faster = painter.say (7, 3.0, 2.0, 1.2);
    const auto other = painter.say (8, 6.0, 2.4);
    const auto shortLine = painter.say (7, 10.0, 0.19);
    const auto print = [&] (const Clip& c) { return lineFingerprint (painter.profile, c.start, c.end, hop); };

    const float same = fingerprintDistance (print (first), print (faster));
    const float different = fingerprintDistance (print (first), print (other));
    EXPECT_LT (same * 4.0f, different) << same << " " << different;
    EXPECT_EQ (fingerprintDistance (print (first), print (shortLine)), 1e9f);
    EXPECT_EQ (fingerprintDistance (LineFingerprint{}, print (first)), 1e9f);

    // Regression: a frame count larger than the coefficients hold read past them.
    auto lying = print (first);
    lying.frames = 5000;
    EXPECT_EQ (fingerprintDistance (lying, print (first)), 0.0f);
    lying.coeffs.resize (8 * 19);
    EXPECT_EQ (fingerprintDistance (lying, print (first)), 1e9f);
}

TEST (RetakeDetection, FindsALineSaidAgainAndTheLinesBetween)
{
    {
        // Line 10 is said again, faster and quieter, as line 11.
        Painter painter (205.0);
        const auto lines = monologue (
            painter,
            [&] (int i, double at, std::vector<Clip>& v)
            {
                if (i != 10 && i != 11)
                    return false;
                v.push_back (painter.say (1, at, i == 10 ? 3.0 : 2.5, i == 10 ? 1.0 : 1.2, i == 10 ? 0.0f : -6.0f));
                return true;
            });
        const auto found = retakes (lines, {&painter.profile});
        ASSERT_EQ (found.size(), 1u);

        // A cancel is heard while the lines are compared, and nothing half-found is returned.
        int checks = 0;
        const auto cancelAt = [&checks] (int n) { return [&checks, n] { return ++checks >= n; }; };
        findRetakes (lines, {&painter.profile}, hop, rate, 30.0, 0.35f, 1.0, cancelAt (1000));
        EXPECT_GT (checks, 30);
        checks = 0;
        EXPECT_TRUE (findRetakes (lines, {&painter.profile}, hop, rate, 30.0, 0.35f, 1.0, cancelAt (5)).empty());
        EXPECT_EQ (checks, 5);

        EXPECT_EQ (found[0].clip, 10);
        EXPECT_EQ (found[0].better, 11);
        EXPECT_EQ (found[0].first, -1);
        EXPECT_GT (found[0].score, 0.6f);
        EXPECT_LE (found[0].score, 1.0f);
    }
    {
        // Two lines between the takes, one of them too short to be a take itself: both listed at 0.9
        // of the score, pointing at the earlier take.
        Painter painter (205.0);
        const auto lines = monologue (painter,
                                      [&] (int i, double at, std::vector<Clip>& v)
                                      {
                                          if (i == 10 || i == 13)
                                              v.push_back (painter.say (1, at, 3.0));
                                          else if (i == 11)
                                              v.push_back (painter.say (50, at, 0.9));
                                          else
                                              return false;
                                          return true;
                                      });
        const auto found = retakes (lines, {&painter.profile});
        ASSERT_EQ (found.size(), 3u);
        EXPECT_EQ (found[0], (RetakeCandidate{10, 13, found[0].score, -1}));
        EXPECT_EQ (found[1], (RetakeCandidate{11, 13, 0.9f * found[0].score, 10}));
        EXPECT_EQ (found[2], (RetakeCandidate{12, 13, 0.9f * found[0].score, 10}));
    }
}

TEST (RetakeDetection, WhatIsNotARetake)
{
    {
        // The same words four lines later are past the three lines looked at.
        Painter painter (205.0);
        const auto lines = monologue (painter,
                                      [&] (int i, double at, std::vector<Clip>& v)
                                      {
                                          if (i != 10 && i != 14)
                                              return false;
                                          v.push_back (painter.say (1, at, 3.0));
                                          return true;
                                      });
        EXPECT_TRUE (retakes (lines, {&painter.profile}).empty());
    }
    {
        // The retake starting 31 s after the first take ends: the search stops there.
        Painter painter (100.0);
        std::vector<Clip> lines;
        for (int i = 0; i < 6; ++i)
            lines.push_back (painter.say (200u + (uint32_t) i, i * 3.0, 2.0));
        lines.push_back (painter.say (1, 40.0, 3.0));
        lines.push_back (painter.say (1, 74.0, 3.0));
        EXPECT_TRUE (retakes (lines, {&painter.profile}).empty());
        lines.back() = painter.say (1, 72.0, 3.0);
        ASSERT_EQ (retakes (lines, {&painter.profile}).size(), 1u);
    }
    {
        // Four long lines within 30 s of each other: no baseline, nothing suggested.
        Painter painter (30.0);
        std::vector<Clip> lines;
        for (int i = 0; i < 4; ++i)
            lines.push_back (painter.say (1, i * 6.0, 3.0));
        EXPECT_TRUE (retakes (lines, {&painter.profile}).empty());
    }
    {
        // Takes shorter than a second, and a track without a profile, are never takes.
        Painter painter (205.0);
        const auto lines = monologue (painter,
                                      [&] (int i, double at, std::vector<Clip>& v)
                                      {
                                          if (i != 10 && i != 11)
                                              return false;
                                          v.push_back (painter.say (1, at, 0.95));
                                          return true;
                                      });
        EXPECT_TRUE (retakes (lines, {&painter.profile}).empty());
        EXPECT_TRUE (retakes (lines, {nullptr}).empty());
        EXPECT_TRUE (retakes (lines, {}).empty()) << "lines of a track without an entry are skipped";
        EXPECT_TRUE (findRetakes (lines, {&painter.profile}, 0, rate, 30.0, 0.35f, 1.0).empty());
    }
}

TEST (RetakeDetection, OneCandidatePerLineHighestFirstTiesInOrder)
{
    // Two speakers each saying one line twice, identically: equal scores, found track by track.
    Painter first (205.0), second (205.0);
    std::vector<Clip> lines;
    for (int t = 0; t < 2; ++t)
    {
        auto& painter = t == 0 ? first : second;
        for (int i = 0; i < 40; ++i)
        {
            const bool take = i == 20 || i == 21;
            lines.push_back (painter.say (take ? 1u : 100u + (uint32_t) i, i * 5.0, 2.0, 1.0, 0.0f, t));
        }
    }
    // Track 1's lines listed first: the order of the candidates still follows the tracks.
    std::rotate (lines.begin(), lines.begin() + 40, lines.end());
    const auto found = retakes (lines, {&first.profile, &second.profile});
    ASSERT_EQ (found.size(), 2u);
    EXPECT_EQ (found[0].score, found[1].score);
    EXPECT_EQ (found[0].clip, 60);
    EXPECT_EQ (found[1].clip, 20);

    // A line that is both a bad take and a line between two other takes keeps its higher score.
    Painter painter (205.0);
    const auto chain = monologue (painter,
                                  [&] (int i, double at, std::vector<Clip>& v)
                                  {
                                      if (i == 10 || i == 12)
                                          v.push_back (painter.say (1, at, 3.0));
                                      else if (i == 11 || i == 13)
                                          v.push_back (painter.say (2, at, 3.0, i == 11 ? 1.0 : 1.15));
                                      else
                                          return false;
                                      return true;
                                  });
    const auto chained = retakes (chain, {&painter.profile});
    std::vector<int32_t> clips;
    for (const auto& c : chained)
        clips.push_back (c.clip);
    std::sort (clips.begin(), clips.end());
    EXPECT_EQ (clips, (std::vector<int32_t>{10, 11, 12}));
    for (size_t i = 1; i < chained.size(); ++i)
        EXPECT_GE (chained[i - 1].score, chained[i].score);
}

TEST (RetakeDetection, OthersTalkingBetweenTheTakes)
{
    // Track 0: take at 10 .. 12 s, retake at 20 .. 22 s. Track 1 talks in the 8 s gap.
    const auto line = [] (int32_t track, double from, double to)
    {
        Clip c;
        c.track = track;
        c.start = c.audioStart = sec (from);
        c.end = c.audioEnd = sec (to);
        return c;
    };
    struct Case
    {
        const char* what;
        std::vector<Clip> others;
        std::vector<int64_t> offsets;
        bool dropped;
    };
    const std::vector<Case> cases{
        {"nobody", {}, {0, 0}, false},
        {"2.9 s", {line (1, 13.0, 15.9)}, {0, 0}, false},
        {"3.1 s in two lines", {line (1, 13.0, 15.0), line (1, 16.0, 17.1)}, {0, 0}, true},
        {"3.1 s reaching into the gap", {line (1, 8.0, 15.1)}, {0, 0}, true},
        {"moved out of the gap by its track's offset", {line (1, 13.0, 16.1)}, {0, sec (20.0)}, false},
        {"moved into the gap by its track's offset", {line (1, 3.0, 6.5)}, {0, sec (10.0)}, true},
        {"a track without an offset sits at 0", {line (1, 13.0, 16.1)}, {0}, true},
    };
    for (const auto& c : cases)
    {
        std::vector<Clip> lines{line (0, 10.0, 12.0), line (0, 20.0, 22.0)};
        lines.insert (lines.end(), c.others.begin(), c.others.end());
        EXPECT_EQ (othersTalkBetween ({0, 1, 0.8f, -1}, lines, c.offsets, 3.0, rate), c.dropped) << c.what;
    }

    // A line listed between two takes measures the gap from the earlier take; the same speaker's
    // lines never count; a count-in (no better take) always stays.
    std::vector<Clip> lines{line (0, 10.0, 12.0), line (0, 13.0, 14.0), line (0, 20.0, 22.0), line (1, 12.5, 16.0),
                            line (0, 14.5, 19.0)};
    EXPECT_TRUE (othersTalkBetween ({1, 2, 0.7f, 0}, lines, {0, 0}, 3.0, rate));
    EXPECT_FALSE (othersTalkBetween ({1, 2, 0.7f, -1}, lines, {0, 0}, 3.0, rate));
    EXPECT_FALSE (othersTalkBetween ({3, -1, 1.0f, -1}, lines, {0, 0}, 3.0, rate));

    // Regression: a candidate naming a line that is not there was read out of range; it is dropped.
    EXPECT_TRUE (othersTalkBetween ({0, 9, 0.8f, -1}, lines, {0, 0}, 3.0, rate));
    EXPECT_TRUE (othersTalkBetween ({-3, 2, 0.8f, -1}, lines, {0, 0}, 3.0, rate));
    EXPECT_TRUE (othersTalkBetween ({1, 2, 0.8f, 7}, lines, {0, 0}, 3.0, rate));
}
