/*
 * Tests how buildRenderPlan turns a session and a layout into per-track gains, items and room
 * tone, and how render, renderItems and renderTrackItems mix those items into left and right
 * buffers. The helpers build sessions from constant or synthetic audio, render a plan in one block
 * or in blocks of cycling sizes, and measure how far two mixes differ. That lets a test require
 * that block edges leave the mix unchanged. A synthetic three-track conversation with a tight
 * layout brings overlaps, crossfades and room tone together, and the same plans are rendered under
 * an allocation counter, which must count no allocation and no free.
 */
#include "session/RenderPlan.h"
#include "tests/support/Clips.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace vl;

namespace
{
// Wraps the samples in a fresh shared TrackAudio, the form in which a Track holds its recording.
std::shared_ptr<TrackAudio> audioOf (std::vector<float> samples)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->samples = std::move (samples);
    return audio;
}

// A constant recording makes each expected output a plain product of gains: 0.5 at pan 0.25 gives
// 0.5 × 0.75 = 0.375 on the left.
std::shared_ptr<TrackAudio> constantAudio (int64_t length, float value)
{
    return audioOf (std::vector<float> ((size_t) length, value));
}

/** A session whose tracks hold the given audio, each at sync offset 0. */
Session sessionOf (std::vector<std::shared_ptr<TrackAudio>> audio)
{
    Session s;
    for (auto& a : audio)
    {
        Track t;
        t.audio = std::move (a);
        s.tracks.push_back (std::move (t));
        // One default sync per track keeps syncs paired with tracks by index, so a test can move
        // track 0 by setting syncs[0].offset.
        s.edit.syncs.push_back ({});
    }
    return s;
}

using test::makeLine;

// One rendered block: the stereo mix, and one peak per track of the plan.
struct Mix
{
    std::vector<float> left, right, peaks;
};

Mix renderPlan (const RenderPlan& plan, int64_t position, int32_t n)
{
    // peaks gets one slot per plan track, and scratch gets as many samples as the block.
    Mix m { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n), std::vector<float> (plan.tracks.size()) };
    std::vector<float> scratch ((size_t) n);
    plan.render (position, n, m.left.data(), m.right.data(), scratch.data(), m.peaks.data());
    return m;
}

/** Renders [position, position + total) in blocks whose sizes cycle through `sizes`. */
Mix renderInBlocks (const RenderPlan& plan, int64_t position, int32_t total, std::vector<int32_t> sizes)
{
    // The peaks stay empty here, because only the stereo mix is compared across block splits.
    Mix whole { {}, {}, {} };
    for (size_t b = 0; total > 0; ++b)
    {
        // Block sizes cycle through the list, and the last block is cut to what remains: 600
        // samples with sizes {511, 513} render as 511 and then 89.
        const int32_t n = std::min (total, sizes[b % sizes.size()]);
        const auto part = renderPlan (plan, position, n);
        whole.left.insert (whole.left.end(), part.left.begin(), part.left.end());
        whole.right.insert (whole.right.end(), part.right.begin(), part.right.end());
        position += n;
        total -= n;
    }
    return whole;
}

float maxDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    // Mixes of different lengths count as infinitely apart, so a short render can't pass by
    // matching only the samples both mixes share.
    float d = a.size() == b.size() ? 0.0f : INFINITY;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

// An item whose audio range is exactly the span it plays, so nothing of the recording is kept
// before or after it.
RenderItem plainItem (int64_t source, int64_t destination, int64_t length)
{
    RenderItem item;
    item.source = source;
    item.destination = destination;
    item.length = length;
    item.audioStart = source;
    item.audioEnd = source + length;
    return item;
}

/** Three tracks with overlapping lines, fades of every shape, crossfades, gains, pans and room tone:
    what a real conversation asks of the renderer. */
Session conversation()
{
    const int64_t length = 200000;
    std::vector<std::shared_ptr<TrackAudio>> audio;
    for (int t = 0; t < 3; ++t)
    {
        std::vector<float> s ((size_t) length);
        // Each track gets its own sine frequency plus a small ramp of period 7, so the tracks
        // differ and no two neighbouring samples are equal.
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = 0.3f * (float) std::sin (0.001 * (double) i * (t + 2)) + 0.01f * (float) (i % 7);
        audio.push_back (audioOf (std::move (s)));
    }

    auto session = sessionOf (std::move (audio));
    session.roomTone = true;
    // At 44100 Hz this rule fade of 0.005 is 220.5 samples, since a rule fade of 0.01 there gives
    // fades of 441 samples.
    session.edit.rules.fade = 0.005f;

    for (int t = 0; t < 3; ++t)
    {
        auto tone = std::make_shared<RoomTone>();
        // The loops are 1000, 1037 and 1074 samples long, so the tracks' room tones fall out of
        // step with one another.
        for (int i = 0; i < 1000 + 37 * t; ++i)
            tone->loop.push_back (0.02f * (float) std::sin (0.3 * i));
        session.tracks[(size_t) t].roomTone = tone;
        // Pans of -0.6, 0 and 0.6 and gains of 0, -3 and -6 dB give every track different channel
        // gains.
        session.tracks[(size_t) t].pan = -0.6f + 0.6f * (float) t;
        session.tracks[(size_t) t].gain = -3.0f * (float) t;
    }

    int32_t id = 1;
    // A line starts every 6000 samples, rotating through tracks 1, 2 and 0. Line lengths run from
    // 5000 to 8000 samples, and the last line starts before 191000.
    for (int64_t at = 1000; at + 9000 < length; at += 6000)
    {
        auto c = makeLine ((int32_t) (id % 3), at, at + 5000 + (id % 4) * 1000);
        c.id = id++;
        // Extra audio before and after each line gives heads and tails that can overlap a
        // neighbour and be crossfaded.
        c.audioStart -= 700;
        c.audioEnd += 900;
        // id has already been incremented here, so these values follow the next number. They only
        // need to vary, giving fade-ins of 300 to 500, curves from -0.5 to 0.5, pivots from 0.2 to
        // 0.65 and gains of 0, -2 or -4 dB.
        c.fadeIn = 300 + 50 * (id % 5);
        c.fadeOut = 600;
        c.fadeInCurve = -0.5f + 0.25f * (float) (id % 5);
        c.fadeOutPivot = 0.2f + 0.15f * (float) (id % 4);
        c.gainDb = -2.0f * (float) (id % 3);
        session.edit.clips.push_back (c);
    }
    return session;
}

TimedLayout tightLayout (const Session& session)
{
    // Lines follow each other so closely that the heads and tails of one track's lines overlap.
    TimedLayout layout;
    int64_t at = 2000;
    for (const auto& c : session.edit.clips)
    {
        layout.starts.push_back (at);
        // Each start follows the previous one by a third of that line's length less 400. A
        // 6000-sample line moves the next start by 5600 / 3 = 1866, so lines of one track, three
        // starts apart, come close enough for their widened audio to overlap.
        at += (c.end - c.start - 400) / 3;
    }
    // The extra 24000 samples leave room for the last line to finish and for room tone after it.
    layout.length = at + 24000;
    return layout;
}
} // namespace

TEST (RenderPlan, sessionWithoutTracksRendersSilence)
{
    // The buffers start at 1, so the expected silence shows that render writes zeros into them
    // rather than leaving them alone. The null peaks pointer is accepted.
    const auto plan = buildRenderPlan (Session {}, TimedLayout {}, true);
    EXPECT_TRUE (plan->tracks.empty());

    std::vector<float> left (64, 1.0f), right (64, 1.0f), scratch (64);
    plan->render (0, 64, left.data(), right.data(), scratch.data(), nullptr);
    EXPECT_EQ (left, std::vector<float> (64, 0.0f));
    EXPECT_EQ (right, std::vector<float> (64, 0.0f));
}

TEST (RenderPlan, blockOfNoSamplesTouchesNothing)
{
    const auto plan = buildRenderPlan (sessionOf ({ constantAudio (100, 0.5f) }), TimedLayout {}, false);
    // With n = 0 nothing may be written, so a single float is enough for each buffer.
    float left = 7.0f, right = 7.0f, scratch = 7.0f;
    plan->render (0, 0, &left, &right, &scratch, nullptr);
    EXPECT_EQ (left, 7.0f);
    EXPECT_EQ (right, 7.0f);
}

TEST (RenderPlan, panLaw)
{
    struct Case
    {
        float pan, left, right;
    };
    // Pan only lowers the far channel, linearly, and is held within -1 to 1. Pan 0.25 leaves the
    // right at 1 and gives the left 1 - 0.25 = 0.75, and pan 3 acts as pan 1.
    const Case cases[] = { { 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 1.0f }, { -0.5f, 1.0f, 0.5f },
                           { 0.25f, 0.75f, 1.0f }, { 3.0f, 0.0f, 1.0f }, { -3.0f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        auto session = sessionOf ({ constantAudio (1000, 0.5f) });
        session.tracks[0].pan = c.pan;
        const auto plan = buildRenderPlan (session, TimedLayout {}, false);
        EXPECT_EQ (plan->tracks[0].leftGain, c.left) << c.pan;
        EXPECT_EQ (plan->tracks[0].rightGain, c.right) << c.pan;

        const auto mix = renderPlan (*plan, 100, 8);
        EXPECT_FLOAT_EQ (mix.left[3], 0.5f * c.left) << c.pan;
        EXPECT_FLOAT_EQ (mix.right[3], 0.5f * c.right) << c.pan;
        EXPECT_FLOAT_EQ (mix.peaks[0], 0.5f) << "peaks are taken before the pan";
    }
}

TEST (RenderPlan, muteAndSolo)
{
    struct Case
    {
        bool mutedA, soloA, mutedB, soloB;
        bool playsA, playsB;
    };
    // Once any track is soloed, only soloed tracks play, even a muted one. Without a solo, every
    // unmuted track plays.
    const Case cases[] = {
        { false, false, false, false, true, true },
        { true, false, false, false, false, true },
        { true, false, true, false, false, false },
        { false, true, false, false, true, false },
        { true, true, false, false, true, false },  // a soloed muted track plays
        { false, true, true, true, true, true },
        { false, false, false, true, false, true },
    };

    for (const auto& c : cases)
    {
        auto session = sessionOf ({ constantAudio (1000, 0.25f), constantAudio (1000, 0.5f) });
        session.tracks[0].muted = c.mutedA;
        session.tracks[0].solo = c.soloA;
        session.tracks[1].muted = c.mutedB;
        session.tracks[1].solo = c.soloB;

        const auto mix = renderPlan (*buildRenderPlan (session, TimedLayout {}, false), 0, 16);
        const float expected = (c.playsA ? 0.25f : 0.0f) + (c.playsB ? 0.5f : 0.0f);
        // The row number comes from the case's place in the array, for the failure message.
        const int row = (int) (&c - cases);
        EXPECT_FLOAT_EQ (mix.left[5], expected) << "case " << row;
        // A track that doesn't play reports a peak of 0, so peaks follow mute and solo.
        EXPECT_EQ (mix.peaks[0], c.playsA ? 0.25f : 0.0f) << "case " << row;
        EXPECT_EQ (mix.peaks[1], c.playsB ? 0.5f : 0.0f) << "case " << row;
    }
}

TEST (RenderPlan, trackGainDownToMinusHundredDecibels)
{
    struct Case
    {
        float gainDb;
        double expected;
    };
    // -6.0206 dB is a factor of 0.5. -99.9 dB still gives a positive gain, while -100 dB and below
    // give exactly 0.
    const Case cases[] = { { 0.0f, 1.0 }, { -6.0206f, 0.5 }, { 6.0206f, 2.0 },
                           { -99.9f, std::pow (10.0, -99.9 / 20.0) }, { -100.0f, 0.0 }, { -140.0f, 0.0 } };

    for (const auto& c : cases)
    {
        auto session = sessionOf ({ constantAudio (1000, 1.0f) });
        session.tracks[0].gain = c.gainDb;
        const auto mix = renderPlan (*buildRenderPlan (session, TimedLayout {}, false), 10, 4);
        // For the silent cases the tolerance is 0, so the sample must be exactly 0. The next check
        // keeps the smallest positive gain from vanishing.
        EXPECT_NEAR (mix.left[0], c.expected, c.expected * 1e-5) << c.gainDb;
        EXPECT_EQ (mix.left[0] > 0.0f, c.expected > 0.0) << c.gainDb;
    }
}

TEST (RenderPlan, originalLayoutPlaysEachRecordingWholeAtItsOffset)
{
    auto session = sessionOf ({ constantAudio (1000, 0.5f) });
    session.edit.syncs[0].offset = 300;
    session.roomTone = true;
    auto tone = std::make_shared<RoomTone>();
    tone->loop = { 0.125f };
    session.tracks[0].roomTone = tone;

    // Clip edits are not heard in the Original layout.
    auto clip = makeLine (0, 0, 1000);
    clip.fadeIn = 500;
    clip.gainDb = -20.0f;
    clip.pitch = 300;
    session.edit.clips.push_back (clip);

    const auto plan = buildRenderPlan (session, TimedLayout {}, false);
    // In the original layout the plan's length is the sync offset plus the recording: 300 + 1000 =
    // 1300.
    EXPECT_EQ (plan->length, 1300);
    // The original layout takes no room tone even when the session's switch is on.
    EXPECT_EQ (plan->tracks[0].roomTone, nullptr);

    const auto mix = renderPlan (*plan, 0, 1400);
    EXPECT_EQ (mix.left[299], 0.0f);
    EXPECT_EQ (mix.left[300], 0.5f);
    EXPECT_EQ (mix.left[1299], 0.5f);
    EXPECT_EQ (mix.left[1300], 0.0f);
}

TEST (RenderPlan, timedLayoutUsesTheRuleFadeAndSetsLengthAndRate)
{
    auto session = sessionOf ({ constantAudio (48000, 1.0f) });
    session.sampleRate = 44100.0;
    session.edit.rules.fade = 0.01f;
    session.edit.clips.push_back (makeLine (0, 10000, 20000));

    TimedLayout layout;
    layout.starts = { 5000 };
    layout.length = 40000;
    const auto plan = buildRenderPlan (session, layout, true);

    EXPECT_EQ (plan->length, 40000);
    EXPECT_EQ (plan->sampleRate, 44100.0);
    ASSERT_EQ (plan->tracks[0].items.size(), 1u);
    // A rule fade of 0.01 at 44100 Hz is 0.01 × 44100 = 441 samples, and the clip's own fades of 0
    // are shorter.
    EXPECT_EQ (plan->tracks[0].items[0].fadeIn, 441);
    EXPECT_EQ (plan->tracks[0].items[0].fadeOut, 441);
    EXPECT_EQ (plan->tracks[0].roomTone, nullptr) << "the room-tone switch is off";

    const auto mix = renderPlan (*plan, 0, 16000);
    EXPECT_EQ (mix.left[4999], 0.0f);
    // The line of 10000 samples at timed start 5000 covers 5000 to 14999. Its first sample is the
    // curve at the centre of the first fade step, (0 + 0.5) / 441.
    EXPECT_NEAR (mix.left[5000], fadeCurve (0.5 / 441, 0.0f, 0.5f), 1e-7);
    EXPECT_EQ (mix.left[10000], 1.0f);
    // The last sample mirrors the first, because the fade-out is sampled at (n - i - 0.5) / n.
    EXPECT_NEAR (mix.left[14999], fadeCurve (0.5 / 441, 0.0f, 0.5f), 1e-7);
    EXPECT_EQ (mix.left[15000], 0.0f);
}

TEST (RenderPlan, roomToneFillsGapsAndFadesUnderALineAtConstantPower)
{
    auto session = sessionOf ({ constantAudio (10000, 0.5f) });
    session.roomTone = true;
    session.tracks[0].gain = -6.0206f;  // about 0.5
    auto tone = std::make_shared<RoomTone>();
    tone->loop = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f };
    session.tracks[0].roomTone = tone;

    auto clip = makeLine (0, 1000, 3000);
    clip.fadeIn = 1000;
    // -40 dB is a line gain of 0.01, so the open line adds 0.5 × 0.01 = 0.005 before the track
    // gain.
    clip.gainDb = -40.0f;  // a quiet line still silences the room tone under it
    session.edit.clips.push_back (clip);

    TimedLayout layout;
    layout.starts = { 2000 };
    layout.length = 6000;
    const auto plan = buildRenderPlan (session, layout, true);
    const float g = plan->tracks[0].gain;
    const auto mix = renderPlan (*plan, 0, 6000);

    // In the gaps the loop, read by timeline position, at its own level times the track gain.
    for (int64_t k : { 0, 1, 7, 1999, 4000, 5999 })
        EXPECT_FLOAT_EQ (mix.left[(size_t) k], tone->loop[(size_t) (k % 5)] * g) << k;

    // Under the fade-in the loop falls as sqrt(1 - e^2).
    for (int64_t i : { 0, 250, 500, 900 })
    {
        const int64_t k = 2000 + i;
        const double e = fadeCurve ((i + 0.5) / 1000.0, 0.0f, 0.5f);
        // The line rises as e and the tone falls as sqrt(1 - e²), so their powers sum to 1 through
        // the fade.
        const double expected = (0.5 * 0.01 * e + tone->loop[(size_t) (k % 5)] * std::sqrt (1.0 - e * e)) * g;
        EXPECT_NEAR (mix.left[(size_t) k], expected, 1e-6) << k;
    }

    // Under the open line there is none.
    EXPECT_NEAR (mix.left[3500], 0.5f * 0.01f * g, 1e-7);
}

// Used to go wrong: the loop index was a plain remainder, negative before the timeline's start, and
// read before the loop's first sample.
TEST (RenderPlan, roomToneBeforeTheTimelineStartReadsInsideTheLoop)
{
    const std::vector<float> loop { 1.0f, 2.0f, 3.0f, 4.0f };
    std::vector<float> out (6, 0.0f);
    // No items and no audio, only the loop from position -3. The index wraps into the loop, so -3
    // reads loop[1] = 2, and positions 0 and 1 read loop[0] and loop[1].
    renderTrackItems ({}, nullptr, 0, &loop, -3, 6, out.data(), 1.0f);
    EXPECT_EQ (out, (std::vector<float> { 2.0f, 3.0f, 4.0f, 1.0f, 2.0f, 3.0f }));
}

TEST (RenderPlan, nullAndEmptyRoomToneAddNothing)
{
    const std::vector<float> ones (100, 1.0f);
    const std::vector<RenderItem> items { plainItem (0, 10, 20) };
    const std::vector<float> empty;
    const RoomTone emptyTone;

    std::vector<float> a (50, 0.0f), b (50, 0.0f), c (50, 0.0f);
    // The loop may be given as a vector or as a RoomTone. A null loop, an empty vector and an
    // empty RoomTone must each leave only the item's 20 ones.
    renderTrackItems (items, ones.data(), 100, nullptr, 0, 50, a.data(), 1.0f);
    renderTrackItems (items, ones.data(), 100, &empty, 0, 50, b.data(), 1.0f);
    renderTrackItems (items, ones.data(), 100, &emptyTone, 0, 50, c.data(), 1.0f);

    EXPECT_EQ (std::accumulate (a.begin(), a.end(), 0.0f), 20.0f);
    EXPECT_EQ (a, b);
    EXPECT_EQ (a, c);
}

TEST (RenderPlan, itemsReachingPastTheRecordingPlaySilenceThere)
{
    const std::vector<float> ones (1000, 1.0f);
    std::vector<float> out (400, 0.0f);
    // The first item reads source -100 to 199, so its first 100 samples fall before the recording.
    // The second reads 950 to 1049 and finds only 50 samples there. That makes 200 + 50 = 250
    // ones.
    renderItems ({ plainItem (-100, 0, 300), plainItem (950, 300, 100) }, ones.data(), 1000, 0, 400, out.data(), 1.0f);

    EXPECT_EQ (std::accumulate (out.begin(), out.begin() + 100, 0.0f), 0.0f);
    EXPECT_EQ (std::accumulate (out.begin() + 100, out.begin() + 350, 0.0f), 250.0f);
    EXPECT_EQ (std::accumulate (out.begin() + 350, out.end(), 0.0f), 0.0f);

    // With room tone the skipped samples are a gap the loop fills.
    const std::vector<float> loop { 0.5f };
    std::fill (out.begin(), out.end(), 0.0f);
    // Under room tone the samples before the recording count as a gap: out[99] takes the loop's
    // 0.5, while out[100] holds the item's 1.
    renderTrackItems ({ plainItem (-100, 0, 300) }, ones.data(), 1000, &loop, 0, 300, out.data(), 1.0f);
    EXPECT_EQ (out[99], 0.5f);
    EXPECT_EQ (out[100], 1.0f);
}

TEST (RenderPlan, prerenderedAudioReplacesTheRecording)
{
    const std::vector<float> ones (1000, 1.0f);
    auto item = plainItem (100, 0, 300);
    item.prerendered = std::make_shared<const std::vector<float>> (100, 0.25f);
    // The item reads source 100 + j at output j, so the buffer starting at source 200 supplies
    // outputs 100 to 199.
    item.prerenderStart = 200;  // covers source 200..299: item samples 100..199

    std::vector<float> out (300, 0.0f);
    renderItems ({ item }, ones.data(), 1000, 0, 300, out.data(), 1.0f);
    // Outside the buffer the item plays 0 rather than the recording's ones.
    EXPECT_EQ (out[99], 0.0f);
    EXPECT_EQ (out[100], 0.25f);
    EXPECT_EQ (out[199], 0.25f);
    EXPECT_EQ (out[200], 0.0f);

    // Outside the buffer it is silent line, not a gap: no room tone there.
    const std::vector<float> loop { 0.5f };
    std::fill (out.begin(), out.end(), 0.0f);
    renderTrackItems ({ item }, ones.data(), 1000, &loop, 0, 300, out.data(), 1.0f);
    EXPECT_EQ (out[50], 0.0f);
    EXPECT_EQ (out[150], 0.25f);
}

// Used to go wrong: only the last 8 items that started before a block were looked at, so a long item
// under many short ones fell silent ("not heard in this block") while it still sounded.
TEST (RenderPlan, longItemUnderManyShortOnesIsHeardThroughout)
{
    const std::vector<float> quarter (200000, 0.25f);
    std::vector<RenderItem> items { plainItem (0, 0, 100000) };
    for (int k = 0; k < 20; ++k)
        items.push_back (plainItem (150000, 1000 + 3000 * k, 1000));

    const auto reach = itemReach (items);
    // Each position is rendered once with no reach table and once with itemReach's table, and both
    // must give the same samples.
    for (const int64_t* r : { (const int64_t*) nullptr, reach.data() })
    {
        for (int64_t position : { 0, 1500, 59000, 70000, 99990 })
        {
            std::vector<float> out (512, 0.0f);
            renderItems (items, quarter.data(), 200000, position, 512, out.data(), 1.0f, r);

            for (int64_t j = 0; j < 512; ++j)
            {
                const int64_t k = position + j;
                // Sample 4500 gives (4500 - 1000) % 3000 = 500, which is under 1000, so it lies
                // inside the short item at 4000 to 4999.
                const bool inShort = k >= 1000 && k < 61000 && (k - 1000) % 3000 < 1000;
                const float expected = k < 100000 ? (inShort ? 0.5f : 0.25f) : 0.0f;
                ASSERT_EQ (out[(size_t) j], expected) << "at " << k << (r != nullptr ? " with" : " without") << " reach";
            }
        }
    }
}

TEST (RenderPlan, blockEdgesDoNotChangeTheMix)
{
    const auto session = conversation();
    const auto layout = tightLayout (session);
    const auto plan = buildRenderPlan (session, layout, true);

    // The tight layout makes the lines overlap and crossfade, and the room tone fill the gaps.
    ASSERT_GT (plan->tracks[0].items.size(), 5u);
    ASSERT_EQ (plan->tracks[0].items[1].fadeInCurve, 0.5f) << "expected a crossfade";
    ASSERT_NE (plan->tracks[0].roomTone, nullptr);

    // The render starts 700 samples before the timeline and is capped at 150000 samples.
    const int32_t total = (int32_t) std::min<int64_t> (plan->length + 1000, 150000);
    const auto whole = renderPlan (*plan, -700, total);
    // Sizes of 1 and odd sizes near powers of two put block edges inside fades and crossfades.
    const auto pieces = renderInBlocks (*plan, -700, total, { 1, 511, 513, 7, 4096, 100, 1024 });

    EXPECT_LE (maxDifference (whole.left, pieces.left), 1e-6f);
    EXPECT_LE (maxDifference (whole.right, pieces.right), 1e-6f);
    // The whole mix must be loud enough that matching the split render proves something, not just
    // silence against silence.
    EXPECT_GT (*std::max_element (whole.left.begin(), whole.left.end()), 0.1f);
}

TEST (RenderPlan, prerenderItemsDropsWarpMarkersWhenWarpIsOff)
{
    std::vector<RenderItem> items { plainItem (0, 0, 1000), plainItem (2000, 2000, 1000) };
    items[0].warp = { { 0, 0 }, { 500, 600 }, { 1000, 1000 } };
    items[1].warp = items[0].warp;
    const auto audio = constantAudio (5000, 1.0f);

    // With the flag true the markers stay, and with it false every item loses them.
    prerenderItems (items, *audio, 48000.0, true);
    EXPECT_EQ (items[0].warp.size(), 3u);

    prerenderItems (items, *audio, 48000.0, false);
    EXPECT_TRUE (items[0].warp.empty());
    EXPECT_TRUE (items[1].warp.empty());
}

TEST (RenderPlan, renderingAllocatesAndFreesNothing)
{
    const auto session = conversation();
    const auto layout = tightLayout (session);
    const auto timedPlan = buildRenderPlan (session, layout, true);
    const auto originalPlan = buildRenderPlan (session, layout, false);

    // Bring in a prerendered item too, as the caches will.
    auto withBuffer = std::make_shared<RenderPlan> (*timedPlan);
    auto& item = withBuffer->tracks[1].items[2];
    item.prerendered = std::make_shared<const std::vector<float>> ((size_t) item.length, 0.1f);
    // The buffer starts at the item's source and is as long as the item, so it stands in for the
    // whole item.
    item.prerenderStart = item.source;

    const int32_t maxBlock = 4096;
    std::vector<float> left (maxBlock), right (maxBlock), scratch (maxBlock), peaks (8);
    // The loop is made before counting starts, so its own allocation isn't counted.
    const std::vector<float> loop (3000, 0.01f);

    vl::test::AllocationCounter counter;
    for (const RenderPlan* plan : { timedPlan.get(), originalPlan.get(), (const RenderPlan*) withBuffer.get() })
    {
        int32_t n = 1;
        for (int64_t position = -2000; position < plan->length + 2000; position += n)
        {
            // Block sizes are pseudo-random from 1 to 4096. Adding maxBlock before the second
            // modulo keeps negative positions in range: position -2000 gives -15837987 % 4096 =
            // -2851, then 1245, so n = 1246.
            n = 1 + (int32_t) ((position * 7919 + 13) % maxBlock + maxBlock) % maxBlock;
            plan->render (position, n, left.data(), right.data(), scratch.data(), peaks.data());
        }
        renderTrackItems (plan->tracks[0].items, session.tracks[0].audio->data(), session.tracks[0].audio->size(),
                          &loop, 5000, maxBlock, left.data(), 0.5f);
        renderItems (plan->tracks[2].items, session.tracks[2].audio->data(), session.tracks[2].audio->size(), 100, maxBlock,
                     left.data(), 0.5f);
    }
    counter.stop();

    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

TEST (AllocationCounter, seesAnAllocationOnItsOwnThread)
{
    // Calling through volatile function pointers makes the allocation and the free happen as
    // written, so the counter must see exactly one of each.
    void* (*volatile allocate) (std::size_t) = &::operator new;
    void (*volatile release) (void*) noexcept = &::operator delete;

    vl::test::AllocationCounter counter;
    release (allocate (32));
    counter.stop();

    EXPECT_EQ (counter.allocations(), 1);
    EXPECT_EQ (counter.frees(), 1);
}
