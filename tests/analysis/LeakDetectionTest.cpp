#include "analysis/BandProfile.h"
#include "analysis/BleedRegions.h"
#include "analysis/FeaturePass.h"
#include "analysis/LeakDetection.h"
#include "tests/support/QuickDistributions.h"
#include "tests/support/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace vl;
using namespace vl::test;

namespace
{
/** A rendered scene with each track's analysis, made once per test program. */
struct AnalysedScene
{
    Truth truth;
    std::vector<TrackAnalysis> analyses;
    std::vector<int64_t> lengths;
};

const AnalysedScene& analysedScene (const char* name)
{
    static std::map<std::string, AnalysedScene> scenes;
    auto& s = scenes[name];

    if (s.analyses.empty())
    {
        auto scene = renderScene (*presetSceneSpec (name));
        s.truth = scene.truth;

        for (auto& audio : takeTrackAudio (scene))
        {
            s.analyses.emplace_back();
            analyseTrack (*audio, s.truth.sampleRate, s.analyses.back());
            s.lengths.push_back (audio->size());
        }
    }
    return s;
}

/** Of the samples of microphone `mic` that hold another speaker's line and none of its own, the
    share inside the regions; and of those that hold its own speaker, the share inside them. */
struct Coverage
{
    double leakOnly = 0.0;
    double own = 0.0;
};

// Bleed may cover a little own speech: the quiet decay of a word that the other speaker's quick
// reply, heard through the leak, drowns.
constexpr double ownCoveredAtMost = 0.025;

Coverage coverage (const AnalysedScene& s, int mic, const std::vector<SampleRange>& regions)
{
    const auto n = (size_t) s.lengths[(size_t) mic];
    std::vector<char> own (n), leak (n), bleed (n);

    auto mark = [n] (std::vector<char>& v, SampleRange r)
    {
        std::fill (v.begin() + (ptrdiff_t) std::clamp<int64_t> (r.start, 0, (int64_t) n),
                   v.begin() + (ptrdiff_t) std::clamp<int64_t> (r.end, 0, (int64_t) n), 1);
    };

    // Own speech where it stands out of the noise: a decay under the noise's peaks may hold a reply's leak.
    for (auto& line : s.truth.lines)
        if (line.speaker == mic)
            mark (own, {line.clearStart, line.clearEnd});
        else
            mark (leak, line.inTracks[(size_t) mic]);

    for (auto& r : regions)
        mark (bleed, r);

    double leakOnly = 0, leakCovered = 0, ownTotal = 0, ownCovered = 0;

    for (size_t i = 0; i < n; ++i)
    {
        if (leak[i] && !own[i])
        {
            ++leakOnly;
            leakCovered += bleed[i];
        }
        if (own[i])
        {
            ++ownTotal;
            ownCovered += bleed[i];
        }
    }

    return {leakCovered / std::max (1.0, leakOnly), ownCovered / std::max (1.0, ownTotal)};
}

void expectDefaults (const LeakResult& r, size_t frames)
{
    EXPECT_FALSE (r.found);
    ASSERT_EQ (r.ownMarginDb.size(), frames);
    ASSERT_EQ (r.leakAboveFloorDb.size(), frames);
    ASSERT_EQ (r.bandMarginDb.size(), frames);
    EXPECT_TRUE (std::all_of (r.ownMarginDb.begin(), r.ownMarginDb.end(), [] (float v) { return v == 99.0f; }));
    EXPECT_TRUE (
        std::all_of (r.leakAboveFloorDb.begin(), r.leakAboveFloorDb.end(), [] (float v) { return v == -99.0f; }));
    EXPECT_TRUE (std::all_of (r.bandMarginDb.begin(), r.bandMarginDb.end(), [] (float v) { return v == 99.0f; }));
}

/** A speaker's profile: in every 200 frames, 50 of silence, then 150 of speech-like band values. */
BandProfile talkingProfile (int frames, uint32_t seed)
{
    std::mt19937 random (seed);
    vl::test::QuickNormal<float> band (-30.0f, 8.0f);
    BandProfile p;
    p.frameCount = frames;
    p.bandsDb.resize ((size_t) frames * BandProfile::bandCount);

    for (int f = 0; f < frames; ++f)
        for (int b = 0; b < BandProfile::bandCount; ++b)
            p.bandsDb[(size_t) f * BandProfile::bandCount + (size_t) b] = f % 200 < 50 ? -100.0f : band (random);

    return p;
}

/** Another microphone that hears `source` `gainDb` down, lagFirst frames late before frame `split`
    and lagSecond frames late from there on. */
BandProfile leakingProfile (const BandProfile& source, int split, int lagFirst, int lagSecond, float gainDb)
{
    BandProfile p = source;

    for (int f = 0; f < p.frameCount; ++f)
    {
        const int from = f - (f < split ? lagFirst : lagSecond);

        for (int b = 0; b < BandProfile::bandCount; ++b)
            p.bandsDb[(size_t) f * BandProfile::bandCount + (size_t) b] =
                from >= 0 ? source.at (from, b) + gainDb : -100.0f;
    }

    return p;
}

/** A microphone that hears only its own room noise (every band about -45 dB, far under the source's
    speech), but in the frame ranges given, where its lowest `bandsHeard` bands hear `source` `lag`
    frames late and `gainDb` down. */
BandProfile overhearingProfile (const BandProfile& source, const std::vector<std::pair<int, int>>& ranges, int lag,
                                int bandsHeard, float gainDb)
{
    std::mt19937 random (7);
    vl::test::QuickNormal<float> noise (-45.0f, 8.0f);
    BandProfile p;
    p.frameCount = source.frameCount;
    p.bandsDb.resize (source.bandsDb.size());
    for (auto& v : p.bandsDb)
        v = noise (random);
    for (const auto& [from, to] : ranges)
        for (int f = std::max (from, lag); f < std::min (to, p.frameCount); ++f)
            for (int b = 0; b < bandsHeard; ++b)
                p.bandsDb[(size_t) f * BandProfile::bandCount + (size_t) b] = source.at (f - lag, b) + gainDb;
    return p;
}
} // namespace

// Two microphones, each speaker heard 20 dB down in the other's, the second recorder started 2.48 s
// late: both directions find the delay (with its sign) and the level, and the bleed regions cover
// the stretches where a microphone holds only the other speaker.
TEST (LeakDetection, findsTheLeakOfALateRecorderInBothMicrophones)
{
    const auto& s = analysedScene ("leak");
    ASSERT_EQ (s.analyses.size(), 2u);

    for (int mic = 0; mic < 2; ++mic)
    {
        const int source = 1 - mic;
        const auto r = detectLeak (s.analyses[(size_t) mic].profile, s.analyses[(size_t) source].profile, 60.0, {});

        EXPECT_TRUE (r.found) << mic;
        EXPECT_NEAR (r.delaySeconds, leakDelaySecondsAt (s.truth, mic, source, 60.0), 0.01) << mic;
        EXPECT_NEAR (r.leakDb, -20.0f, 3.0f) << mic;
        EXPECT_GE (r.score, 0.65f);
        EXPECT_GE (r.goodWindows * 5, r.windows);
        EXPECT_EQ (r.ownMarginDb.size(), (size_t) s.analyses[(size_t) mic].profile.frameCount);

        const auto regions =
            findBleedRegions (r, s.analyses[(size_t) mic].hop, s.lengths[(size_t) mic], s.truth.sampleRate, {});
        const auto c = coverage (s, mic, regions.regions);
        EXPECT_GT (c.leakOnly, 0.9) << mic;
        EXPECT_LT (c.own, ownCoveredAtMost) << mic;
    }
}

// Each track prepared once for all its pairs finds what a search preparing both itself finds; a
// track not prepared, or prepared from a recording of another length, is prepared again, never read.
TEST (LeakDetection, preparedTracksGiveTheSameResult)
{
    const auto& s = analysedScene ("leak");
    const auto& turns = analysedScene ("turns");
    ASSERT_EQ (s.analyses.size(), 2u);
    const auto expectSame = [] (const LeakResult& a, const LeakResult& b)
    {
        EXPECT_EQ (a.found, b.found);
        EXPECT_EQ (a.windows, b.windows);
        EXPECT_EQ (a.goodWindows, b.goodWindows);
        EXPECT_EQ (a.agreeingWindows, b.agreeingWindows);
        EXPECT_EQ (a.delaySeconds, b.delaySeconds);
        EXPECT_EQ (a.leakDb, b.leakDb);
        EXPECT_EQ (a.score, b.score);
        EXPECT_EQ (a.ownMarginDb, b.ownMarginDb);
        EXPECT_EQ (a.leakAboveFloorDb, b.leakAboveFloorDb);
        EXPECT_EQ (a.bandMarginDb, b.bandMarginDb);
        ASSERT_EQ (a.lags.size(), b.lags.size());
        for (size_t i = 0; i < a.lags.size(); ++i)
        {
            EXPECT_EQ (a.lags[i].seconds, b.lags[i].seconds);
            EXPECT_EQ (a.lags[i].delaySeconds, b.lags[i].delaySeconds);
        }
    };

    const LeakTrack prepared[] = { prepareLeakTrack (s.analyses[0].profile), prepareLeakTrack (s.analyses[1].profile) };
    const LeakTrack wrong = prepareLeakTrack (turns.analyses[0].profile);
    for (int mic = 0; mic < 2; ++mic)
    {
        const auto& mine = s.analyses[(size_t) mic].profile;
        const auto& other = s.analyses[(size_t) (1 - mic)].profile;
        const auto alone = detectLeakAcrossOverlap (mine, other, 60.0, {});
        EXPECT_TRUE (alone.found) << mic;
        expectSame (alone, detectLeakAcrossOverlap (mine, &prepared[mic], other, &prepared[1 - mic], 60.0, {}));
        expectSame (alone, detectLeakAcrossOverlap (mine, nullptr, other, &prepared[1 - mic], 60.0, {}));
        ASSERT_NE (wrong.levelsDb.size(), prepared[mic].levelsDb.size());
        expectSame (alone, detectLeakAcrossOverlap (mine, &wrong, other, &wrong, 60.0, {}));
    }
}

TEST (LeakDetection, noLeakBetweenSeparateRoomsOrBeyondTheLargestLag)
{
    const auto& turns = analysedScene ("turns");
    for (int mic = 0; mic < 2; ++mic)
    {
        const auto r =
            detectLeak (turns.analyses[(size_t) mic].profile, turns.analyses[(size_t) (1 - mic)].profile, 60.0, {});
        expectDefaults (r, (size_t) turns.analyses[(size_t) mic].profile.frameCount);
        EXPECT_GT (r.windows, 0);
    }

    // The leak lies 2.48 s away: a search up to 2 s never finds it.
    const auto& leak = analysedScene ("leak");
    const auto r = detectLeak (leak.analyses[0].profile, leak.analyses[1].profile, 2.0, {});
    EXPECT_FALSE (r.found);
}

TEST (LeakDetection, tooShortOrMismatchedProfilesFindNothing)
{
    struct Case
    {
        int mine, other;
        double otherPeriod;
        bool windows;
    };
    const Case cases[] = {
        {199, 1000, 0.01, false},                            // under 200 frames (2 s)
        {1000, 199, 0.01, false},  {500, 1000, 0.01, false}, // shorter than one 8 s window
        {3000, 3000, 0.02, false},                           // another frame period
        {3000, 3000, 0.01, true},
    };

    for (auto& c : cases)
    {
        const auto source = talkingProfile (c.other, 1);
        auto other = source;
        other.framePeriod = c.otherPeriod;
        auto mine = talkingProfile (c.mine, 2);
        const auto r = detectLeak (mine, other, 60.0, {});
        expectDefaults (r, (size_t) c.mine);
        EXPECT_EQ (r.windows > 0, c.windows) << c.mine << " " << c.other;
    }
}

// The search's correlations, lags taken together, agree with the band correlation lag by lag.
TEST (LeakDetection, batchedCorrelationsAgreeWithTheBandCorrelation)
{
    const auto source = talkingProfile (3000, 5);
    const auto mic = leakingProfile (source, 1500, 36, 36, -12.0f);
    std::vector<uint8_t> active ((size_t) source.frameCount);
    std::mt19937 random (9);
    for (auto& a : active)
        a = random() % 3 != 0 ? 1 : 0;

    struct Case
    {
        int from, to, firstLag, lagStep, lagCount, step, groupSize;
    };
    const Case cases[] = {
        {1000, 1800, -1000, 2, 1001, 2, 3}, // the wide form, lags reaching past both ends
        {1001, 1801, -999, 4, 400, 2, 3},   {1000, 1800, -14, 1, 101, 1, 1}, // the precise form around the true lag
        {200, 1000, 150, 1, 101, 1, 1},                                      // lags that run off the start
        {2200, 3000, -60, 1, 101, 1, 1},                                     // and off the end
        {1000, 1800, 30, 1, 11, 2, 3},                                       // odd lag steps go lag by lag
        {1000, 1800, 30, 1, 11, 1, 2},      {-5, 795, 0, 1, 3, 1, 1},        // invalid windows
        {2800, 3001, 0, 1, 3, 1, 1},
    };

    for (auto& c : cases)
    {
        const auto batch = bandCorrelations (mic, source, active, c.from, c.to, c.firstLag, c.lagStep, c.lagCount,
                                             c.step, c.groupSize);
        ASSERT_EQ (batch.size(), (size_t) c.lagCount);

        for (int k = 0; k < c.lagCount; ++k)
        {
            const int lag = c.firstLag + k * c.lagStep;
            const float one = bandCorrelation (mic, source, active, c.from, c.to, lag, c.step, c.groupSize);
            ASSERT_NEAR (batch[(size_t) k], one, 2e-5f) << "from " << c.from << " lag " << lag;
        }
    }
}

// The room noise under each band's floor (its mean power over the track's quietest frames) never
// weighs in: the search reads every band held up at that floor, flat through the pauses, while
// speech above it is read as it is. Here 15 % of the frames hold noise alone, each band's power
// scattering as one FFT bin's does (exponentially) about its own level, between short tails and
// speech at levels of its own.
TEST (LeakDetection, searchReadsEachBandHeldUpAtItsNoiseFloor)
{
    constexpr int bands = BandProfile::bandCount, cycle = 400, tail = 2, quiet = 60, cycles = 10;
    std::mt19937 random (4);
    std::exponential_distribution<float> scatter (1.0f);
    vl::test::QuickUniform<float> speechLevel (-35.0f, -25.0f);
    const auto noiseDb = [] (int b) { return -75.0f + 0.8f * (float) b; };

    BandProfile p;
    p.frameCount = cycle * cycles;
    p.bandsDb.resize ((size_t) p.frameCount * bands);
    std::vector<bool> isQuiet ((size_t) p.frameCount), isSpeech ((size_t) p.frameCount);
    for (int c = 0; c < cycles; ++c)
    {
        std::array<float, bands> speech{};
        for (auto& v : speech)
            v = speechLevel (random);
        // A tail 6 dB over the noise either side of the pause, then speech.
        for (int i = 0; i < cycle; ++i)
        {
            const int f = c * cycle + i;
            const bool pause = i >= tail && i < tail + quiet, inTail = i < 2 * tail + quiet && ! pause;
            isQuiet[(size_t) f] = pause;
            isSpeech[(size_t) f] = i > 2 * tail + quiet && i + 1 < cycle; // away from the edges
            for (int b = 0; b < bands; ++b)
            {
                float& v = p.bandsDb[(size_t) f * bands + (size_t) b];
                if (pause)
                    v = noiseDb (b) + 10.0f * std::log10 (scatter (random) + 1e-9f);
                else
                    v = inTail ? noiseDb (b) + 6.0f : speech[(size_t) b];
            }
        }
    }

    const auto search = prepareLeakTrack (p).searchDb;
    ASSERT_EQ (search.size(), p.bandsDb.size());
    for (int b = 0; b < bands; ++b)
    {
        SCOPED_TRACE ("band " + std::to_string (b));
        double power = 0.0;
        float lowest = 1e9f;
        for (int f = 0; f < p.frameCount; ++f)
        {
            if (isQuiet[(size_t) f])
                power += std::pow (10.0, p.at (f, b) / 10.0) / (cycles * quiet);
            lowest = std::min (lowest, search[(size_t) f * bands + (size_t) b]);
        }
        const double floorDb = 10.0 * std::log10 (power);
        EXPECT_NEAR (floorDb, noiseDb (b), 1.0) << "the noise scatters about its level";
        EXPECT_NEAR (lowest, floorDb, 0.3) << "nothing read under the floor, and the floor reached";

        int atFloor = 0;
        for (int f = 0; f < p.frameCount; ++f)
        {
            const float read = search[(size_t) f * bands + (size_t) b];
            atFloor += isQuiet[(size_t) f] && read == lowest ? 1 : 0;
            if (isSpeech[(size_t) f])
            {
                ASSERT_NEAR (read, p.at (f, b), 0.01) << "frame " << f;
            }
        }
        EXPECT_GT (atFloor, cycles * quiet * 2 / 5) << "most of the pause reads the floor itself";
    }
}

// A sound both microphones hear in a few stretches (the other speaker's, in this microphone's lower
// bands only, as a jingle or a hum might be), and nothing else in common: every window can be
// compared, none correlates well, and those that take in a stretch peak at its one delay. Such
// windows make a leak only when there are at least eight of them and at least half of those
// compared: 25 to 30 windows of 61 are not enough, nor 6 or 7 of 12; more are.
TEST (LeakDetection, aLeakByAgreementNeedsEightWindowsAndHalfOfThoseCompared)
{
    struct Case
    {
        int frames, stretches, stretchFrames; // the stretches spread evenly
        int windows, moreThan, fewerThan;     // windows in all, and those agreeing when no leak is found
        bool found;
    };
    const Case cases[] = {
        { 12800, 10, 800, 61, 20, 31, false }, // over a third, under half
        { 12800, 11, 800, 61, 0, 0, true },
        { 3000, 1, 2000, 12, 5, 8, false }, // half or more, but fewer than eight
        { 3000, 1, 2200, 12, 0, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.stretches) + " stretches of " + std::to_string (c.stretchFrames) + " frames");
        const auto other = talkingProfile (c.frames, 3);
        std::vector<std::pair<int, int>> ranges;
        for (int k = 0; k < c.stretches; ++k)
        {
            const int start = k * c.windows / c.stretches * 200;
            ranges.push_back ({ start, start + c.stretchFrames });
        }
        const auto mine = overhearingProfile (other, ranges, 36, 12, -15.0f);
        const auto r = detectLeak (mine, other, 5.0, {});
        EXPECT_EQ (r.windows, c.windows);
        EXPECT_EQ (r.goodWindows, 0);
        EXPECT_EQ (r.found, c.found);
        if (c.found)
        {
            EXPECT_NEAR (r.delaySeconds, 0.36f, 0.005f);
            EXPECT_NEAR (r.leakDb, -15.0f, 1.0f);
        }
        else
        {
            EXPECT_GT (r.agreeingWindows, c.moreThan);
            EXPECT_LT (r.agreeingWindows, c.fewerThan);
        }
    }
}

// A passage both recordings share 30 s apart (the same stretch of the other speaker, 15 dB down
// here), beyond the near search, and nothing else: of the 35 windows the far search looks at for
// that delay, a passage of 28 s fills some 13, well over the fifth that makes a leak near by, yet
// not half of them, so no leak; a 36 s passage fills half of those compared and is found.
TEST (LeakDetection, aFarLeakNeedsHalfTheWindowsThereToAgree)
{
    struct Case
    {
        int passageFrames;
        bool found;
    };
    const auto other = talkingProfile (10000, 3);
    for (const auto c : { Case{ 2800, false }, Case{ 3600, true } })
    {
        const auto mine =
            overhearingProfile (other, { { 3000, 3000 + c.passageFrames } }, 3000, BandProfile::bandCount, -15.0f);
        const auto r = detectLeakAcrossOverlap (mine, other, 10.0, {});
        EXPECT_EQ (r.found, c.found) << c.passageFrames;
        if (c.found)
        {
            EXPECT_EQ (r.windows, 35);
            EXPECT_NEAR (r.delaySeconds, 30.0f, 0.005f);
            EXPECT_NEAR (r.leakDb, -15.0f, 1.0f);
        }
    }
}

// The leak level used to be the plain mean of the band offsets, so the bands above the voice, where
// both microphones hear only their own noise (offset about 0 dB), read a -20 dB leak as about -8 dB.
TEST (LeakDetection, regressionLeakLevelIsNotRaisedByBandsHoldingOnlyNoise)
{
    const auto& s = analysedScene ("leak");
    const auto r = detectLeak (s.analyses[0].profile, s.analyses[1].profile, 60.0, {});
    EXPECT_NEAR (r.leakDb, -20.0f, 3.0f);
}

// Where this speaker talks the other microphone holds this speaker's leak, and where a third speaker
// talks both hold that speaker's leak; such frames correlate at the same lag. They used to be
// measured as the leak (+20 dB or 0 dB), so the predicted leak covered the speaker's own lines (a
// third of them in the two-speaker scene) and five of the six pairs of three speakers found nothing.
TEST (LeakDetection, regressionOnlyTheOtherSpeakersVoiceIsMeasured)
{
    const auto& three = analysedScene ("three");
    ASSERT_EQ (three.analyses.size(), 3u);

    for (int mic = 0; mic < 3; ++mic)
    {
        std::vector<SampleRange> regions;

        for (int source = 0; source < 3; ++source)
        {
            if (source == mic)
                continue;

            const auto r =
                detectLeak (three.analyses[(size_t) mic].profile, three.analyses[(size_t) source].profile, 60.0, {});
            EXPECT_TRUE (r.found) << mic << " " << source;
            EXPECT_NEAR (r.leakDb, -22.0f, 3.0f) << mic << " " << source;

            const auto found = findBleedRegions (r, three.analyses[(size_t) mic].hop, three.lengths[(size_t) mic],
                                                 three.truth.sampleRate, {});
            regions.insert (regions.end(), found.regions.begin(), found.regions.end());
        }

        const auto c = coverage (three, mic, regions);
        EXPECT_GT (c.leakOnly, 0.9) << mic;
        EXPECT_LT (c.own, ownCoveredAtMost) << mic;
    }
}

// Windows of equal activity used to be ranked in whatever order the sort left them, so which of them
// the wide search tried, and the lag it settled on, could change from run to run. Here every window
// is equally active; the first half of the recording leaks at 0.36 s, the second at 2 s.
TEST (LeakDetection, regressionEqualActivityRanksEarlierWindowsFirst)
{
    const auto source = talkingProfile (10000, 3);
    const auto mic = leakingProfile (source, 5000, 36, 200, -15.0f);

    const auto r = detectLeak (mic, source, 60.0, {});
    EXPECT_EQ (r.windows, 47);
    EXPECT_TRUE (r.found);
    EXPECT_NEAR (r.delaySeconds, 0.36f, 1e-4f) << "a fraction of a frame";
    EXPECT_NEAR (r.leakDb, -15.0f, 0.1f);
}

// The cancel check used to be asked only between windows, and a window's wide search over a long lag
// range can take long; now it is also asked every few hundred lags, and a cancel ends the search at
// once with nothing found.
TEST (LeakDetection, regressionCancelIsNoticedWithinAWindowsLagRange)
{
    const auto source = talkingProfile (10000, 3);
    const auto mic = leakingProfile (source, 10000, 36, 36, -15.0f);

    // 150 s is 15001 lags a window: some 30 looks each, where there used to be one.
    int calls = 0;
    CancelCheck counting = [&calls]
    {
        ++calls;
        return false;
    };
    const auto r = detectLeak (mic, source, 150.0, counting);
    EXPECT_TRUE (r.found);
    EXPECT_GE (calls, 16 * 29 + r.windows);

    // In the wide search, in the precise search, and while predicting the leak frame by frame.
    for (int cancelAt : {1, 2, 31, calls - 30, calls})
    {
        int cancelCalls = 0;
        CancelCheck cancelling = [&cancelCalls, cancelAt] { return ++cancelCalls >= cancelAt; };
        const auto cancelled = detectLeak (mic, source, 150.0, cancelling);
        EXPECT_EQ (cancelCalls, cancelAt);
        expectDefaults (cancelled, (size_t) mic.frameCount);
        EXPECT_EQ (cancelled.windows, 47);
    }
}

// A profile whose values stop short of its frame count (possible only from a damaged or hand-made
// record) used to be read past the end of its values.
TEST (LeakDetection, regressionProfileShorterThanItsFrameCount)
{
    const auto source = talkingProfile (3000, 3);
    auto mic = leakingProfile (source, 3000, 36, 36, -15.0f);
    mic.bandsDb.resize (mic.bandsDb.size() / 2);

    const auto r = detectLeak (mic, source, 60.0, {});
    EXPECT_EQ (r.ownMarginDb.size(), 3000u);
    EXPECT_TRUE (r.found);
    EXPECT_NEAR (r.delaySeconds, 0.36f, 1e-4f) << "a fraction of a frame";
}
