// The leak search that dominates opening a session: both directions of a two-speaker, 60-minute pair
// (each heard 20 dB down in the other's microphone, the second recorder 2.48 s late), compared on one
// core with a largest lag of 60 s as the analysis does. Prints the time for the pair and its speed as
// a multiple of real time; then the same pair without leak, where nothing is found near and the
// whole overlap is searched too; then lining the pair up by its turn-taking (120 s either way) and
// estimating its clock drift.
#include "analysis/ClockDrift.h"
#include "BenchSupport.h"
#include "analysis/FeaturePass.h"
#include "analysis/LeakDetection.h"
#include "tests/support/Scene.h"

#include <algorithm>
#include <cstdio>

using namespace vl;
using namespace vl::test;

int main()
{
    auto spec = makeSceneSpec (2, 60.0 * 60.0, 3);
    spec.leakDb = -20.0f;
    spec.speakers[1].startSeconds = 2.48;
    auto scene = renderScene (spec);

    if (scene.error.isNotEmpty())
    {
        std::printf ("scene: %s\n", scene.error.toRawUTF8());
        return 1;
    }

    std::vector<SpeechSegment> segments[2];

    for (auto& line : scene.truth.lines)
        segments[line.speaker].push_back ({(double) line.start / spec.sampleRate, (double) line.end / spec.sampleRate});

    const auto tracks = takeTrackAudio (scene);
    std::vector<TrackAnalysis> analyses (tracks.size());

    for (size_t i = 0; i < tracks.size(); ++i)
        analyseTrack (*tracks[i], spec.sampleRate, analyses[i]);

    const double audioSeconds = (double) tracks[0]->size() / spec.sampleRate;
    LeakResult found[2];
    const double median = bench::medianSeconds (3, [&]
    {
        found[0] = detectLeak (analyses[0].profile, analyses[1].profile, 60.0, {});
        found[1] = detectLeak (analyses[1].profile, analyses[0].profile, 60.0, {});
    });

    std::printf ("leak search, both directions of a %.0f-minute pair: %.3f s, %.0fx real time\n", audioSeconds / 60.0,
                 median, audioSeconds / median);

    for (int i = 0; i < 2; ++i)
        std::printf ("  microphone %d: found %d, %d of %d windows good, delay %.3f s, leak %.1f dB, score %.2f\n", i,
                     found[i].found ? 1 : 0, found[i].goodWindows, found[i].windows, found[i].delaySeconds,
                     found[i].leakDb, found[i].score);

    // The same conversation without leak: nothing is near, so the whole overlap is searched too.
    {
        auto quiet = spec;
        quiet.leakDb = -200.0f;
        auto quietScene = renderScene (quiet);
        const auto quietTracks = takeTrackAudio (quietScene);
        std::vector<TrackAnalysis> quietAnalyses (quietTracks.size());
        for (size_t i = 0; i < quietTracks.size(); ++i)
            analyseTrack (*quietTracks[i], spec.sampleRate, quietAnalyses[i]);

        LeakResult none[2];
        const double near = bench::medianSeconds (3, [&]
        {
            none[0] = detectLeak (quietAnalyses[0].profile, quietAnalyses[1].profile, 60.0, {});
            none[1] = detectLeak (quietAnalyses[1].profile, quietAnalyses[0].profile, 60.0, {});
        });
        const double whole = bench::medianSeconds (3, [&]
        {
            none[0] = detectLeakAcrossOverlap (quietAnalyses[0].profile, quietAnalyses[1].profile, 60.0, {});
            none[1] = detectLeakAcrossOverlap (quietAnalyses[1].profile, quietAnalyses[0].profile, 60.0, {});
        });
        std::printf ("the pair without leak, both directions: %.3f s within 60 s, %.3f s with the whole overlap "
                     "searched as well (%.2f x), found %d %d\n",
                     near, whole, whole / std::max (1e-9, near), none[0].found ? 1 : 0, none[1].found ? 1 : 0);
    }

    TurnTakingResult placed;
    DriftResult drift;
    const double turnMedian = bench::medianSeconds (3, [&]
    {
        placed = alignByTurnTaking (segments[0], segments[1], 120.0);
        drift = estimateDrift (segments[0], segments[1], placed.offsetSeconds);
    });
    std::printf ("turn-taking sync and clock drift of the pair (%zu and %zu lines): %.3f s, %.0fx real time\n",
                 segments[0].size(), segments[1].size(), turnMedian, audioSeconds / turnMedian);
    std::printf ("  offset %.3f s, margin %.2f, drift %.1f ppm (standard error %.1f)\n", placed.offsetSeconds,
                 placed.margin, drift.drift * 1e6, drift.stderrPpm);
    return 0;
}
