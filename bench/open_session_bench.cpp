// Opens a two-speaker, 60-minute conversation from MP3 files the way the editor does: both files
// decoded through the cache of decoded audio at the session rate (the first at 48 kHz, the second at
// 44.1 kHz and so resampled), then the whole analysis. Timed with a cold cache (emptied before each
// run) and a warm one, against ffmpeg decoding and resampling the same files to raw floats
// (ffmpeg -i x -f f32le -ar 48000 -ac 1) in the same run. The open runs on two threads pinned to
// two cores (the files decoded at once, then tracks and pairs analysed at once); ffmpeg on one core.
#include "analysis/AnalysisDriver.h"
#include "BenchSupport.h"
#include "ConversationFiles.h"
#include "analysis/ParallelLoading.h"
#include "analysis/TrackLoader.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Scene.h"
#include "tests/support/TempHome.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <sched.h>

using namespace vl;

namespace
{


bool run (const juce::StringArray& command, int timeoutMs)
{
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (timeoutMs) && process.getExitCode() == 0;
}

constexpr int openThreads = 2;

/** Pins the calling thread (and the threads and processes it starts from now on) to `count` cores,
    counting from the core it runs on; false when the system refuses. */
bool pinToCores (int count)
{
    cpu_set_t cores;
    CPU_ZERO (&cores);
    const int first = std::max (0, sched_getcpu());
    const int available = std::max (1, (int) std::thread::hardware_concurrency());
    for (int c = 0; c < count; ++c)
        CPU_SET ((first + c) % available, &cores);
    return sched_setaffinity (0, sizeof (cores), &cores) == 0;
}

/** Both files decoded and resampled by ffmpeg, one after the other, on one core. */
double ffmpegSeconds (const juce::Array<juce::File>& inputs, const juce::File& output)
{
    pinToCores (1);
    const auto begin = bench::Clock::now();
    for (const auto& input : inputs)
    {
        output.deleteFile();
        if (! run ({"ffmpeg", "-v", "error", "-y", "-i", input.getFullPathName(), "-f", "f32le", "-ar", "48000", "-ac",
                   "1", output.getFullPathName()},
                  600000))
            return -1.0;
    }
    const double seconds = bench::secondsSince (begin);
    pinToCores (openThreads);
    return seconds;
}

struct Opened
{
    double decodeSeconds = 0.0, analysisSeconds = 0.0;
    size_t lines = 0;
    juce::String error;
};

/** What the editor's open does: every file through the cache at the session rate, then the analysis. */
Opened openTracks (const juce::Array<juce::File>& files)
{
    Opened opened;
    const auto begin = bench::Clock::now();
    std::vector<std::shared_ptr<TrackAudio>> audio;
    opened.error = loadTrackAudios (files, 48000.0, audio, {}, openThreads);
    if (opened.error.isNotEmpty())
        return opened;
    opened.decodeSeconds = bench::secondsSince (begin);

    const auto analysing = bench::Clock::now();
    AnalysisResult result;
    opened.error = runAnalysis (audio, 48000.0, LineOptions{60.0f, 200.0f, 350.0f, 80.0f, 150.0f}, result, {}, false,
                                openThreads);
    opened.analysisSeconds = bench::secondsSince (analysing);
    opened.lines = result.lines.size();
    return opened;
}
} // namespace

int main()
{
    test::TempHome home;
    const auto folder = home.folder().getChildFile ("recordings");
    folder.createDirectory();

    const double minutes = 60.0;
    juce::Array<juce::File> mp3s;
    if (const auto error = bench::writeConversationMp3s (folder, minutes, mp3s); error.isNotEmpty())
    {
        std::printf ("open session: %s\n", error.toRawUTF8());
        return 1;
    }

    // Two cores for the open; ffmpeg gets one of them.
    const bool pinned = pinToCores (openThreads);

    std::vector<double> cold, coldDecode, warm, warmDecode, analysis, ffmpeg;
    size_t lines = 0;
    for (int repetition = 0; repetition < 3; ++repetition)
    {
        cacheFolder().deleteRecursively();
        const auto first = openTracks (mp3s);
        const auto second = openTracks (mp3s);
        for (const auto* opened : {&first, &second})
            if (opened->error.isNotEmpty())
            {
                std::printf ("open session: %s\n", opened->error.toRawUTF8());
                return 1;
            }

        cold.push_back (first.decodeSeconds + first.analysisSeconds);
        coldDecode.push_back (first.decodeSeconds);
        warm.push_back (second.decodeSeconds + second.analysisSeconds);
        warmDecode.push_back (second.decodeSeconds);
        analysis.push_back (first.analysisSeconds);
        analysis.push_back (second.analysisSeconds);
        lines = first.lines;
        ffmpeg.push_back (ffmpegSeconds (mp3s, folder.getChildFile ("ffmpeg.raw")));
    }

    const double reference = bench::median (ffmpeg);
    std::printf ("open session, 2 x %g min MP3 (48 and 44.1 kHz) -> 48 kHz, %zu lines, %d threads%s:\n", minutes,
                 lines, openThreads, pinned ? " on as many cores (ffmpeg on one)" : "");
    std::printf ("  cold cache: %.2f s (decode %.2f s + analysis %.2f s): %.2f x ffmpeg's time (goal 1.3)\n", bench::median (cold),
                 bench::median (coldDecode), bench::median (analysis), reference > 0 ? bench::median (cold) / reference : 0.0);
    std::printf ("  warm cache: %.2f s (decode %.2f s + analysis %.2f s): %.2f x ffmpeg's time (goal 0.6)\n", bench::median (warm),
                 bench::median (warmDecode), bench::median (analysis), reference > 0 ? bench::median (warm) / reference : 0.0);
    std::printf ("  ffmpeg decoding and resampling both files: %.2f s\n", reference);
    return 0;
}
