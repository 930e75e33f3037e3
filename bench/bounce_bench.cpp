// Converts a two-hour stereo 48 kHz float bounce to 44.1 kHz 16-bit WAV with TPDF dither, as the mix
// export does, and sox the same file the same way (its high-quality rate effect and its dither), in
// the same run. Prints the median of three runs each and our time as a multiple of sox's.
// An argument gives another length in minutes.
#include "audio/BounceConversion.h"
#include "BenchSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;

/** Speech-like test material, written in blocks: two voices of drifting tones and noise bursts. */
bool writeBounce (const juce::File& file, double minutes)
{
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    const auto total = (int64_t) (minutes * 60.0 * rate);
    const int block = 65536;
    std::vector<float> left (block), right (block);
    juce::Random random (7);

    for (int64_t p = 0; p < total; p += block)
    {
        const auto n = (int) std::min<int64_t> (block, total - p);

        for (int i = 0; i < n; ++i)
        {
            const auto t = (double) (p + i) / rate;
            const auto envelope = 0.5 + 0.5 * std::sin (t * 1.7);
            left[(size_t) i] = (float) (0.3 * envelope * std::sin (t * (700.0 + 90.0 * std::sin (t * 0.3))))
                             + 0.02f * (random.nextFloat() - 0.5f);
            right[(size_t) i] = (float) (0.25 * (1.0 - envelope) * std::sin (t * 1100.0))
                              + 0.02f * (random.nextFloat() - 0.5f);
        }

        const float* channels[] { left.data(), right.data() };

        if (! writer->writeFromFloatArrays (channels, 2, n))
            return false;
    }

    return true;
}


} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof (argv[1]) : 120.0;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("velmora-bounce-bench", "", false);
    folder.createDirectory();
    const auto bounce = folder.getChildFile ("bounce.wav");
    const auto ours = folder.getChildFile ("ours.wav");
    const auto theirs = folder.getChildFile ("sox.wav");

    if (! writeBounce (bounce, minutes))
    {
        std::printf ("bounce: couldn't write the test bounce in %s\n", folder.getFullPathName().toRawUTF8());
        folder.deleteRecursively();
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const ExportFormat format { 0, 44100, 16, true };
    std::vector<double> ourTimes, soxTimes;
    bool ok = true;

    for (int run = 0; run < 3 && ok; ++run)
    {
        auto start = bench::Clock::now();
        const auto result = convertBounceFile (formats, bounce, ours, format, 0, {}, {});
        ourTimes.push_back (bench::secondsSince (start));
        ok = result.ok;

        if (! ok)
            std::printf ("bounce: %s\n", result.error.toRawUTF8());

        start = bench::Clock::now();
        juce::ChildProcess sox;
        ok = ok
             && sox.start (juce::StringArray { "sox", "-D", bounce.getFullPathName(), "-b", "16",
                                               theirs.getFullPathName(), "rate", "-h", "44100", "dither" })
             && sox.waitForProcessToFinish (-1) && sox.getExitCode() == 0;
        soxTimes.push_back (bench::secondsSince (start));
    }

    if (ok)
    {
        const double a = bench::median (ourTimes), b = bench::median (soxTimes);
        std::printf ("bounce conversion, %g min stereo 48 kHz float -> 44.1 kHz 16-bit with dither: %.2f s "
                     "(%.0fx real time), sox %.2f s: %.2f x sox's time\n",
                     minutes, a, minutes * 60.0 / a, b, a / b);
    }
    else
    {
        std::printf ("bounce: the conversion or sox failed\n");
    }

    folder.deleteRecursively();
    return ok ? 0 : 1;
}
