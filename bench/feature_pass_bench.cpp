// Runs the feature pass (speech-band levels and the 24-band profile) over a 60-minute recording at
// 48 kHz, as the analysis does for each track, and prints the speed as a multiple of real time on
// one core.
#include "analysis/FeaturePass.h"

#include <algorithm>
#include <chrono>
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
                     audio->samples.begin() + (ptrdiff_t) i);
    return audio;
}
} // namespace

int main()
{
    const auto audio = makeRecording();
    const double audioSeconds = (double) audio->size() / rate;

    std::vector<double> seconds;
    TrackAnalysis analysis;
    for (int run = 0; run < 3; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        analyseTrack (*audio, rate, analysis);
        seconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];

    std::printf ("feature pass with band profile, %.0f min at 48 kHz: %.3f s, %.0fx real time (%zu level frames, "
                 "%d profile frames)\n",
                 minutes, median, audioSeconds / median, analysis.levelsDb.size(), analysis.profile.frameCount);
    return 0;
}
