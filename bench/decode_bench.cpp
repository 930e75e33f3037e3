// Times the whole load of a 20-minute mono recording at 44.1 kHz (MP3 and FLAC) into a 48 kHz cache
// file, against ffmpeg decoding and resampling the same file to raw floats
// (ffmpeg -i x -f f32le -ar 48000 -ac 1) in the same run. Prints our time as a multiple of ffmpeg's.
#include "analysis/TrackLoader.h"
#include "BenchSupport.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

using namespace vl;

namespace
{
/** Something like speech: bursts of a few wandering partials over a little noise. */
std::vector<float> makeRecording (double rate, double seconds)
{
    // At 44.1 kHz for 20 minutes this holds 52,920,000 samples; the size is truncated to whole
    // samples.
    std::vector<float> x ((size_t) (rate * seconds));
    // A fixed seed makes every run write the same noise, so each timing measures the same
    // material.
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.003f);
    double phase1 = 0, phase2 = 0;

    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / rate;
        const double pitch = 140.0 + 30.0 * std::sin (t * 1.7);
        // Phase is accumulated step by step instead of computed from t, so the wandering pitch
        // changes smoothly without phase jumps; the second partial runs at 3.1 times the first.
        phase1 += juce::MathConstants<double>::twoPi * pitch / rate;
        phase2 += juce::MathConstants<double>::twoPi * pitch * 3.1 / rate;
        // The max with zero silences half of every 2.3 rad/s cycle, giving pauses between bursts;
        // the second factor swings between 0 and 1.
        const double envelope = std::max (0.0, std::sin (t * 2.3)) * (0.5 + 0.5 * std::sin (t * 11.0));
        x[i] = (float) (envelope * (0.3 * std::sin (phase1) + 0.1 * std::sin (phase2))) + noise (random);
    }

    return x;
}



double ffmpegSeconds (const juce::File& input, const juce::File& output)
{
    // Each run starts with no earlier output file.
    output.deleteFile();
    const auto begin = bench::Clock::now();
    juce::ChildProcess ffmpeg;
    const juce::StringArray command { "ffmpeg", "-v", "error", "-y", "-i", input.getFullPathName(), "-f", "f32le",
                                      "-ar", "48000", "-ac", "1", output.getFullPathName() };

    // Failing to start, taking over ten minutes or exiting nonzero all give -1, which main's b > 0
    // check turns into a printed ratio of 0.
    if (! ffmpeg.start (command, 0) || ! ffmpeg.waitForProcessToFinish (600000) || ffmpeg.getExitCode() != 0)
        return -1.0;

    return bench::secondsSince (begin);
}
} // namespace

int main()
{
    test::TempHome home;
    const auto folder = home.folder().getChildFile ("recordings");
    folder.createDirectory();

    const double minutes = 20.0;
    const auto wav = folder.getChildFile ("speaker.wav");
    const auto flac = folder.getChildFile ("speaker.flac");
    const auto mp3 = folder.getChildFile ("speaker.mp3");
    {
        const auto samples = makeRecording (44100.0, minutes * 60.0);
        if (! test::writeAudioFile (wav, { samples }, 44100.0, 16)
            || ! test::writeAudioFile (flac, { samples }, 44100.0, 16))
        {
            std::printf ("decode: couldn't write the test recordings\n");
            return 1;
        }
    }

    if (! test::encodeMp3 (wav, mp3, { "-b", "128" }))
    {
        std::printf ("decode: lame is needed to make the MP3\n");
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (const auto& file : { mp3, flac })
    {
        std::vector<double> ours, theirs;
        int64_t samples = 0;

        for (int run = 0; run < 3; ++run)
        {
            // Deleting the cache makes every run decode and write the cache file anew instead of
            // finding the previous run's.
            cacheFolder().deleteRecursively();
            const auto begin = bench::Clock::now();
            {
                TrackAudio audio;
                const auto error = loadTrackAudio (formats, file, 48000.0, audio, {});

                if (error.isNotEmpty())
                {
                    std::printf ("decode: %s\n", error.toRawUTF8());
                    return 1;
                }

                samples = audio.size();
            }
            ours.push_back (bench::secondsSince (begin));
            // ffmpeg is timed right after ours within each run.
            theirs.push_back (ffmpegSeconds (file, folder.getChildFile ("ffmpeg.raw")));
        }

        const double a = bench::median (ours), b = bench::median (theirs);
        // substring (1) drops the extension's dot, so ".mp3" prints as "MP3".
        std::printf ("decode %s, %g min mono 44.1 kHz -> 48 kHz cache file: %.2f s (%.0fx real time), "
                     "ffmpeg %.2f s: %.2f x ffmpeg's time (%lld samples)\n",
                     file.getFileExtension().substring (1).toUpperCase().toRawUTF8(), minutes, a, minutes * 60.0 / a, b,
                     b > 0 ? a / b : 0.0, (long long) samples);
    }

    return 0;
}
