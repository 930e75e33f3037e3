// Times reading a recording into a track and the recording tick: the read thread's decoding and
// analysis against real time; the longest the message thread is held while a read into a session of
// four ten-minute tracks runs and installs itself, against one 60 Hz frame; and one timer tick of a
// recording of eight tracks (live waveforms, length, playhead), against one 60 Hz frame.
#include "main/MainComponent.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestSignals.h"
#include "ui/Look.h"
#include "BenchSupport.h"

#include <cstdio>

namespace
{
constexpr double frameSeconds = 1.0 / 60.0;
constexpr double rate = 48000.0;
constexpr double recordingSeconds = 600.0;

/** A ten-minute speaker: a voice in 3 s stretches with 1.5 s pauses. */
std::vector<float> speaker (uint32_t seed)
{
    auto voice = vl::test::makeSpeechLike (rate, (int64_t) (recordingSeconds * rate), seed);
    for (size_t i = 0; i < voice.size(); ++i)
        if (std::fmod ((double) i / rate, 4.5) > 3.0)
            voice[i] *= 0.003f;
    return voice;
}

/** Records the longest gap between the ticks of a 1 ms timer: how long the message thread was held. */
struct StallWatch : juce::Timer
{
    StallWatch() { startTimer (1); }
    void timerCallback() override
    {
        const auto now = vl::bench::Clock::now();
        longest = std::max (longest, std::chrono::duration<double> (now - last).count());
        last = now;
    }
    vl::bench::Clock::time_point last = vl::bench::Clock::now();
    double longest = 0.0;
};

void pumpUntil (const std::function<bool()>& done)
{
    while (! done())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}
} // namespace

int main()
{
    vl::test::TempHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    vl::ui::Look look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    const auto folder = home.folder().getChildFile ("bench");
    folder.createDirectory();
    juce::Array<juce::File> files;
    for (int t = 0; t < 5; ++t)
    {
        files.add (folder.getChildFile ("speaker" + juce::String (t) + ".wav"));
        vl::test::writeAudioFile (files.getLast(), { speaker ((uint32_t) t + 1) }, rate, 24);
    }

    {
        auto editor = std::make_unique<MainComponent> (false);
        for (int t = 0; t < 4; ++t)
            editor->newAudioTrack();

        // The first reads decode into the cache; each is timed whole, on this thread.
        double readSeconds = 0.0;
        for (int t = 0; t < 4; ++t)
            readSeconds += vl::bench::medianSeconds (1, [&] { editor->replaceTrackAudio (t, files[t], false, true); });
        std::printf ("decoding, analysing and installing a 10-minute recording in a track: %.1f x real time\n",
                     4.0 * recordingSeconds / readSeconds);

        // The same watch over an idle second says what the machine itself adds.
        StallWatch watch;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        std::printf ("longest hold of an idle message thread over a second (the machine's own): %.3f ms\n",
                     watch.longest * 1000.0);
        watch.longest = 0.0;
        editor->replaceTrackAudio (2, files[4], false, false);
        pumpUntil ([&] { return editor->session.tracks[2].audio->name == "speaker4"; });
        std::printf ("longest hold of the message thread while a read into a session of four 10-minute tracks "
                     "runs and installs: %.3f ms (%.3f of a 60 Hz frame)\n",
                     watch.longest * 1000.0, watch.longest / frameSeconds);
    }

    {
        auto editor = std::make_unique<MainComponent> (false);
        editor->recordingsFolderPath = folder.getChildFile ("Takes").getFullPathName();
        constexpr int tracks = 8;
        for (int t = 0; t < tracks; ++t)
        {
            editor->newAudioTrack();
            editor->session.tracks[(size_t) t].input = t;
            editor->session.tracks[(size_t) t].armed = true;
        }
        editor->startRecording (true);
        editor->recorder.mapInputsDirectly (tracks);

        // 16 ms of eight inputs a tick, as the device delivers them between two timer ticks.
        const auto block = (int) (rate * 0.016);
        const auto voice = vl::test::makeSpeechLike (rate, block, 1);
        std::vector<const float*> inputs (tracks, voice.data());
        constexpr int ticks = 600;
        std::vector<double> seconds;
        for (int tick = 0; tick < ticks; ++tick)
        {
            editor->recorder.pushInputs (inputs.data(), tracks, block);
            seconds.push_back (vl::bench::medianSeconds (1, [&] { editor->updateWhileRecording(); }));
        }
        std::sort (seconds.begin(), seconds.end());
        const auto median = seconds[seconds.size() / 2], worst = seconds.back();
        std::printf ("one recording tick of eight tracks: median %.4f ms (%.4f of a 60 Hz frame), worst %.4f ms\n",
                     median * 1000.0, median / frameSeconds, worst * 1000.0);
        editor->stopRecording (true);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
