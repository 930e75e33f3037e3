// Exports the stereo mix of a four-speaker hour, 48 kHz 24-bit WAV, through the main component's
// export job: about 2,000 lines with fades, gains and pans and room tone under the gaps. The
// reference is sox mixing the same four recordings (24-bit mono WAV files) into a stereo 24-bit file
// in the same run. While our export runs, a 16 ms timer on the message thread measures the longest
// gap between its callbacks: the message thread must never stall for more than one 60 Hz frame.
// The same timer with the loop idle gives the machine's own jitter as the reference, and the time
// the export's start takes on the message thread is printed beside it. Prints the medians of three
// runs and our time as a multiple of sox's. An argument gives another length in minutes.
#include "BenchSupport.h"
#include "main/MainComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;

bool writeRecording (const juce::File& file, const TrackAudio& audio)
{
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    constexpr int block = 65536;
    for (int64_t p = 0; p < audio.size(); p += block)
    {
        const float* channels[] { audio.data() + p };
        if (! writer->writeFromFloatArrays (channels, 1, (int) std::min<int64_t> (block, audio.size() - p)))
            return false;
    }
    return true;
}

/** The longest time between two of its callbacks, in ms. */
struct GapTimer : juce::Timer
{
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (last > 0.0)
            longest = std::max (longest, now - last);
        last = now;
    }

    double last = 0.0, longest = 0.0;
};
} // namespace

int main (int argc, char** argv)
{
    const double minutes = argc > 1 ? std::atof (argv[1]) : 60.0;
    juce::ScopedJuceInitialiser_GUI gui;

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("velmora-export-mix-bench", "", false);
    folder.createDirectory();

    // Recordings as long as the timeline, lines drawn from anywhere in them.
    std::mt19937 random (11);
    auto session = bench::makeNoiseSession (4, minutes * 60.0, rate, random);
    const int lines = (int) (minutes * 60.0 / 1.8);
    auto layout = bench::addConversation (session, lines, random);

    juce::StringArray soxArguments { "sox", "-D", "-m" };
    bool ok = true;
    for (size_t t = 0; t < session.tracks.size() && ok; ++t)
    {
        const auto file = folder.getChildFile ("speaker" + juce::String ((int) t + 1) + ".wav");
        ok = writeRecording (file, *session.tracks[t].audio);
        session.tracks[t].audio->path = file.getFullPathName();
        soxArguments.add (file.getFullPathName());
    }
    const auto theirs = folder.getChildFile ("sox-mix.wav");
    soxArguments.addArray ({ "-c", "2", "-b", "24", theirs.getFullPathName() });

    MainComponent editor (false);
    editor.session = std::move (session);
    editor.timedLayout = layout;

    ExportChoice choice;
    choice.mix = true;
    choice.folder = folder.getChildFile ("out").getFullPathName();
    choice.mixName = "mix";

    std::vector<double> ourTimes, soxTimes;
    double longestGap = 0.0, idleGap = 0.0, longestStart = 0.0;

    for (int run = 0; run < 3 && ok; ++run)
    {
        {
            GapTimer idle;
            idle.startTimer (16);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
            idleGap = std::max (idleGap, idle.longest);
        }

        GapTimer gaps;
        gaps.startTimer (16);
        auto start = bench::Clock::now();
        editor.exportWith (choice);
        longestStart = std::max (longestStart, bench::secondsSince (start) * 1000.0);
        while (editor.exporting)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        ourTimes.push_back (bench::secondsSince (start));
        gaps.stopTimer();
        longestGap = std::max (longestGap, gaps.longest);
        ok = editor.statusLine.getText().startsWith ("Exported everyone together");
        if (! ok)
            std::printf ("export mix: %s\n", editor.statusLine.getText().toRawUTF8());

        start = bench::Clock::now();
        juce::ChildProcess sox;
        ok = ok && sox.start (soxArguments) && sox.waitForProcessToFinish (-1) && sox.getExitCode() == 0;
        soxTimes.push_back (bench::secondsSince (start));
    }

    if (ok)
    {
        const double a = bench::median (ourTimes), b = bench::median (soxTimes);
        std::printf ("export mix, %g min of 4 tracks to stereo 24-bit 48 kHz WAV, %d lines: %.2f s (%.0fx real time), "
                     "sox -m of the four recordings %.2f s: %.2f x sox's time (goal 1.5)\n"
                     "export mix, message thread: longest gap between 16 ms timer callbacks %.1f ms while exporting, "
                     "%.1f ms with the loop idle (the machine's own jitter); starting the export took %.1f ms "
                     "(goal: under one 60 Hz frame, 16.7 ms)\n",
                     minutes, lines, a, minutes * 60.0 / a, b, a / b, longestGap, idleGap, longestStart);
    }
    else
    {
        std::printf ("export mix: the export or sox failed\n");
    }

    folder.deleteRecursively();
    return ok ? 0 : 1;
}
