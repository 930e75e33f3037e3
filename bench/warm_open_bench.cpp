// Times the warm open of two 60-minute recordings (one at 48 kHz, one at 44.1 kHz, both opened at
// 48 kHz): every load finds its cache file, maps it and goes once through its samples before it is
// used. Against mapping the same files and reading every byte, in the same run: the least a warm
// open that looks at its samples can cost. Run the benchmark of two builds in turn to compare them.
#include "analysis/TrackLoader.h"
#include "BenchSupport.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"

#include <cmath>
#include <cstdio>
#include <random>

using namespace vl;

namespace
{
/** A tone under a little noise, in bursts, like a speaker taking turns. */
std::vector<float> makeRecording (double rate, double seconds, unsigned seed)
{
    std::vector<float> x ((size_t) (rate * seconds));
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 0.003f);

    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        const double envelope = std::max (0.0, std::sin (t * 0.7 + seed));
        x[i] = (float) (0.3 * envelope * std::sin (t * 2.0 * juce::MathConstants<double>::pi * (150.0 + seed)))
               + noise (random);
    }

    return x;
}
} // namespace

int main()
{
    test::TempHome home;
    const double minutes = 60.0;
    const juce::File files[] { home.folder().getChildFile ("speaker1.wav"), home.folder().getChildFile ("speaker2.wav") };
    const double rates[] { 48000.0, 44100.0 };

    for (int i = 0; i < 2; ++i)
    {
        if (! test::writeAudioFile (files[i], { makeRecording (rates[i], minutes * 60.0, (unsigned) i + 1) }, rates[i], 16))
        {
            std::printf ("warm open: couldn't write the recordings\n");
            return 1;
        }
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int64_t bytes = 0;

    // The cold open fills the cache.
    for (const auto& file : files)
    {
        TrackAudio audio;
        if (const auto error = loadTrackAudio (formats, file, 48000.0, audio, {}); error.isNotEmpty())
        {
            std::printf ("warm open: %s\n", error.toRawUTF8());
            return 1;
        }
        bytes += audio.size() * (int64_t) sizeof (float);
    }

    bool failed = false;
    const auto warm = bench::medianSeconds (15, [&]
    {
        for (const auto& file : files)
        {
            TrackAudio audio;
            failed = failed || loadTrackAudio (formats, file, 48000.0, audio, {}).isNotEmpty();
        }
    });

    // Mapping the same files and reading every byte, with nothing else done.
    uint32_t folded = 0;
    const auto touch = bench::medianSeconds (15, [&]
    {
        for (const auto& file : files)
        {
            TrackAudio audio;
            audio.mapFile (cacheFolder().getChildFile (cacheFileName (cacheKey (file, 48000.0))));
            const auto* words = reinterpret_cast<const uint32_t*> (audio.data());
            for (int64_t i = 0; i < audio.size(); ++i)
                folded ^= words[i];
        }
    });

    if (failed || folded == 0x12345678u)  // folded is used, so the reads stay
    {
        std::printf ("warm open: a warm load failed\n");
        return 1;
    }

    std::printf ("warm open, 2 x %g min -> 48 kHz cache files (%.2f GB): %.4f s (%.1f GB/s), mapping and reading "
                 "the same bytes %.4f s: %.2f x\n",
                 minutes, (double) bytes / 1e9, warm, (double) bytes / warm / 1e9, touch, warm / touch);
    return 0;
}
