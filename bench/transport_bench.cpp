// Times the transport's hot paths: the editor's 16 ms timer tick and the display-rate playhead
// against one 60 Hz frame, and the playback callback (eight speakers, a 48 kHz session on a
// 44.1 kHz device) against real time and against the framework's resampling source over the same
// playback source.
#include "BenchSupport.h"
#include "audio/PlaybackCallback.h"
#include "main/MainComponent.h"
#include "tests/support/TempHome.h"
#include "ui/Look.h"

#include <cstdio>

namespace
{
constexpr double frameSeconds = 1.0 / 60.0;

// Prints milliseconds per call and the share of one 60 Hz frame. For example, 0.1 ms is 0.00600 of
// a frame.
void report (const char* what, double seconds)
{
    std::printf ("%s: %.4f ms (%.5f of a 60 Hz frame)\n", what, seconds * 1000.0, seconds / frameSeconds);
}

/** Eight speakers of two minutes, 20 lines each. */
vl::Session conversation()
{
    // Seed 7 gives the same session in each scope where conversation() is called.
    std::mt19937 random (7);
    auto session = vl::bench::makeNoiseSession (8, 120.0, 48000.0, random);
    // 160 lines over the 8 speakers, 20 each, as the comment above says.
    vl::bench::addConversation (session, 160, random);
    return session;
}
} // namespace

int main()
{
    vl::test::TempHome home;
    juce::ScopedJuceInitialiser_GUI gui;
    vl::ui::Look look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        MainComponent editor (false);
        editor.installSession (conversation(), {});
        // With the Meter tool open, the timer tick also does the meter's work.
        editor.toolsDock.openTool (editor.meterTab);
        // Playback starts at 10 s (480000 samples).
        editor.sessionSource.playRange (48000 * 10, -1);

        constexpr int ticks = 200;
        // The position is kept here and stored into the atomic each step, standing in for the
        // audio thread moving on.
        int64_t position = editor.sessionSource.position.load();
        report ("timer tick, 8 tracks playing, Meter tool open", vl::bench::medianSeconds (7, [&] {
                    for (int i = 0; i < ticks; ++i)
                    {
                        // Peak values cycle through 0.300..0.349 over 50 ticks, so the meters see
                        // new levels on each tick.
                        for (auto& slot : editor.sessionSource.trackPeakSlots)
                            slot.store (0.3f + 0.001f * (float) (i % 50));
                        // 768 samples is 16 ms at 48 kHz, one timer interval.
                        position += 768;
                        editor.sessionSource.position.store (position);
                        editor.timerCallback();
                    }
                }) / ticks);

        report ("smooth playhead, one frame", vl::bench::medianSeconds (7, [&] {
                    for (int i = 0; i < ticks; ++i)
                    {
                        // 800 samples is one 60 Hz frame at 48 kHz.
                        position += 800;
                        editor.sessionSource.position.store (position);
                        editor.smoothPlayhead();
                    }
                }) / ticks);
        editor.sessionSource.playing.store (false);
    }

    {
        auto session = conversation();
        const auto layout = vl::computeTimedLayout (session.edit.clips, session.edit.syncs, session.edit.rules, 48000.0);
        const auto plan = vl::buildRenderPlan (session, layout, true);

        // 2584 blocks of 512 is 1,323,008 samples, which is 30.0 s at 44.1 kHz.
        constexpr int block = 512, blocks = 2584;  // 30 s at 44.1 kHz
        const double audioSeconds = blocks * block / 44100.0;
        juce::AudioBuffer<float> out (2, block);

        vl::SessionSource source;
        vl::PlaybackCallback player (source);
        player.prepare (block);
        // About 1.088 session samples are read per device sample.
        player.setRatio (48000.0 / 44100.0);
        source.setPlan (plan);
        const double ours = vl::bench::medianSeconds (3, [&] {
            // Each of the three runs restarts at 5 s, so every run plays the same 30 s.
            source.playRange (48000 * 5, -1);
            for (int b = 0; b < blocks; ++b)
                player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, block, {});
        });

        // A second SessionSource, so the reference starts from its own position rather than the
        // player's.
        vl::SessionSource reference;
        // false: the resampler does not delete `reference`. 2 is the channel count.
        juce::ResamplingAudioSource resampler (&reference, false, 2);
        resampler.setResamplingRatio (48000.0 / 44100.0);
        // Prepared at the device rate, as the callback path is.
        resampler.prepareToPlay (block, 44100.0);
        reference.setPlan (plan);
        const double framework = vl::bench::medianSeconds (3, [&] {
            reference.playRange (48000 * 5, -1);
            for (int b = 0; b < blocks; ++b)
                resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        });

        // The last figure is ours divided by the framework's time, so a value under 1 means the
        // callback was faster.
        std::printf ("playback callback, 8 tracks, 48 kHz on 44.1 kHz: %.3f s for %.0f s of audio (%.0fx real time; "
                     "the framework's resampling source %.3f s, ratio %.2f)\n",
                     ours, audioSeconds, audioSeconds / ours, framework, ours / framework);
    }

    // Clears the default before `look` is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
