// Exports one speaker's track from a 60-minute stereo 24-bit 48 kHz recording: about 1,500 lines
// with fades, gains and room tone under the gaps, a few of them pitched, as the per-track export
// does. The recording is a WAV file, then the same audio as FLAC and as Ogg Vorbis (made by sox),
// which the export decodes again as the loader does. The reference is sox copying the same
// recording to a new WAV file in the same run, the cost of reading (decoding) and writing alone.
// Prints, per format, the medians of three runs and our time as a multiple of sox's; and the time
// when one line in 25 is taken from an earlier place (pasted out of order) as a multiple of the
// time in order. An argument gives another length in minutes.
#include "audio/TrackExport.h"
#include "BenchSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;

bool writeRecording (const juce::File& file, int64_t total)
{
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    const int block = 65536;
    std::vector<float> left (block), right (block);
    juce::Random random (3);

    for (int64_t p = 0; p < total; p += block)
    {
        const auto n = (int) std::min<int64_t> (block, total - p);

        for (int i = 0; i < n; ++i)
        {
            const auto t = (double) (p + i) / rate;
            left[(size_t) i] = (float) (0.3 * std::sin (t * 900.0)) + 0.01f * (random.nextFloat() - 0.5f);
            right[(size_t) i] = 0.8f * left[(size_t) i];
        }

        const float* channels[] { left.data(), right.data() };

        if (! writer->writeFromFloatArrays (channels, 2, n))
            return false;
    }

    return true;
}

/** Lines of 0.8 to 2.6 s taken in order from the recording, laid out with gaps of -0.1 to 0.6 s. */
std::vector<RenderItem> makeItems (int64_t recordingLength, int64_t& timelineLength)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> lineSeconds (0.8, 2.6), gapSeconds (-0.1, 0.6), unit (0.0, 1.0);
    std::vector<RenderItem> items;
    int64_t source = 0, destination = (int64_t) rate;

    while (true)
    {
        RenderItem item;
        item.length = (int64_t) (lineSeconds (random) * rate);

        if (source + item.length > recordingLength)
            break;

        item.source = item.audioStart = source;
        item.audioEnd = source + item.length;
        item.destination = destination;
        item.fadeIn = item.fadeOut = (int64_t) (0.01 * rate);
        item.fadeInCurve = (float) unit (random) - 0.5f;
        item.gain = (float) (0.5 + unit (random));
        item.pitch = unit (random) < 0.02 ? 200 : 0;
        items.push_back (item);

        source += item.length + (int64_t) (0.3 * rate);
        destination += item.length + (int64_t) (gapSeconds (random) * rate);
    }

    timelineLength = destination + (int64_t) rate;
    return items;
}

/** The same lines with one in 25 taken from an earlier place in the recording instead, as lines
    pasted out of order: the export then reads the recording far behind where it had got to. */
std::vector<RenderItem> withLinesFromElsewhere (std::vector<RenderItem> items)
{
    std::mt19937 random (13);

    for (size_t k = 25; k < items.size(); k += 25)
    {
        auto& item = items[k];
        const auto from = (int64_t) (std::uniform_real_distribution<double> (0.0, 1.0) (random) * (double) item.source);
        item.audioStart = item.source = from;
        item.audioEnd = from + item.length;
    }

    return items;
}

/** Runs sox with these arguments, its output discarded; true when it succeeded. */
bool runSox (const juce::StringArray& arguments)
{
    juce::StringArray command ("sox");
    command.addArray (arguments);
    juce::ChildProcess sox;
    return sox.start (command, 0) && sox.waitForProcessToFinish (-1) && sox.getExitCode() == 0;
}
} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof (argv[1]) : 60.0;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("velmora-track-export-bench", "", false);
    folder.createDirectory();
    const auto recording = folder.getChildFile ("speaker.wav");
    const auto ours = folder.getChildFile ("ours.wav");
    const auto theirs = folder.getChildFile ("sox.wav");
    const auto total = (int64_t) (minutes * 60.0 * rate);

    if (! writeRecording (recording, total))
    {
        std::printf ("track export: couldn't write the test recording in %s\n", folder.getFullPathName().toRawUTF8());
        folder.deleteRecursively();
        return 1;
    }

    int64_t length = 0;
    const auto items = makeItems (total, length);
    RoomTone tone;
    tone.loop.resize ((size_t) (4.0 * rate));
    juce::Random random (9);
    for (auto& s : tone.loop)
        s = 0.003f * (random.nextFloat() - 0.5f);

    const auto moved = withLinesFromElsewhere (items);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    bool ok = true;

    for (const juce::String format : { "wav", "flac", "ogg" })
    {
        const auto source = folder.getChildFile ("speaker." + format);

        if (source != recording && ! runSox ({ "-D", recording.getFullPathName(), source.getFullPathName() }))
        {
            std::printf ("track export: sox couldn't make the %s recording\n", format.toRawUTF8());
            ok = false;
            continue;
        }

        std::vector<double> ourTimes, movedTimes, soxTimes;
        bool done = true;

        const auto exportOnce = [&] (const std::vector<RenderItem>& lines, std::vector<double>& times)
        {
            const auto start = bench::Clock::now();
            const auto result = exportTrackFile (formats, source, ours, lines, length, rate, &tone, {}, false, {});
            times.push_back (bench::secondsSince (start));

            if (! result.ok)
                std::printf ("track export: %s\n", result.error.toRawUTF8());

            return result.ok;
        };

        for (int run = 0; run < 3 && done; ++run)
        {
            done = exportOnce (items, ourTimes) && exportOnce (moved, movedTimes);
            const auto start = bench::Clock::now();
            done = done && runSox ({ "-D", source.getFullPathName(), theirs.getFullPathName() });
            soxTimes.push_back (bench::secondsSince (start));
        }

        if (done)
        {
            const double a = bench::median (ourTimes), b = bench::median (soxTimes), m = bench::median (movedTimes);
            std::printf ("track export, %g min stereo 24-bit 48 kHz %s, %zu lines: %.2f s (%.0fx real time), "
                         "sox copying the recording %.2f s: %.2f x sox's time; with one line in 25 from elsewhere "
                         "%.2f s, %.2f x the lines in order\n",
                         minutes, format.toUpperCase().toRawUTF8(), items.size(), a, minutes * 60.0 / a, b, a / b, m,
                         m / a);
        }
        else
        {
            std::printf ("track export: the export or sox failed (%s)\n", format.toRawUTF8());
        }

        ok = ok && done;
        ours.deleteFile();
    }

    folder.deleteRecursively();
    return ok ? 0 : 1;
}
