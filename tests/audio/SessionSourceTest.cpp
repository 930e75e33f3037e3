#include "audio/SessionSource.h"
#include "tests/audio/CountedAudioThread.h"
#include "tests/audio/TonePlan.h"
#include "tests/support/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vl
{
/** Reaches into the source where a test stands in for the audio thread in the middle of a callback. */
struct SessionSourceTestAccess
{
    static SessionSource::Transport begin (SessionSource& s) { return s.beginBlock(); }
    static void end (SessionSource& s, SessionSource::Transport t, int64_t advance, bool reachedStop)
    {
        t.position += advance;
        t.played += advance;
        t.reachedStop = reachedStop;
        s.endBlock (t);
    }
    /** What a callback does with the plan: takes it at its start, lets go at its end. */
    static const RenderPlan* take (SessionSource& s) { return s.acquirePlan(); }
    static void letGo (SessionSource& s) { s.planInUse.store (nullptr); }
};
} // namespace vl

namespace
{
using vl::RenderPlan;
using vl::SessionSource;

/** Every track plays its recording whole from timeline 0; sample k of track t is ramp (t, k), so an
    output sample tells which timeline position it came from. */
float ramp (size_t track, int64_t k) { return (float) (track + 1) * 1.0e-5f * (float) k; }

std::shared_ptr<const RenderPlan> rampPlan (int64_t length, size_t tracks = 1, double rate = 48000.0,
                                            float rightGain = 1.0f)
{
    auto plan = std::make_shared<RenderPlan>();
    plan->length = length;
    plan->sampleRate = rate;
    for (size_t t = 0; t < tracks; ++t)
    {
        auto audio = std::make_shared<vl::TrackAudio>();
        audio->samples.resize ((size_t) length);
        for (int64_t k = 0; k < length; ++k)
            audio->samples[(size_t) k] = ramp (t, k);

        RenderPlan::Track track;
        track.audio = audio;
        track.items = vl::buildOriginalItems (0, length);
        track.itemReach = vl::itemReach (track.items);
        track.gain = 1.0f;
        track.rightGain = rightGain;
        plan->tracks.push_back (std::move (track));
    }
    return plan;
}

/** One track of a 1 kHz sine at `peak`, centred. */
std::shared_ptr<const RenderPlan> sinePlan (double seconds, float peak, double rate = 48000.0)
{
    return vl::test::tonePlan (1000.0, rate, seconds, peak);
}

/** Pulls one block of n samples into a fresh buffer of `channels` channels. */
juce::AudioBuffer<float> pull (SessionSource& source, int n, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 9.0f, n);   // must be overwritten
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    return buffer;
}

constexpr float tolerance = 1.0e-6f;

//==============================================================================
TEST (SessionSource, PlaysToTheEndOrTheStopPositionAndStops)
{
    struct Case
    {
        int64_t from, stopAt, expectedEnd;
    };
    const Case cases[] = { { 2000, -1, 10000 }, { 1000, 3000, 3000 }, { 0, 20000, 10000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stopAt);
        SessionSource source;
        source.prepareToPlay (512, 48000.0);
        source.setPlan (rampPlan (10000));
        EXPECT_EQ (source.getTotalLength(), 10000);
        source.playRange (c.from, c.stopAt);

        int64_t expected = c.from;
        for (int block = 0; block < 100 && source.playing.load(); ++block)
        {
            const auto buffer = pull (source, 512);
            for (int i = 0; i < 512; ++i, ++expected)
            {
                const auto want = expected < c.expectedEnd ? ramp (0, expected) : 0.0f;
                ASSERT_NEAR (buffer.getSample (0, i), want, tolerance) << expected;
                ASSERT_NEAR (buffer.getSample (1, i), want, tolerance) << expected;
            }
        }
        EXPECT_FALSE (source.playing.load());
        EXPECT_EQ (source.stopAt.load(), -1);
        EXPECT_EQ (source.position.load(), c.expectedEnd);

        // Stopped: silence, and the position stays.
        const auto after = pull (source, 512);
        EXPECT_EQ (after.getMagnitude (0, 512), 0.0f);
        EXPECT_EQ (source.getNextReadPosition(), c.expectedEnd);
    }
}

TEST (SessionSource, LoopsARangeWithinOneCallback)
{
    SessionSource source;
    source.prepareToPlay (512, 48000.0);
    source.setPlan (rampPlan (10000));
    source.setLoop (1000, 1600, true);
    source.playRange (900, -1);

    // 900..1411, then 1412..1599 and 1000..1323 in one callback.
    std::vector<int64_t> heard;
    for (int block = 0; block < 2; ++block)
    {
        const auto buffer = pull (source, 512);
        for (int i = 0; i < 512; ++i)
            heard.push_back (std::lround (buffer.getSample (0, i) / 1.0e-5f));
    }
    for (size_t i = 0; i < heard.size(); ++i)
    {
        const auto want = i < 700 ? 900 + (int64_t) i : 1000 + (int64_t) i - 700;
        ASSERT_EQ (heard[i], want) << i;
    }
    EXPECT_EQ (source.position.load(), 1324);
    EXPECT_EQ (source.playedSinceSeek.load(), 324) << "a wrap restarts the count";

    // Past the loop's end the loop is ignored until the playhead moves before it.
    source.position.store (5000);
    pull (source, 512);
    EXPECT_EQ (source.position.load(), 5512);
    EXPECT_EQ (source.playedSinceSeek.load(), 512) << "the seek restarted the count";
    pull (source, 512);
    EXPECT_EQ (source.playedSinceSeek.load(), 1024);

    // A start not before the end jumps once and plays on.
    source.loopStart.store (700);
    source.loopEnd.store (600);
    source.looping.store (true);
    source.position.store (400);
    pull (source, 512);
    EXPECT_EQ (source.position.load(), 700 + 312);
    pull (source, 512);
    EXPECT_EQ (source.position.load(), 700 + 312 + 512);
    source.setNextReadPosition (-5);
    EXPECT_EQ (source.getNextReadPosition(), 0);
}

TEST (SessionSource, WritesMonoStereoAndFourChannelOutputsWithGain)
{
    // Left at full level, right at half: the outputs show which side went where.
    for (const int channels : { 0, 1, 2, 4 })
    {
        SCOPED_TRACE (channels);
        SessionSource source;
        source.prepareToPlay (256, 48000.0);
        source.setPlan (rampPlan (10000, 1, 48000.0, 0.5f));
        source.setGain (0.5f);
        source.playRange (4000, -1);

        const auto buffer = pull (source, 256, channels);
        EXPECT_EQ (source.position.load(), 4256);
        for (int i = 0; i < 256; i += 17)
        {
            const auto l = ramp (0, 4000 + i), r = 0.5f * l;
            if (channels == 1)
            {
                EXPECT_NEAR (buffer.getSample (0, i), (l + r) * 0.5f * 0.5f, tolerance);
            }
            for (int c = 0; c < channels && channels > 1; ++c)
            {
                EXPECT_NEAR (buffer.getSample (c, i), ((c & 1) == 0 ? l : r) * 0.5f, tolerance);
            }
        }

        // Peaks are measured before the gain.
        EXPECT_NEAR (source.takeOutputPeak (2), ramp (0, 4255), tolerance);
        EXPECT_NEAR (source.takeOutputPeak (3), 0.5f * ramp (0, 4255), tolerance);
        EXPECT_EQ (source.takeOutputPeak (0), 0.0f) << "taking resets";
    }
}

TEST (SessionSource, PublishesTrackPeaksForUpToSixteenTracks)
{
    for (const size_t tracks : { size_t (3), size_t (16), size_t (17) })
    {
        SCOPED_TRACE (tracks);
        SessionSource source;
        source.prepareToPlay (512, 48000.0);
        source.setPlan (rampPlan (4096, tracks));
        source.playRange (1000, -1);
        pull (source, 512);
        pull (source, 512);

        for (size_t t = 0; t < 16; ++t)
        {
            const auto expected = tracks <= 16 && t < tracks ? ramp (t, 2023) : 0.0f;
            EXPECT_NEAR (source.trackPeakSlots[t].load(), expected, 1.0e-5f) << t;
            EXPECT_NEAR (source.takeTrackPeak ((int) t), expected, 1.0e-5f) << t;
            EXPECT_EQ (source.takeTrackPeak ((int) t), 0.0f);
        }
    }
}

TEST (SessionSource, SilentWithoutAPlanOrWhenStopped)
{
    SessionSource source;
    source.prepareToPlay (512, 48000.0);
    source.playRange (0, -1);
    EXPECT_EQ (pull (source, 512).getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (source.getTotalLength(), 0);

    source.setPlan (rampPlan (4096));
    source.playing.store (false);
    EXPECT_EQ (pull (source, 512).getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (source.position.load(), 0);

    // An empty plan pointer plays silence too.
    source.setPlan (nullptr);
    source.playing.store (true);
    EXPECT_EQ (pull (source, 512).getMagnitude (0, 512), 0.0f);

    // Never prepared: silence, nothing moves.
    SessionSource unprepared;
    unprepared.setPlan (rampPlan (4096));
    unprepared.playRange (100, -1);
    EXPECT_EQ (pull (unprepared, 512).getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (unprepared.position.load(), 100);
}

TEST (SessionSource, PublishesLoudnessReadingsAndResetsTheMeter)
{
    const float peak = std::pow (10.0f, -18.0f / 20.0f);
    SessionSource source;
    source.prepareToPlay (4800, 48000.0);
    source.setPlan (sinePlan (5.0, peak));

    const auto empty = source.getReadings();
    EXPECT_EQ (empty.momentary, -100.0f);
    EXPECT_EQ (empty.loudnessRange, 0.0f);

    source.playRange (0, 4 * 48000);
    while (source.playing.load())
        pull (source, 4800);

    const auto r = source.getReadings();
    EXPECT_NEAR (r.momentary, -18.0f, 0.1f);
    EXPECT_NEAR (r.shortTerm, -18.0f, 0.1f);
    EXPECT_NEAR (r.integrated, -18.0f, 0.1f);
    EXPECT_NEAR (r.truePeakDb, -18.0f, 0.1f);
    EXPECT_GE (r.loudnessRange, 0.0f);

    // Stopped, the readings stay; a reset clears them at once and the meter at the next callback.
    pull (source, 4800);
    EXPECT_EQ (source.getReadings().integrated, r.integrated);
    source.requestMeterReset();
    EXPECT_EQ (source.getReadings().integrated, -100.0f);
    EXPECT_EQ (source.getReadings().loudnessRange, 0.0f);
    source.playRange (0, 4800);
    pull (source, 4800);
    EXPECT_FALSE (source.resetMeter.load());
    EXPECT_EQ (source.getReadings().integrated, -100.0f) << "100 ms is too short for a reading";
    EXPECT_NEAR (source.getReadings().truePeakDb, -18.0f, 0.1f);

    // A plan at another rate re-prepares (and so resets) the meter.
    source.setPlan (sinePlan (5.0, peak));
    source.playRange (0, -1);
    for (int i = 0; i < 10; ++i)
        pull (source, 4800);
    EXPECT_NEAR (source.getReadings().momentary, -18.0f, 0.1f);
    source.setPlan (rampPlan (4800, 1, 44100.0));
    source.playRange (0, -1);
    pull (source, 512);
    EXPECT_EQ (source.getReadings().momentary, -100.0f);
}

// Used to go wrong: a request longer than the scratch buffers (the resampling ratio changed without
// a new prepare) was answered with silence, and every later one too, for good.
TEST (SessionSource, KeepsPlayingWhenTheResamplingRatioGrowsWithoutANewPrepare)
{
    SessionSource source;
    source.setPlan (rampPlan (200000));
    juce::ResamplingAudioSource resampler (&source, false, 2);
    resampler.setResamplingRatio (1.0);
    resampler.prepareToPlay (4096, 48000.0);
    source.playRange (0, -1);

    pull (source, 20000);
    EXPECT_EQ (source.position.load(), 20000);

    resampler.setResamplingRatio (3.0);   // now asks the source for about 12300 samples a block
    for (int block = 0; block < 3; ++block)
    {
        juce::AudioBuffer<float> out (2, 4096);
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        EXPECT_GT (out.getMagnitude (0, 2048, 2048), 0.1f) << block;
    }
    EXPECT_GT (source.position.load(), 20000 + 3 * 12000);
}

// Used to go wrong: the callback ended with plain stores of the position and the play state, so a
// seek or a play made by the message thread during the callback was lost.
TEST (SessionSource, ASeekOrPlayDuringACallbackWins)
{
    using Access = vl::SessionSourceTestAccess;
    SessionSource source;
    source.prepareToPlay (512, 48000.0);
    source.setPlan (rampPlan (10000));

    // A seek while the callback renders.
    source.playRange (1000, -1);
    auto t = Access::begin (source);
    source.position.store (7000);
    Access::end (source, t, 512, false);
    EXPECT_EQ (source.position.load(), 7000);
    pull (source, 512);
    EXPECT_EQ (source.position.load(), 7512);
    EXPECT_EQ (source.playedSinceSeek.load(), 512);

    // playRange while the callback reaches the stop position.
    source.playRange (2000, 2100);
    t = Access::begin (source);
    source.playRange (5000, 6000);
    Access::end (source, t, 100, true);
    EXPECT_TRUE (source.playing.load());
    EXPECT_EQ (source.stopAt.load(), 6000);
    EXPECT_EQ (source.position.load(), 5000);

    // Without interference the callback's own stop still happens.
    t = Access::begin (source);
    Access::end (source, t, 1000, true);
    EXPECT_FALSE (source.playing.load());
    EXPECT_EQ (source.stopAt.load(), -1);
    EXPECT_EQ (source.position.load(), 6000);
}

// Used to go wrong: when setPlan replaced the plan while a callback held it, the callback's copy was
// the last one, and the whole plan with its recordings was freed on the audio thread.
TEST (SessionSource, AReplacedPlanIsNeverFreedOnTheAudioThread)
{
    using Access = vl::SessionSourceTestAccess;
    SessionSource source;
    source.prepareToPlay (512, 48000.0);
    auto first = rampPlan (48000, 2);
    std::weak_ptr<const RenderPlan> old = first;
    source.setPlan (std::move (first));

    // The audio thread is in a callback, rendering the first plan, when the message thread replaces it.
    int64_t frees = -1;
    std::atomic<int> step { 0 };
    std::thread audio ([&]
    {
        const vl::test::AllocationCounter counter;
        const auto* rendering = Access::take (source);
        step.store (1);
        while (step.load() != 2)
            std::this_thread::yield();
        float left[64], right[64], work[64];
        rendering->render (1000, 64, left, right, work, nullptr);
        Access::letGo (source);
        frees = counter.frees();
    });

    while (step.load() != 1)
        std::this_thread::yield();
    source.setPlan (rampPlan (48000, 2));
    EXPECT_EQ (source.getNumRetiredPlans(), 1u);
    EXPECT_FALSE (old.expired()) << "still rendered by the callback";
    EXPECT_EQ (source.getTotalLength(), 48000);
    step.store (2);
    audio.join();
    EXPECT_EQ (frees, 0);
    EXPECT_FALSE (old.expired()) << "kept by the message thread";

    source.releaseRetiredPlans();
    EXPECT_EQ (source.getNumRetiredPlans(), 0u);
    EXPECT_TRUE (old.expired());
}

TEST (SessionSource, CallbacksAllocateAndFreeNothingWhilePlansChange)
{
    SessionSource source;
    source.prepareToPlay (256, 48000.0);
    source.setPlan (rampPlan (96000, 4));
    source.setLoop (1000, 40000, true);
    source.playRange (0, -1);

    juce::AudioBuffer<float> buffer (2, 256);
    vl::test::CountedAudioThread audio ([&] { source.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer)); });

    // The message thread swaps plans, seeks, plays and takes the meters meanwhile.
    for (int i = 0; i < 300; ++i)
    {
        source.setPlan (rampPlan (96000, 4));
        source.position.store (i * 100);
        source.playRange (i * 50, i % 3 == 0 ? -1 : 90000);
        source.takeOutputPeak (i);
        source.takeTrackPeak (i % 4);
        source.getReadings();
        if (i % 50 == 0)
            source.requestMeterReset();
    }
    audio.stopAfter (100);
    source.releaseRetiredPlans();

    EXPECT_EQ (audio.allocations(), 0);
    EXPECT_EQ (audio.frees(), 0);
    EXPECT_EQ (source.getNumRetiredPlans(), 0u);
}

} // namespace
