#include "tests/support/Scene.h"
#include "tests/support/SceneFiles.h"
#include "tests/support/SpokenVoice.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace vl::test;

namespace
{

float floorAmplitude (const Truth& truth)
{
    return std::pow (10.0f, truth.noiseFloorDb / 20.0f);
}

/** A short scene with everything in it: a count-in, a retake with a line between the takes, a bleed
    stretch, a late second recorder with a large drift (so a wrong sign or scale shows at once). */
SceneSpec busySpec (int speakers = 2)
{
    auto spec = makeSceneSpec (speakers, 45.0, 7);
    spec.countIn.enabled = true;
    spec.retake.enabled = true;
    spec.retake.atSeconds = 10.0;
    spec.retake.betweenSeconds = 1.5;
    spec.bleedStretches.push_back ({1, 25.0, 6.0, -12.0f});
    spec.speakers[1].startSeconds = 2.48;
    spec.speakers[1].driftPpm = 2000.0;
    spec.turns.silenceEverySeconds = 20.0;
    return spec;
}

/** Checks, in every track, that the speaker's own voice reaches the floor amplitude exactly at each
    line's first and last sample and nowhere outside its lines. Needs a scene without noise or leak. */
void expectBoundariesInSignal (const Scene& scene)
{
    const auto threshold = floorAmplitude (scene.truth);
    for (size_t t = 0; t < scene.tracks.size(); ++t)
    {
        const auto& x = scene.tracks[t];
        std::vector<char> inside (x.size(), 0);
        for (auto i : linesOf (scene.truth, (int) t))
        {
            const auto& line = scene.truth.lines[(size_t) i];
            ASSERT_GE (line.start, 0);
            ASSERT_LE (line.end, (int64_t) x.size());
            ASSERT_GT (line.length(), 0);
            EXPECT_GE (std::abs (x[(size_t) line.start]), threshold) << "track " << t << " line " << i;
            EXPECT_GE (std::abs (x[(size_t) line.end - 1]), threshold) << "track " << t << " line " << i;
            std::fill (inside.begin() + line.start, inside.begin() + line.end, 1);
        }
        int64_t loud = 0;
        for (size_t k = 0; k < x.size(); ++k)
            if (!inside[k] && std::abs (x[k]) >= threshold)
                ++loud;
        EXPECT_EQ (loud, 0) << "track " << t << " has voice outside its lines";
    }
}

/** Peak levels of 10 ms frames (480 samples at 48 kHz) over [start, end), in dB. */
std::vector<float> framePeaksDb (const std::vector<float>& x, int64_t start, int64_t end)
{
    std::vector<float> result;
    for (int64_t f = start; f < end; f += 480)
    {
        float peak = 1e-10f;
        for (int64_t k = f; k < std::min (end, f + 480); ++k)
            peak = std::max (peak, std::abs (x[(size_t) k]));
        result.push_back (20.0f * std::log10 (peak));
    }
    return result;
}

} // namespace

TEST (SceneTruth, LineBoundariesAreWhereTheVoiceCrossesTheNoiseFloor)
{
    for (int speakers : {2, 3})
    {
        auto spec = busySpec (speakers);
        spec.addNoise = false;
        spec.bleedStretches[0].leakDb = -200.0f; // no leak at all, so only own voices are heard
        const auto scene = renderScene (spec);
        ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
        EXPECT_EQ (scene.truth.countIn.lines.size(), 3u);
        EXPECT_EQ (scene.truth.retakes.size(), 1u);
        EXPECT_EQ (scene.truth.bleedStretches.size(), 1u);
        expectBoundariesInSignal (scene);
    }
}

TEST (SceneTruth, EachLineIsOneLineToADetector)
{
    // A detector joins bursts less than 350 ms apart and its threshold sits some 20 dB over the floor:
    // inside a line no quiet stretch may reach 300 ms, and between two lines of a speaker there is one.
    const auto scene = renderScene (busySpec());
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    const float quietDb = scene.truth.noiseFloorDb + 20.0f;

    for (size_t t = 0; t < scene.tracks.size(); ++t)
    {
        const auto own = linesOf (scene.truth, (int) t);
        for (size_t k = 0; k < own.size(); ++k)
        {
            const auto& line = scene.truth.lines[(size_t) own[k]];
            int quiet = 0, longest = 0;
            for (float db : framePeaksDb (scene.tracks[t], line.start, line.end))
            {
                quiet = db < quietDb ? quiet + 1 : 0;
                longest = std::max (longest, quiet);
            }
            EXPECT_LT (longest, 30) << "line " << own[k] << " would split";

            if (k > 0)
            {
                EXPECT_GE (line.start - scene.truth.lines[(size_t) own[k - 1]].end, 48000 * 45 / 100)
                    << "lines " << own[k - 1] << " and " << own[k] << " would merge";
            }
        }
    }
}

TEST (SceneTruth, NoiseFloorAndSilencesHoldOnlyTheStatedNoise)
{
    const auto scene = renderScene (busySpec());
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    ASSERT_FALSE (scene.truth.silences.empty());

    for (size_t t = 0; t < scene.tracks.size(); ++t)
    {
        const auto& x = scene.tracks[t];
        std::vector<char> inside (x.size(), 0);
        for (const auto& line : scene.truth.lines)
        {
            // The leak of other speakers counts as inside too: this scene has a bleed stretch.
            const auto& r = line.inTracks[t];
            std::fill (inside.begin() + std::max<int64_t> (0, r.start - 2400),
                       inside.begin() + std::min<int64_t> ((int64_t) x.size(), r.end + 2400), 1);
        }
        double sum = 0.0;
        int64_t count = 0;
        for (size_t k = 0; k < x.size(); ++k)
            if (!inside[k])
            {
                sum += (double) x[k] * x[k];
                ++count;
            }
        ASSERT_GT (count, 48000);
        EXPECT_NEAR (10.0 * std::log10 (sum / (double) count), scene.truth.noiseFloorDb, 0.2) << "track " << t;

        for (const auto& s : scene.truth.silences)
        {
            const auto from = timelineToTrack (scene.truth, (int) t, s.start);
            const auto to = timelineToTrack (scene.truth, (int) t, s.end);
            for (float db : framePeaksDb (x, from, to))
                EXPECT_LT (db, scene.truth.noiseFloorDb + 15.0f) << "voice in a silence of track " << t;
        }
    }
}

TEST (SceneTruth, OffsetDriftAndLeakDelayMatchTheReferenceMicrophone)
{
    // Without noise, a line of speaker 1 heard in the reference microphone is exactly its own samples
    // times the leak gain. Where it is found there fixes the line on the timeline, so the offset and
    // the drift are measured from the signal and compared with what the truth states.
    auto spec = busySpec();
    spec.conversationSeconds = 180.0;
    spec.addNoise = false;
    spec.leakDb = -20.0f;
    spec.bleedStretches.clear();
    const auto scene = renderScene (spec);
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    const auto& truth = scene.truth;
    const float gain = std::pow (10.0f, spec.leakDb / 20.0f);
    const float tolerance = 3.0f * floorAmplitude (truth); // tails of other lines stay under the floor

    EXPECT_DOUBLE_EQ (truth.tracks[1].offsetSeconds, 2.48);
    EXPECT_DOUBLE_EQ (truth.tracks[1].driftPpm, 2000.0);

    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int pairs = 0;
    for (size_t i = 0; i < truth.lines.size(); ++i)
    {
        const auto& line = truth.lines[i];
        bool overlapped = false;
        for (const auto& o : truth.overlaps)
            overlapped |= o.first == (int32_t) i || o.second == (int32_t) i;
        if (overlapped)
            continue;

        const int other = 1 - line.speaker;
        const auto& own = scene.tracks[(size_t) line.speaker];
        const auto& heard = scene.tracks[(size_t) other];
        const auto at = line.inTracks[(size_t) other].start;
        float worst = 0.0f;
        for (int64_t k = 0; k < line.length(); ++k)
            worst = std::max (worst, std::abs (heard[(size_t) (at + k)] - gain * own[(size_t) (line.start + k)]));
        EXPECT_LT (worst, tolerance) << "line " << i << " is not where the truth puts its leak";

        const double timelineSeconds = (double) line.timelineStart / truth.sampleRate;
        EXPECT_NEAR ((double) (at - line.start) / truth.sampleRate,
                     leakDelaySecondsAt (truth, other, line.speaker, timelineSeconds), 3.0 / truth.sampleRate);

        if (line.speaker == 1)
        {
            // The reference microphone's time is the timeline.
            const double x = (double) line.start / truth.sampleRate;
            const double y = (double) (at - truth.leakDelaySamples) / truth.sampleRate;
            EXPECT_NEAR (y, timelineSeconds, 1.0 / truth.sampleRate);
            EXPECT_NEAR ((double) trackToTimeline (truth, 1, line.start), (double) line.timelineStart, 3.0);
            sx += x, sy += y, sxx += x * x, sxy += x * y, ++pairs;
        }
    }
    ASSERT_GE (pairs, 10);

    // Timeline = offset + x (1 + drift): positive offset for a late recorder, positive drift stretches.
    const double slope = (pairs * sxy - sx * sy) / (pairs * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / pairs;
    EXPECT_NEAR ((slope - 1.0) * 1e6, 2000.0, 2.0);
    EXPECT_NEAR (intercept, 2.48, 1e-4);
    EXPECT_NEAR (offsetSecondsAt (truth, 1, 20.0), 2.48 + 20.0 * 2000e-6, 1e-12);
    EXPECT_NEAR (leakDelaySecondsAt (truth, 0, 1, 10.0),
                 2.48 + truth.leakDelaySeconds + (10.0 - 2.48) * (1.0 - 1.0 / 1.002), 1e-9);
}

TEST (Scene, SameSpecGivesTheSameSceneAndSeedsDiffer)
{
    auto spec = busySpec (3);
    spec.leakDb = -25.0f;
    const auto a = renderScene (spec);
    const auto b = renderScene (spec);
    ASSERT_TRUE (a.error.isEmpty()) << a.error;
    EXPECT_EQ (a.tracks, b.tracks);
    EXPECT_EQ (juce::JSON::toString (truthToJson (a.truth)), juce::JSON::toString (truthToJson (b.truth)));

    spec.seed += 1;
    EXPECT_NE (renderScene (spec).tracks, a.tracks);
}

// Two draws in the arguments of one call (a syllable's length and its onset; the words of the line
// between two takes and its start) used to come in the compiler's order, so a build with clang made
// another conversation from the same seed than one with GCC, and tests tuned on one failed on the
// other. These are the starts GCC has always given.
TEST (Scene, regressionASeedGivesTheSameLinesWhicheverCompilerBuiltIt)
{
    const auto scene = renderScene (busySpec());
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    std::vector<int64_t> starts;
    for (const auto& line : scene.truth.lines)
        starts.push_back (line.timelineStart);
    EXPECT_EQ (starts, (std::vector<int64_t>{ 215122, 265020, 311919, 448272, 636881, 780489, 848935, 1043114, 1208296,
                                              1300617, 1643768, 1749620, 1882808, 2154362, 2238228, 2531095 }));
}

TEST (SceneFiles, WavAndTruthFilesHoldTheScene)
{
    auto spec = makeSceneSpec (2, 12.0, 3);
    spec.speakers[1].startSeconds = 0.75;
    const auto scene = renderScene (spec);
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;

    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-scene", "", false);
    ASSERT_TRUE (writeSceneFiles (scene, folder, 24).isEmpty());

    juce::WavAudioFormat wav;
    for (int t = 0; t < 2; ++t)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (sceneTrackFile (scene, folder, t).createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->numChannels, 1u);
        ASSERT_EQ ((int64_t) reader->lengthInSamples, (int64_t) scene.tracks[(size_t) t].size());
        juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
        float worst = 0.0f;
        for (int k = 0; k < buffer.getNumSamples(); ++k)
            worst = std::max (worst, std::abs (buffer.getSample (0, k) - scene.tracks[(size_t) t][(size_t) k]));
        EXPECT_LE (worst, 1.0f / 8388608.0f);
    }

    const auto json = juce::JSON::parse (folder.getChildFile ("truth.json"));
    ASSERT_EQ (json["lines"].size(), (int) scene.truth.lines.size());
    const auto& last = scene.truth.lines.back();
    const auto& lastJson = json["lines"][json["lines"].size() - 1];
    EXPECT_EQ ((juce::int64) lastJson["start"], last.start);
    EXPECT_EQ ((juce::int64) lastJson["timelineEnd"], last.timelineEnd);
    EXPECT_EQ ((double) json["tracks"][1]["offsetSeconds"], 0.75);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 3); // no temporary file left
    folder.deleteRecursively();
}

TEST (SpokenScene, RealSpeechLinesMatchTheSignal)
{
    if (!espeakAvailable())
        GTEST_SKIP() << "espeak-ng is not installed";

    auto spec = makeSceneSpec (2, 20.0, 5);
    spec.spokenVoices = true;
    spec.addNoise = false;
    spec.countIn.enabled = true;
    spec.speakers[1].startSeconds = 1.25;
    const auto scene = renderScene (spec);
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    ASSERT_GE (scene.truth.lines.size(), 6u);
    expectBoundariesInSignal (scene);
}

namespace
{
/** Power of x[from, from + 1024) at frequency hz (Goertzel, Hann window), summed over every such
    segment that `use` allows. */
double powerAt (const std::vector<float>& x, const std::vector<char>& use, double rate, double hz)
{
    const double w = 2.0 * 3.141592653589793 * hz / rate, coeff = 2.0 * std::cos (w);
    double total = 0.0;
    for (size_t from = 0; from + 1024 <= x.size(); from += 1024)
    {
        if (std::find (use.begin() + (std::ptrdiff_t) from, use.begin() + (std::ptrdiff_t) from + 1024, 0) !=
            use.begin() + (std::ptrdiff_t) from + 1024)
            continue;
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = 0; i < 1024; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * (double) i / 1024.0);
            const double s0 = hann * x[from + i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        total += s1 * s1 + s2 * s2 - coeff * s1 * s2;
    }
    return total;
}
} // namespace

// Room noise: pink (about 6 dB less power per bin for each doubling of frequency), at its stated
// RMS, and independent from one microphone to the next.
TEST (Scene, RoomNoiseIsPinkIndependentAndAtItsLevel)
{
    auto spec = makeSceneSpec (2, 40.0, 3);
    spec.sampleRate = 16000.0;
    spec.addNoise = false;
    spec.roomNoiseDb = -50.0f;
    const auto scene = renderScene (spec);
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    EXPECT_EQ (scene.truth.roomNoiseDb, -50.0f);

    // Where neither microphone holds a voice.
    const auto size = std::min (scene.tracks[0].size(), scene.tracks[1].size());
    std::vector<char> quiet (size, 1);
    for (const auto& line : scene.truth.lines)
        for (const auto& r : line.inTracks)
            std::fill (quiet.begin() + std::clamp<int64_t> (r.start - 1600, 0, (int64_t) size),
                       quiet.begin() + std::clamp<int64_t> (r.end + 1600, 0, (int64_t) size), 0);

    double a = 0.0, b = 0.0, ab = 0.0;
    for (size_t k = 0; k < size; ++k)
        if (quiet[k])
        {
            a += (double) scene.tracks[0][k] * scene.tracks[0][k];
            b += (double) scene.tracks[1][k] * scene.tracks[1][k];
            ab += (double) scene.tracks[0][k] * scene.tracks[1][k];
        }
    const auto count = (double) std::count (quiet.begin(), quiet.end(), 1);
    ASSERT_GT (count, 5.0 * spec.sampleRate);
    EXPECT_NEAR (10.0 * std::log10 (a / count), -50.0, 0.5);
    EXPECT_NEAR (10.0 * std::log10 (b / count), -50.0, 0.5);
    EXPECT_LT (std::abs (ab / std::sqrt (a * b)), 0.05);

    const double low = powerAt (scene.tracks[0], quiet, spec.sampleRate, 250.0);
    const double middle = powerAt (scene.tracks[0], quiet, spec.sampleRate, 1000.0);
    const double high = powerAt (scene.tracks[0], quiet, spec.sampleRate, 4000.0);
    EXPECT_NEAR (10.0 * std::log10 (low / middle), 6.0, 2.0);
    EXPECT_NEAR (10.0 * std::log10 (middle / high), 6.0, 2.0);
}

// The room's reverberation rings on after each line and dies away at its reverberation time.
TEST (Scene, ReverberationRingsOnAfterEachLine)
{
    auto spec = makeSceneSpec (2, 40.0, 5);
    spec.sampleRate = 16000.0;
    spec.addNoise = false;
    spec.reverbSeconds = 0.4; // 15 dB of decay every 100 ms
    spec.reverbDb = -12.0f;
    const auto scene = renderScene (spec);
    ASSERT_TRUE (scene.error.isEmpty()) << scene.error;
    EXPECT_EQ (scene.truth.reverbSeconds, 0.4);

    const auto levelDb = [] (const std::vector<float>& x, int64_t from, int64_t to)
    {
        double sum = 0.0;
        for (int64_t k = from; k < to; ++k)
            sum += (double) x[(size_t) k] * x[(size_t) k];
        return 10.0 * std::log10 (sum / (double) (to - from) + 1e-30);
    };
    int checked = 0;
    for (size_t i = 0; i < scene.truth.lines.size(); ++i)
    {
        const auto& line = scene.truth.lines[i];
        const auto& x = scene.tracks[(size_t) line.speaker];
        // Lines followed by half a second of quiet.
        const bool followed =
            i + 1 < scene.truth.lines.size() && scene.truth.lines[i + 1].timelineStart < line.timelineEnd + 8000;
        if (followed || line.end + 8000 > (int64_t) x.size())
            continue;
        const double voice = levelDb (x, line.start, line.end);
        const double early = levelDb (x, line.end + 160, line.end + 960);  // 10 .. 60 ms after
        const double late = levelDb (x, line.end + 4800, line.end + 5600); // 300 .. 350 ms after
        EXPECT_GT (early, voice - 40.0) << "line " << i;
        EXPECT_LT (early, voice - 6.0) << "line " << i;
        EXPECT_LT (late, early - 25.0) << "line " << i;
        ++checked;
    }
    EXPECT_GE (checked, 3);
}
