// Opening a two-speaker, 60-minute conversation from MP3 files in the editor: importAudioFiles on
// its worker (decode through the cache of decoded audio, the whole analysis, waveform peaks, the
// session built), the result installed on the message thread, then the first paint of the whole
// window. Timed with a cold cache (emptied before each run) and a warm one, against the analysis
// driver alone on the same files in the same run (every file decoded through the cache, then
// runAnalysis), both on every core. Goal: at most 1.2 times the driver's time.
#include "BenchSupport.h"
#include "ConversationFiles.h"
#include "analysis/AnalysisDriver.h"
#include "analysis/ParallelLoading.h"
#include "analysis/TrackLoader.h"
#include "main/MainComponent.h"
#include "main/OpeningAndSaving.h"
#include "tests/support/TempHome.h"
#include "ui/Look.h"

#include <cstdio>

using namespace vl;

namespace
{
/** The analysis driver alone: what the open costs without the editor. */
double driverSeconds (const juce::Array<juce::File>& files, juce::String& error)
{
    const auto begin = bench::Clock::now();
    std::vector<std::shared_ptr<TrackAudio>> audio;
    error = loadTrackAudios (files, 48000.0, audio, {});
    if (error.isEmpty())
    {
        AnalysisResult result;
        error = runAnalysis (audio, 48000.0, editorLineOptions, result, {}, false);
    }
    return bench::secondsSince (begin);
}

/** The editor opening the files, up to its first paint. */
double editorSeconds (const juce::Array<juce::File>& files, juce::String& error, size_t& lines)
{
    MainComponent editor (true);
    editor.onAlert = [&error] (MainComponent::Alert alert) { error = alert.title + ": " + alert.text; };
    juce::Image window (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    const auto begin = bench::Clock::now();
    editor.importAudioFiles (files);
    while (editor.openWorker != nullptr || editor.progress >= 0.0f)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    {
        juce::Graphics g (window);
        editor.paintEntireComponent (g, true);
    }
    const double seconds = bench::secondsSince (begin);

    lines = editor.session.edit.clips.size();
    if (error.isEmpty() && editor.session.tracks.size() != (size_t) files.size())
        error = "the editor didn't open the files";
    return seconds;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    ui::Look look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    int status = 0;
    {
        test::TempHome home;
        const auto folder = home.folder().getChildFile ("recordings");
        folder.createDirectory();

        const double minutes = 60.0;
        juce::Array<juce::File> mp3s;
        if (const auto error = bench::writeConversationMp3s (folder, minutes, mp3s); error.isNotEmpty())
        {
            std::printf ("open tracks: %s\n", error.toRawUTF8());
            status = 1;
        }

        std::vector<double> coldDriver, coldEditor, warmDriver, warmEditor;
        size_t lines = 0;
        for (int repetition = 0; repetition < 3 && status == 0; ++repetition)
        {
            juce::String error;
            cacheFolder().deleteRecursively();
            coldDriver.push_back (driverSeconds (mp3s, error));
            warmDriver.push_back (driverSeconds (mp3s, error));
            cacheFolder().deleteRecursively();
            coldEditor.push_back (editorSeconds (mp3s, error, lines));
            warmEditor.push_back (editorSeconds (mp3s, error, lines));

            if (error.isNotEmpty())
            {
                std::printf ("open tracks: %s\n", error.toRawUTF8());
                status = 1;
            }
        }

        if (status == 0)
        {
            const auto ratio = [] (const std::vector<double>& a, const std::vector<double>& b)
            { return bench::median (a) / std::max (1e-9, bench::median (b)); };
            std::printf ("open tracks in the editor, 2 x %g min MP3 (48 and 44.1 kHz) -> 48 kHz, %zu lines, every core:\n",
                         minutes, lines);
            std::printf ("  cold cache: %.2f s to the first paint, the driver alone %.2f s: %.2f x (goal 1.2)\n",
                         bench::median (coldEditor), bench::median (coldDriver), ratio (coldEditor, coldDriver));
            std::printf ("  warm cache: %.2f s to the first paint, the driver alone %.2f s: %.2f x (goal 1.2)\n",
                         bench::median (warmEditor), bench::median (warmDriver), ratio (warmEditor, warmDriver));
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return status;
}
