// A headless run as a script or CI would make it: a two-speaker, 60-minute conversation opened from
// WAV files, the timed mix exported, and a picture of the editor written (velmora --snapshot shot.png
// a.wav b.wav --keys "exportwith:out|together"), run in this process. The reference, in the same
// run: the same files loaded and analysed by the analysis driver, then a stereo mix of that length
// written by the bounce writer, alone. The ratio says what the editor's own work adds around them.
#include "BenchSupport.h"
#include "analysis/AnalysisDriver.h"
#include "analysis/ParallelLoading.h"
#include "app/SnapshotMode.h"
#include "audio/BounceConversion.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/Scene.h"
#include "tests/support/TempHome.h"
#include "ui/Look.h"

#include <cstdio>

using namespace vl;

namespace
{
/** What the headless run itself must do at least: load, analyse, write the mix. */
double referenceSeconds (const juce::Array<juce::File>& files, const juce::File& bounce, const juce::File& mix)
{
    const auto begin = bench::Clock::now();
    std::vector<std::shared_ptr<TrackAudio>> audio;
    auto error = loadTrackAudios (files, 48000.0, audio, {}, 2);
    AnalysisResult result;
    if (error.isEmpty())
        error = runAnalysis (audio, 48000.0, LineOptions { 60.0f, 200.0f, 350.0f, 80.0f, 150.0f }, result, {}, false, 2);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    ExportFormat format;
    const auto written = convertBounceFile (formats, bounce, mix, format, 0, {}, {});
    if (error.isNotEmpty() || ! written.ok)
    {
        std::printf ("headless run: the reference failed: %s%s\n", error.toRawUTF8(), written.error.toRawUTF8());
        return -1.0;
    }
    return bench::secondsSince (begin);
}
} // namespace

int main()
{
    test::TempHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    ui::Look look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    const auto folder = home.folder();
    const double minutes = 60.0;
    auto spec = test::makeSceneSpec (2, minutes * 60.0, 7);
    spec.leakDb = -25.0f;

    juce::Array<juce::File> files;
    const auto bounce = folder.getChildFile ("bounce.wav");
    {
        const auto scene = test::renderScene (spec);
        if (scene.error.isNotEmpty())
        {
            std::printf ("headless run: %s\n", scene.error.toRawUTF8());
            return 1;
        }
        for (size_t t = 0; t < scene.tracks.size(); ++t)
        {
            files.add (folder.getChildFile ("speaker" + juce::String ((int) t + 1) + ".wav"));
            test::writeAudioFile (files.getLast(), { scene.tracks[t] }, spec.sampleRate, 24);
        }
        // A stereo float file of the mix's length: what the export job hands the bounce writer.
        test::writeAudioFile (bounce, { scene.tracks[0], scene.tracks[1] }, spec.sampleRate, 32);
    }

    std::vector<double> headless, reference;
    int status = 0;
    for (int repetition = 0; repetition < 3; ++repetition)
    {
        reference.push_back (referenceSeconds (files, bounce, folder.getChildFile ("reference-mix.wav")));

        SnapshotOptions options;
        options.files = files;
        options.picture = folder.getChildFile ("shot.png");
        options.script = "exportwith:" + folder.getChildFile ("out").getFullPathName() + "|together";
        const auto begin = bench::Clock::now();
        status = runSnapshot (options);
        headless.push_back (bench::secondsSince (begin));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    const double ratio = bench::median (headless) / bench::median (reference);
    std::printf ("headless run, 2 x %g min WAV: open, export the mix, write the picture: %.2f s (status %d)\n",
                 minutes, bench::median (headless), status);
    std::printf ("  analysis driver and mix writer alone: %.2f s; ratio %.2f (goal at most 1.2)\n",
                 bench::median (reference), ratio);
    return 0;
}
