#include "analysis/AnalysisDriver.h"
#include "analysis/ClockDrift.h"
#include "analysis/FeaturePass.h"
#include "analysis/LeakDetection.h"

#include "tests/support/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using namespace vl;

// Conversations recorded in real rooms: speech near -20 dBFS, independent pink room noise in each
// microphone, a short reverberation, recorders started apart and clocks that drift.

namespace
{
const LineOptions standard{ 60.0f, 200.0f, 350.0f, 80.0f, 150.0f };

struct Room
{
    double seconds = 90.0;  // of conversation
    float leakDb = -30.0f;  // each speaker in the other microphone; -200 = none
    float noiseDb = -50.0f; // RMS of each microphone's pink room noise, dBFS
    double startSeconds = 7.3;
    double driftPpm = 0.0;
    uint64_t seed = 1;
    double rate = 16000.0;
};

test::SceneSpec roomSpec (const Room& room)
{
    auto spec = test::makeSceneSpec (2, room.seconds, room.seed);
    spec.sampleRate = room.rate;
    spec.leakDb = room.leakDb;
    spec.roomNoiseDb = room.noiseDb;
    spec.reverbSeconds = 0.3;
    spec.reverbDb = -12.0f;
    spec.speakers[1].startSeconds = room.startSeconds;
    spec.speakers[1].driftPpm = room.driftPpm;
    return spec;
}

/** Each track's band profile, and what is in the tracks. */
struct Profiles
{
    test::Truth truth;
    std::vector<TrackAnalysis> tracks;
};

Profiles profiles (const Room& room)
{
    Profiles p;
    auto scene = test::renderScene (roomSpec (room));
    p.truth = scene.truth;
    for (auto& audio : test::takeTrackAudio (scene))
    {
        p.tracks.emplace_back();
        analyseTrack (*audio, room.rate, p.tracks.back());
    }
    return p;
}

struct Run
{
    test::Truth truth;
    AnalysisResult result;
    juce::String error;
};

Run analyse (const Room& room)
{
    Run run;
    auto scene = test::renderScene (roomSpec (room));
    run.truth = scene.truth;
    run.error = scene.error;
    if (run.error.isEmpty())
        run.error = runAnalysis (test::takeTrackAudio (scene), room.rate, standard, run.result, {}, false);
    return run;
}

/** How far the timeline puts the second track from where it lies, at most over its start, middle
    and end, in seconds. */
double worstPlacementError (const Run& run)
{
    const auto& info = run.result.syncInfo[1];
    const auto& sync = run.result.syncs[1];
    const double rate = run.truth.sampleRate;
    const auto length = (double) run.truth.tracks[1].length / rate;
    double worst = 0.0;
    for (const double x : { 0.0, length / 2.0, length })
    {
        const double placed = info.offsetSeconds + (x - (double) sync.driftCentre / rate) * sync.drift;
        worst = std::max (worst, std::abs (placed - test::offsetSecondsAt (run.truth, 1, x)));
    }
    return worst;
}

/** The leak's delay in `mic` found within 5 ms of the truth. */
void expectLeakFound (const LeakResult& r, const test::Truth& truth, int mic)
{
    EXPECT_TRUE (r.found) << "microphone " << mic << ": " << r.agreeingWindows << " of " << r.windows
                          << " windows agree, median score " << r.score;
    if (r.found)
    {
        EXPECT_NEAR (r.delaySeconds, test::leakDelaySecondsAt (truth, mic, 1 - mic, 30.0), 0.005) << mic;
    }
}
} // namespace

// Speech near -20 dBFS, the other speaker leaking 30 to 40 dB down, the room noise as loud as the
// leak or up to 5 dB louder in the speech band (as home recordings have it): window after window
// measured the right delay, but none correlated as well as a leak needed, so the leak was missed in
// both microphones and turn-taking placed the tracks tens to hundreds of milliseconds off. The band
// levels are now compared above each band's noise floor, and many windows agreeing on the delay
// count as evidence: found in both microphones, the delay within 5 ms.
TEST (RoomScenes, regressionLeakAtTheNoiseFloorFoundInBothMicrophones)
{
    struct Case
    {
        float noiseDb, leakDb; // pink noise's speech band lies some 2.5 dB under its RMS
        uint64_t seed;
    };
    for (const auto c : { Case{ -50.0f, -30.0f, 1 }, Case{ -45.0f, -32.0f, 2 }, Case{ -57.0f, -40.0f, 3 } })
    {
        SCOPED_TRACE (std::to_string ((int) c.noiseDb) + " dBFS noise, " + std::to_string ((int) c.leakDb) +
                      " dB leak");
        Room room;
        room.noiseDb = c.noiseDb;
        room.leakDb = c.leakDb;
        room.seed = c.seed;
        room.rate = 48000.0; // the band profile's shortest windows, the noisiest band levels
        const auto p = profiles (room);
        for (int mic = 0; mic < 2; ++mic)
            expectLeakFound (detectLeakAcrossOverlap (p.tracks[(size_t) mic].profile,
                                                      p.tracks[(size_t) (1 - mic)].profile, 60.0, {}),
                             p.truth, mic);
    }
}

// Two conversations of the same two voices recorded apart, each microphone holding both voices:
// however quiet or noisy the rooms, no microphone of one holds leak from a microphone of the other,
// near or across their whole overlap.
TEST (RoomScenes, noLeakBetweenUnrelatedRecordingsOfTheSameVoices)
{
    for (const float noiseDb : { -200.0f, -57.0f, -50.0f, -45.0f })
    {
        SCOPED_TRACE (std::to_string ((int) noiseDb) + " dBFS noise");
        Room room;
        room.noiseDb = noiseDb;
        room.leakDb = -25.0f;
        room.rate = 48000.0;
        room.seed = 2;
        const auto a = profiles (room);
        room.seed = 12;
        room.startSeconds = -20.0;
        const auto b = profiles (room);
        for (int mic = 0; mic < 2; ++mic)
            for (int other = 0; other < 2; ++other)
            {
                const auto r = detectLeakAcrossOverlap (a.tracks[(size_t) mic].profile,
                                                        b.tracks[(size_t) other].profile, 60.0, {});
                EXPECT_FALSE (r.found) << mic << " " << other << ": delay " << r.delaySeconds;
            }
    }
}

// With the second recorder started 75 s, 150 s early or 10 minutes late, the leak search (within a
// minute) found nothing and turn-taking placed the tracks minutes off, 0% sure. The whole overlap
// is now searched when nothing is near: the leak places the recorder as exactly as when it started
// a few seconds apart.
TEST (RoomScenes, regressionRecordersStartedMinutesApartPlacedByTheLeak)
{
    for (const double start : { 7.3, 75.0, -150.0, 600.0 })
    {
        SCOPED_TRACE (std::to_string (start) + " s");
        Room room;
        room.seconds = 120.0;
        room.startSeconds = start;
        const auto run = analyse (room);
        ASSERT_TRUE (run.error.isEmpty()) << run.error;
        const auto& info = run.result.syncInfo[1];
        EXPECT_EQ (info.method, (int32_t) SyncMethod::Leak);
        EXPECT_NEAR (info.offsetSeconds, start, 0.002);
        EXPECT_TRUE (run.result.tracks[0].hasBleed);
        EXPECT_TRUE (run.result.tracks[1].hasBleed);
    }
}

// Half an hour with the leak at the noise floor and the second recorder's clock 60 ppm slow: the
// leak was missed, and the turn-taking's drift read nothing. The leak now gives the drift within
// 3 ppm and holds the placement within 5 ms along the whole recording.
TEST (RoomScenes, regressionDriftFromALeakAtTheNoiseFloor)
{
    Room room;
    room.seconds = 30.0 * 60.0;
    room.startSeconds = -3.1;
    room.driftPpm = 60.0;
    room.seed = 6;
    const auto run = analyse (room);
    ASSERT_TRUE (run.error.isEmpty()) << run.error;
    const auto& info = run.result.syncInfo[1];
    EXPECT_EQ (info.method, (int32_t) SyncMethod::Leak);
    EXPECT_NEAR (info.driftPpm, 60.0, 3.0);
    EXPECT_LT (worstPlacementError (run), 0.005);
}

// Without leak, 25 and 30 minutes of conversation measure a drift from the reply gaps only to some
// 30 ppm: a true 60 ppm read 133 and a true 120 ppm 207, both clear of three standard errors, and
// they were applied, misplacing the track by over 100 ms at its ends. A drift is applied only when
// the evidence pins it within 10 ppm; here none is, and the placement stays as the turn-taking
// found it.
TEST (RoomScenes, regressionTurnTakingDriftAppliedOnlyWhenPinned)
{
    struct Case
    {
        double minutes, ppm;
    };
    for (const auto c : { Case{ 30.0, 60.0 }, Case{ 25.0, 120.0 } })
    {
        SCOPED_TRACE (std::to_string (c.ppm) + " ppm");
        Room room;
        room.leakDb = -200.0f;
        room.seconds = c.minutes * 60.0;
        room.driftPpm = c.ppm;
        room.seed = 2;
        const auto run = analyse (room);
        ASSERT_TRUE (run.error.isEmpty()) << run.error;
        const auto& info = run.result.syncInfo[1];
        EXPECT_EQ (info.method, (int32_t) SyncMethod::TurnTaking);
        if (info.driftPpm != 0.0)
        {
            EXPECT_NEAR (info.driftPpm, c.ppm, 10.0);
        }
        EXPECT_EQ (run.result.syncs[1].drift * 1e6, info.driftPpm);
    }
}

// Without leak, a placement by the turn-taking that lies more than 100 ms off was reported up to
// 100% sure, from four or five turns too. Now short conversations, whose few replies scatter, are
// at most 50% sure when they are that far off, while five minutes of replies give a placement that
// is both close and sure.
TEST (RoomScenes, regressionFarOffTurnTakingPlacementsAreNotSure)
{
    struct Case
    {
        double seconds;
        uint64_t seed;
    };
    for (const auto c : { Case{ 45.0, 1 }, Case{ 45.0, 4 }, Case{ 90.0, 4 }, Case{ 300.0, 1 } })
    {
        SCOPED_TRACE (std::to_string ((int) c.seconds) + " s, seed " + std::to_string (c.seed));
        Room room;
        room.leakDb = -200.0f;
        room.seconds = c.seconds;
        room.seed = c.seed;
        const auto run = analyse (room);
        ASSERT_TRUE (run.error.isEmpty()) << run.error;
        const auto& info = run.result.syncInfo[1];
        ASSERT_EQ (info.method, (int32_t) SyncMethod::TurnTaking);
        const double error = std::abs (info.offsetSeconds - run.truth.tracks[1].offsetSeconds);
        if (error > 0.1)
        {
            EXPECT_LE (info.confidence, 0.5f) << error * 1000.0 << " ms off";
        }
        if (c.seconds >= 300.0)
        {
            EXPECT_LT (error, 0.05);
            EXPECT_GE (info.confidence, 0.8f);
        }
    }
}

// The figures behind the tests above on a wider set of scenes: seeds, levels, rates and lengths.
// Run by hand (--gtest_also_run_disabled_tests --gtest_filter='*Survey*'); takes some minutes.
TEST (RoomScenes, DISABLED_Survey)
{
    // Leak at the noise floor: found in both microphones, delay errors.
    for (const double rate : { 16000.0, 48000.0 })
        for (const float noise : { -57.0f, -50.0f, -45.0f })
            for (const float leak : { -30.0f, -35.0f, -40.0f })
            {
                int found = 0, tried = 0;
                double worstMs = 0.0;
                for (uint64_t seed = 1; seed <= 4; ++seed)
                {
                    Room room;
                    room.noiseDb = noise;
                    room.leakDb = leak;
                    room.seed = seed;
                    room.rate = rate;
                    const auto p = profiles (room);
                    for (int mic = 0; mic < 2; ++mic, ++tried)
                    {
                        const auto r = detectLeakAcrossOverlap (p.tracks[(size_t) mic].profile,
                                                                p.tracks[(size_t) (1 - mic)].profile, 60.0, {});
                        if (! r.found)
                            continue;
                        ++found;
                        worstMs = std::max (worstMs,
                                            1000.0 * std::abs (r.delaySeconds -
                                                               test::leakDelaySecondsAt (p.truth, mic, 1 - mic, 30.0)));
                    }
                }
                // Pink noise's speech band (150 Hz .. 8 kHz) lies some 2.5 dB under its RMS.
                std::printf ("leak %3.0f dB in noise %3.0f dBFS (%+5.1f dB against the noise's speech band), %5.0f Hz: "
                             "found in %d of %d microphones, delay within %.1f ms\n",
                             leak, noise, (-20.0 + leak) - (noise - 2.5), rate, found, tried, worstMs);
            }

    // Unrelated recordings of the same voices.
    {
        int found = 0, tried = 0;
        for (const float noise : { -200.0f, -57.0f, -50.0f, -45.0f })
            for (uint64_t seed = 1; seed <= 4; ++seed)
            {
                Room room;
                room.noiseDb = noise;
                room.leakDb = -25.0f;
                room.seed = seed;
                room.seconds = 300.0;
                const auto a = profiles (room);
                room.seed = seed + 10;
                const auto b = profiles (room);
                for (int mic = 0; mic < 2; ++mic)
                    for (int other = 0; other < 2; ++other, ++tried)
                        found += detectLeakAcrossOverlap (a.tracks[(size_t) mic].profile,
                                                          b.tracks[(size_t) other].profile, 60.0, {})
                                         .found
                                     ? 1
                                     : 0;
            }
        std::printf ("unrelated recordings of the same voices, 5 minutes: leak found in %d of %d pairs\n", found,
                     tried);
    }

    // Recorders started minutes apart.
    for (const double start : { 7.3, 75.0, -150.0, 600.0 })
    {
        double worstMs = 0.0;
        int leak = 0;
        for (uint64_t seed = 1; seed <= 3; ++seed)
        {
            Room room;
            room.seconds = 120.0;
            room.startSeconds = start;
            room.seed = seed;
            const auto run = analyse (room);
            const auto& info = run.result.syncInfo[1];
            leak += info.method == (int32_t) SyncMethod::Leak ? 1 : 0;
            worstMs = std::max (worstMs, 1000.0 * std::abs (info.offsetSeconds - start));
        }
        std::printf ("second recorder %+.1f s: placed by the leak in %d of 3, offset within %.2f ms\n", start, leak,
                     worstMs);
    }

    // Drift from a leak at the noise floor over half an hour.
    for (uint64_t seed = 1; seed <= 3; ++seed)
    {
        Room room;
        room.seconds = 30.0 * 60.0;
        room.startSeconds = -3.1;
        room.driftPpm = 60.0;
        room.seed = seed;
        const auto run = analyse (room);
        std::printf ("half an hour, leak -30 dB in noise -50 dBFS, 60 ppm: method %d, drift %.2f ppm, placement "
                     "within %.2f ms\n",
                     run.result.syncInfo[1].method, run.result.syncInfo[1].driftPpm,
                     1000.0 * worstPlacementError (run));
    }

    // Without leak: drift applied or not, and the turn-taking's confidence against its error.
    for (const double minutes : { 25.0, 30.0 })
        for (const double ppm : { 0.0, 60.0, 120.0 })
            for (uint64_t seed = 1; seed <= 3; ++seed)
            {
                Room room;
                room.leakDb = -200.0f;
                room.seconds = minutes * 60.0;
                room.driftPpm = ppm;
                room.seed = seed;
                const auto run = analyse (room);
                const double rate = run.truth.sampleRate;
                const auto reference = speechSegments (run.result.lines, 0, rate);
                const auto segments = speechSegments (run.result.lines, 1, rate);
                const auto d = estimateDrift (reference, segments, run.result.syncInfo[1].offsetSeconds);
                std::printf ("no leak, %2.0f min, %3.0f ppm, seed %d: drift read %6.1f ppm (error %4.1f, halves %6.1f "
                             "%6.1f), applied %.1f ppm, placement within %.0f ms\n",
                             minutes, ppm, (int) seed, d.drift * 1e6, d.stderrPpm, d.halvesPpm[0], d.halvesPpm[1],
                             run.result.syncInfo[1].driftPpm, 1000.0 * worstPlacementError (run));
            }

    int far = 0, farSure = 0, close = 0, closeSure = 0;
    for (const double seconds : { 45.0, 90.0, 180.0, 300.0, 600.0 })
        for (const float noise : { -60.0f, -50.0f, -45.0f })
            for (uint64_t seed = 1; seed <= 6; ++seed)
            {
                Room room;
                room.leakDb = -200.0f;
                room.noiseDb = noise;
                room.seconds = seconds;
                room.seed = seed;
                const auto run = analyse (room);
                const auto& info = run.result.syncInfo[1];
                if (info.method != (int32_t) SyncMethod::TurnTaking)
                    continue;
                const double error = std::abs (info.offsetSeconds - run.truth.tracks[1].offsetSeconds);
                far += error > 0.1 ? 1 : 0;
                farSure += error > 0.1 && info.confidence > 0.5f ? 1 : 0;
                close += error <= 0.05 ? 1 : 0;
                closeSure += error <= 0.05 && info.confidence >= 0.8f ? 1 : 0;
            }
    std::printf ("turn-taking without leak: %d placements more than 100 ms off, %d of them over 50%% sure; %d within "
                 "50 ms, %d of them at least 80%% sure\n",
                 far, farSure, close, closeSure);
}
