/*
 * Tests PlaybackCallback by giving it a SessionSource with a tone plan and a play range, then
 * pulling blocks through it. Blocks are pulled either by calling the callback directly or by
 * running it on a FakeDevice thread through playOnDevice, which records what reached the outputs.
 * Results are checked against a second source rendered with the same settings, by pitch from zero
 * crossings, by RMS level, and by counting allocations on a separate audio thread.
 */
#include "audio/PlaybackCallback.h"
#include "tests/audio/FakeDevice.h"
#include "tests/audio/CountedAudioThread.h"
#include "tests/audio/TonePlan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using vl::PlaybackCallback;
using vl::RenderPlan;
using vl::SessionSource;

std::shared_ptr<const RenderPlan> tonePlan (double hz, double rate, double seconds = 4.0)
{
    return vl::test::tonePlan (hz, rate, seconds, 0.5f);
}

/** Plays `blocks` device blocks on the fake device's own thread and returns the left output. */
std::vector<float> playOnDevice (PlaybackCallback& player, double deviceRate, int blockSize, int blocks,
                                 int outputs = 2, std::vector<float>* right = nullptr)
{
    vl::test::FakeDevice device (0, {}, outputs, deviceRate, blockSize);
    std::vector<float> left;
    // Forwards each device call to the player, then appends what it wrote to channel 0 and, when
    // asked and present, channel 1; it runs on the device thread, so the vectors are only read
    // after join.
    struct Recorder : juce::AudioIODeviceCallback
    {
        PlaybackCallback& player;
        std::vector<float>& left;
        std::vector<float>* right;
        Recorder (PlaybackCallback& p, std::vector<float>& l, std::vector<float>* r) : player (p), left (l), right (r) {}
        void audioDeviceAboutToStart (juce::AudioIODevice* d) override { player.audioDeviceAboutToStart (d); }
        void audioDeviceStopped() override {}
        void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
                                               const juce::AudioIODeviceCallbackContext& context) override
        {
            player.audioDeviceIOCallbackWithContext (in, numIn, out, numOut, n, context);
            left.insert (left.end(), out[0], out[0] + n);
            if (right != nullptr && numOut > 1)
                right->insert (right->end(), out[1], out[1] + n);
        }
    } recorder { player, left, right };

    // blocks * blockSize is the exact final length, for example 20 × 256 = 5120, so no
    // reallocation happens while the device thread appends.
    left.reserve ((size_t) (blocks * blockSize));
    device.run (recorder, blocks);
    // Waits for the device thread so that left, and right if given, are complete and no longer
    // written when returned.
    device.join();
    return left;
}

/** The frequency of a steady tone from its upward zero crossings, skipping the first 4096 samples. */
double toneFrequency (const std::vector<float>& samples, double rate)
{
    int first = -1, last = -1, count = 0;
    // Starting at 4097 makes the first compared pair 4096 and 4097, so crossings in the first 4096
    // samples are never counted.
    for (size_t i = 4097; i < samples.size(); ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (first < 0)
                first = (int) i;
            last = (int) i;
            ++count;
        }
    }
    // Crossings from first to last span count − 1 periods; for example, 11 crossings from 5000 to
    // 5480 at 48000 Hz give 10 × 48000 / 480 = 1000 Hz. With fewer than two crossings the result
    // is 0.
    return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
}

float rms (const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += (double) samples[i] * samples[i];
    // A steady sine of amplitude 0.5, as tonePlan makes, gives 0.5/√2 ≈ 0.354. The max with 1
    // keeps an empty tail from dividing by zero.
    return (float) std::sqrt (sum / (double) std::max<size_t> (1, samples.size() - from));
}

TEST (PlaybackCallback, AtTheSameRateTheDeviceGetsExactlyWhatTheSourceRenders)
{
    SessionSource source, reference;
    PlaybackCallback player (source);
    for (auto* s : { &source, &reference })
    {
        s->prepareToPlay (512, 48000.0);
        s->setPlan (tonePlan (440.0, 48000.0));
        // Both sources start at sample 1000, so after 20 blocks of 256 the played source's
        // position must be 1000 + 5120.
        s->playRange (1000, -1);
    }

    std::vector<float> right;
    const auto left = playOnDevice (player, 48000.0, 256, 20, 2, &right);
    juce::AudioBuffer<float> expected (2, 256 * 20);
    reference.getNextAudioBlock (juce::AudioSourceChannelInfo (expected));

    ASSERT_EQ (left.size(), 256u * 20u);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // Exact equality holds because at equal rates no conversion touches the samples.
        ASSERT_EQ (left[i], expected.getSample (0, (int) i)) << i;
        ASSERT_EQ (right[i], expected.getSample (1, (int) i)) << i;
    }
    EXPECT_EQ (source.position.load(), 1000 + 256 * 20);
}

TEST (PlaybackCallback, ConvertsTheSessionRateToTheDeviceRate)
{
    struct Case
    {
        double sessionRate, deviceRate;
    };
    for (const auto c : { Case { 48000.0, 44100.0 }, Case { 44100.0, 48000.0 }, Case { 96000.0, 48000.0 } })
    {
        SCOPED_TRACE (juce::String (c.sessionRate) + " on " + juce::String (c.deviceRate));
        SessionSource source;
        PlaybackCallback player (source);
        // The ratio is session samples per device sample; for 48000 on 44100 it is about 1.088, so
        // 60 × 480 = 28800 device samples consume about 31347 session samples.
        player.setRatio (c.sessionRate / c.deviceRate);
        source.setPlan (tonePlan (1000.0, c.sessionRate));
        source.playRange (0, -1);

        const int blocks = 60, blockSize = 480;
        const auto out = playOnDevice (player, c.deviceRate, blockSize, blocks);

        // The pitch stays, and the source is read at its own rate.
        EXPECT_NEAR (toneFrequency (out, c.deviceRate), 1000.0, 2.0);
        EXPECT_NEAR (rms (out, 4096), 0.5f / std::sqrt (2.0f), 0.01f);
        const double consumed = (double) source.position.load();
        EXPECT_NEAR (consumed, blocks * blockSize * c.sessionRate / c.deviceRate, 4.0);
    }
}

TEST (PlaybackCallback, DownsamplingCutsWhatTheDeviceRateCannotCarry)
{
    // 30 kHz in a 96 kHz session would fold down to 18 kHz on a 48 kHz device.
    SessionSource source;
    PlaybackCallback player (source);
    player.setRatio (2.0);
    source.setPlan (tonePlan (30000.0, 96000.0));
    source.playRange (0, -1);

    const auto out = playOnDevice (player, 48000.0, 480, 40);
    // A tenth of the full RMS is 20 dB down.
    EXPECT_LT (rms (out, 4096), 0.5f / std::sqrt (2.0f) * 0.1f) << "at least 20 dB down";
}

TEST (PlaybackCallback, MonoDevicesGetTheAverageAndLongBlocksPlayInPieces)
{
    SessionSource source, reference;
    PlaybackCallback player (source);
    // Prepared for 128 samples, the player must still fill one 3000-sample mono block, matching
    // the stereo reference averaged sample by sample.
    player.prepare (128);
    for (auto* s : { &source, &reference })
    {
        s->prepareToPlay (8192, 48000.0);
        s->setPlan (tonePlan (440.0, 48000.0));
        s->playRange (0, -1);
    }

    juce::AudioBuffer<float> mono (1, 3000), expected (2, 3000);
    player.audioDeviceIOCallbackWithContext (nullptr, 0, mono.getArrayOfWritePointers(), 1, 3000, {});
    reference.getNextAudioBlock (juce::AudioSourceChannelInfo (expected));
    for (int i = 0; i < 3000; ++i)
        ASSERT_FLOAT_EQ (mono.getSample (0, i), 0.5f * (expected.getSample (0, i) + expected.getSample (1, i))) << i;
}

// Used to go wrong: playback went through the framework's resampling source and player, which
// lock on every block and grow their buffer on the audio thread when the ratio rises.
TEST (PlaybackCallback, RegressionTheAudioThreadAllocatesNothingWhileTheRatioAndPlanChange)
{
    SessionSource source;
    PlaybackCallback player (source);
    player.prepare (512);
    source.setPlan (tonePlan (440.0, 48000.0));
    source.playRange (0, -1);

    juce::AudioBuffer<float> out (2, 512);
    vl::test::CountedAudioThread audio (
        [&] { player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 512, {}); });

    const double ratios[] = { 1.0, 48000.0 / 44100.0, 2.0, 4.0, 0.5, 1.0, 8.0 };
    // Runs at least 70 iterations, and keeps going until the audio thread has played 200 blocks,
    // so ratio and plan changes land during playback.
    for (int i = 0; i < 70 || audio.blocks() < 200; ++i)
    {
        player.setRatio (ratios[i % 7]);
        if (i % 10 == 0)
            source.setPlan (tonePlan (440.0 + i, 48000.0, 1.0));
        source.playRange (i * 10, -1);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    audio.stopAfter (200);
    // Plans replaced during playback are released here on the test thread, after the audio thread
    // has stopped.
    source.releaseRetiredPlans();

    EXPECT_EQ (audio.allocations(), 0);
    EXPECT_EQ (audio.frees(), 0);
}

} // namespace
