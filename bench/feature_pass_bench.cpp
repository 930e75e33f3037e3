// Runs the feature pass (speech-band levels and the 24-band profile) over a 60-minute recording at
// 48 kHz, as the analysis does for each track, and prints the speed as a multiple of real time on
// one core.
#include "analysis/FeaturePass.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;
constexpr double minutes = 60.0;

/** Voiced bursts with pauses over a quiet noise floor, a 30 s pattern repeated to the length. */
std::shared_ptr<TrackAudio> makeRecording()
{
    const auto patternLength = (size_t) (30.0 * rate);
    std::vector<float> pattern (patternLength);
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 3.0e-4f);
    for (size_t i = 0; i < patternLength; ++i)
    {
        const double t = (double) i / rate;
        const bool talking = std::fmod (t, 3.7) < 2.4;
        const double pitch = 120.0 + 20.0 * std::sin (t * 1.3);
        double voice = 0.0;
        for (int h = 1; h <= 12; ++h)
            voice += std::sin (2.0 * M_PI * pitch * h * t) / h;
        pattern[i] = (talking ? 0.1f * (float) voice : 0.0f) + noise (random);
    }

    auto audio = std::make_shared<TrackAudio>();
    audio->samples.resize ((size_t) (minutes * 60.0 * rate));
    for (size_t i = 0; i < audio->samples.size(); i += patternLength)
        std::copy_n (pattern.begin(), std::min (patternLength, audio->samples.size() - i),
                     audio->samples.begin() + (std::ptrdiff_t) i);
    return audio;
}

} // namespace

int main()
{
    const auto audio = makeRecording();
    const double audioSeconds = (double) audio->size() / rate;

    TrackAnalysis analysis;
    const double whole = bench::medianSeconds (3, [&] { analyseTrack (*audio, rate, analysis); });

    // The two halves of the pass on their own.
    const double levels = bench::medianSeconds (3, 
        [&]
        {
            TrackFeatures features;
            features.prepare (rate, 80.0f);
            const float* samples = audio->data();
            features.process (&samples, (int32_t) audio->size());
            features.finish();
        });
    const SampleReader reader = [&] (int64_t start, int32_t n, float* const* dest, int32_t channels)
    { readTrackSamples (*audio, start, n, dest, channels); };
    const double profile = bench::medianSeconds (3, [&] { computeBandProfile (reader, audio->size(), rate, 0.01, {}); });

    std::printf ("feature pass with band profile, %.0f min at 48 kHz (%zu level frames, %d profile frames)\n", minutes,
                 analysis.levelsDb.size(), analysis.profile.frameCount);
    std::printf ("  whole pass   %.3f s  %6.0fx real time\n", whole, audioSeconds / whole);
    std::printf ("  levels only  %.3f s  %6.0fx real time\n", levels, audioSeconds / levels);
    std::printf ("  profile only %.3f s  %6.0fx real time\n", profile, audioSeconds / profile);
    return 0;
}
