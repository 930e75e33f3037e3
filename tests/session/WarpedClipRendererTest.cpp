#include "session/TimeStretcher.h"
#include "session/WarpMap.h"
#include "session/WarpedClipRenderer.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace vl;

namespace
{
// Both renderers keep one contract: the Rubber Band one, and the quick one for a live drag.
std::vector<float> renderWith (WarpQuality quality, const std::vector<float>& recording, double rate,
                               const std::vector<WarpMarker>& markers, int64_t start, int64_t end, double semitones)
{
    const auto renderer = quality == WarpQuality::full ? renderWarpedClip : renderWarpedClipPreview;
    return renderer (recording.data(), (int64_t) recording.size(), rate, markers, start, end, semitones);
}

class WarpedClipRenderer : public ::testing::TestWithParam<WarpQuality>
{
protected:
    std::vector<float> render (const std::vector<float>& recording, double rate, const std::vector<WarpMarker>& markers,
                               int64_t start, int64_t end, double semitones = 0.0) const
    {
        return renderWith (GetParam(), recording, rate, markers, start, end, semitones);
    }
};

float maxAbs (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    float m = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        m = std::max (m, std::abs (v[i]));
    return m;
}

/** Short bursts (a few cycles of a decaying sine) every `spacing` samples from `first` on. */
std::vector<float> clicks (int64_t length, int64_t first, int64_t spacing, std::vector<int64_t>& at)
{
    std::vector<float> out ((size_t) length, 0.0f);
    for (int64_t c = first; c + 24 < length; c += spacing)
    {
        at.push_back (c + 8);  // where the burst peaks
        for (int k = 0; k < 24; ++k)
            out[(size_t) (c + k)] = 0.8f * (float) std::sin (k * 0.7) * (1.0f - (float) k / 24.0f);
    }
    return out;
}
/** Renders bursts every `spacing` seconds from 0.3 s on through the map (source, destination pairs
    in seconds) and returns, per burst that lands inside the range, how far (in samples, negative
    when early) the centre of the output's energy within 25 ms lies from where the map puts the
    burst; silentClick when there is next to nothing there. The centre of energy rather than the
    loudest sample: a transposed burst comes out smeared, with several peaks of almost equal height. */
constexpr int64_t silentClick = std::numeric_limits<int64_t>::min();

std::vector<int64_t> clickErrors (WarpQuality quality, double rate, const std::vector<double>& map, double semitones, double seconds,
                                  double spacing = 0.137)
{
    std::vector<WarpMarker> markers;
    for (size_t i = 0; i + 1 < map.size(); i += 2)
        markers.push_back ({ (int64_t) (map[i] * rate), (int64_t) (map[i + 1] * rate) });

    std::vector<int64_t> sources;
    const auto samples = [rate] (double s) { return (int64_t) (s * rate); };
    const auto recording = clicks (samples (4.0), samples (0.3), samples (spacing), sources);
    const auto start = samples (0.1), end = samples (seconds);
    const auto out = renderWith (quality, recording, rate, markers, start, end, semitones);

    std::vector<int64_t> errors;
    const auto window = samples (0.025);

    for (const int64_t s : sources)
    {
        const int64_t expected = std::llround (warpSourceToDest (markers, (double) s)) - start;
        if (expected < window || expected >= end - start - window)
            continue;

        double energy = 0.0, moment = 0.0;
        for (int64_t i = expected - window; i < expected + window; ++i)
        {
            const double e = (double) out[(size_t) i] * (double) out[(size_t) i];
            energy += e;
            moment += e * (double) (i - expected);
        }

        errors.push_back (energy < 0.01 ? silentClick : std::llround (moment / energy));
    }

    return errors;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (BothRenderers, WarpedClipRenderer, ::testing::Values (WarpQuality::full, WarpQuality::preview),
                          [] (const auto& info) { return info.param == WarpQuality::full ? "full" : "preview"; });

TEST_P (WarpedClipRenderer, unwarpedRangesCopyTheRecording)
{
    const auto speech = test::makeSpeechLike (48000.0, 20000);
    const std::vector<WarpMarker> identity { { 1000, 1000 }, { 9000, 9000 }, { 15000, 15000 } };

    EXPECT_TRUE (render (speech, 48000.0, {}, 500, 500).empty());
    EXPECT_TRUE (render (speech, 48000.0, {}, 600, 500).empty());

    // Before and after the recording the copy reads silence.
    for (const auto& markers : { std::vector<WarpMarker> {}, identity })
    {
        const auto out = render (speech, 48000.0, markers, -300, 20200);
        ASSERT_EQ (out.size(), 20500u);
        for (int64_t i = 0; i < 20500; ++i)
        {
            const int64_t s = i - 300;
            ASSERT_EQ (out[(size_t) i], s >= 0 && s < 20000 ? speech[(size_t) s] : 0.0f) << i;
        }
    }
}

TEST_P (WarpedClipRenderer, unchangedStretchesReturnToTheRecordingAfterTheirRamp)
{
    // One moved marker between two that map to themselves: the stretcher plays from the first anchor
    // to the last; outside, the recording comes back within 384 samples (8 ms at 48 kHz) and is then
    // exact.
    const double rate = 48000.0;
    const auto speech = test::makeSpeechLike (rate, 96000);
    const std::vector<WarpMarker> markers { { 20000, 20000 }, { 40000, 43000 }, { 60000, 60000 } };
    const int64_t start = 4000, end = 90000;

    const auto out = render (speech, rate, markers, start, end);
    ASSERT_EQ ((int64_t) out.size(), end - start);

    for (int64_t j = start; j < end; ++j)
    {
        const float expected = speech[(size_t) j], got = out[(size_t) (j - start)];
        if (j < 20000 - 384 || j >= 60000 + 384)
        {
            ASSERT_EQ (got, expected) << j;
        }
    }

    // Inside, the stretcher plays: different from the recording, but not silent.
    float difference = 0.0f;
    for (int64_t j = 25000; j < 55000; ++j)
        difference = std::max (difference, std::abs (out[(size_t) (j - start)] - speech[(size_t) j]));
    EXPECT_GT (difference, 0.01f);
    EXPECT_GT (maxAbs (out, 25000 - start, 55000 - start), 0.1f);
}

TEST_P (WarpedClipRenderer, clicksLandWhereTheMapPutsThem)
{
    // Each burst must land within 5 ms of where the map puts it, through stretches and squeezes of
    // the kind a marker drag makes.
    struct Case
    {
        double rate;
        std::vector<double> map;  // source, destination pairs in seconds
    };
    const std::vector<Case> cases {
        { 48000.0, { 0.5, 0.5, 2.0, 2.4, 3.5, 3.5 } },
        { 48000.0, { 0.5, 0.5, 2.0, 1.7, 3.5, 3.5 } },
        { 44100.0, { 0.5, 0.5, 1.5, 1.8, 2.5, 2.6, 3.5, 3.4 } },
        { 96000.0, { 0.5, 0.7, 3.5, 3.7 } },
    };

    for (const auto& c : cases)
    {
        const auto errors = clickErrors (GetParam(), c.rate, c.map, 0.0, 4.0);
        ASSERT_GE (errors.size(), 20u);
        for (size_t i = 0; i < errors.size(); ++i)
        {
            ASSERT_NE (errors[i], silentClick) << c.rate << " click " << i << " is silent";
            EXPECT_LE (std::abs (errors[i]), (int64_t) (0.005 * c.rate)) << c.rate << " click " << i;
        }
    }
}

TEST (WarpedClipRendererFull, regressionClicksLandInTimeAcrossStretchesAndTranspositions)
{
    // The latencies were calibrated for mild stretches without a transposition: transposed, clicks
    // landed up to 10 ms early or late (+12 semitones in a 1.5 stretch, 16 ms after an octave down
    // at twice the length), and a stretch told to the library between its chunks took effect only
    // at the next one. Now, for every stretch from 0.5 to 2 with transpositions up to an octave
    // either way, the bursts land on average within 3 ms of where the map puts them. Single bursts
    // scatter around that by the library's own hop: at most 12 ms (an octave down, half the length).
    const double rate = 48000.0;

    for (const double stretch : { 0.5, 0.75, 1.0, 1.5, 2.0 })
        for (const double semitones : { -12.0, -7.0, 0.0, 5.0, 12.0 })
        {
            // Bursts far enough apart that a smeared one stays clear of its neighbours.
            const std::vector<double> map { 0.5, 0.5, 3.0, 0.5 + 2.5 * stretch };
            const auto errors = clickErrors (WarpQuality::full, rate, map, semitones, 0.5 + 2.5 * stretch + 1.0, 0.25);
            ASSERT_GE (errors.size(), 10u);

            int64_t worst = 0;
            double sum = 0.0;
            for (const auto e : errors)
            {
                ASSERT_NE (e, silentClick) << "stretch " << stretch << ", " << semitones << " semitones";
                worst = std::max (worst, std::abs (e));
                sum += (double) e;
            }

            const auto mean = sum / (double) errors.size();
            EXPECT_LE (std::abs (mean), 0.003 * rate) << "stretch " << stretch << ", " << semitones << " semitones";
            EXPECT_LE (worst, (int64_t) (0.012 * rate)) << "stretch " << stretch << ", " << semitones << " semitones";
        }
}

TEST_P (WarpedClipRenderer, transposesAToneAndKeepsSilenceSilent)
{
    // Markers that all map to themselves, with a pitch: the whole range goes through the stretcher.
    const double rate = 48000.0;
    const auto n = (int64_t) (rate * 2);
    const auto tone = test::makeSine (1000.0, rate, n, 0.5f);
    const std::vector<WarpMarker> identity { { 0, 0 }, { n, n } };

    for (const auto& [semitones, hz] : { std::pair { 12.0, 2000.0 }, std::pair { -12.0, 500.0 } })
    {
        const auto out = render (tone, rate, identity, 0, n, semitones);
        ASSERT_EQ ((int64_t) out.size(), n);
        EXPECT_NEAR (test::dominantFrequency (out, n / 2 - 16384, rate), hz, hz * 0.01) << semitones;
        EXPECT_NEAR (test::rmsDb (out, n / 4, 3 * n / 4), test::rmsDb (tone, n / 4, 3 * n / 4), 3.0) << semitones;
    }

    const std::vector<float> silence ((size_t) n, 0.0f);
    for (double semitones : { 0.0, 5.0 })
    {
        const std::vector<WarpMarker> markers { { 10000, 10000 }, { 30000, 36000 }, { 60000, 60000 } };
        const auto out = render (silence, rate, markers, -500, n, semitones);
        ASSERT_EQ ((int64_t) out.size(), n + 500);
        EXPECT_EQ (maxAbs (out), 0.0f) << semitones;
    }
}

TEST_P (WarpedClipRenderer, regressionPitchIsClampedToTheEditorsRange)
{
    // A transposition beyond what the clip strip offers (+-24.5 semitones, from a damaged or hand-made
    // file) used to go to the stretcher as it was. It is now clamped, so 100 semitones renders exactly
    // what 24.5 does, and NaN what no transposition does.
    const auto speech = test::makeSpeechLike (48000.0, 30000);
    const std::vector<WarpMarker> markers { { 5000, 5000 }, { 15000, 16000 }, { 25000, 25000 } };

    const auto clamped = render (speech, 48000.0, markers, 0, 30000, 24.5);
    const auto beyond = render (speech, 48000.0, markers, 0, 30000, 100.0);
    ASSERT_EQ (beyond.size(), clamped.size());
    EXPECT_EQ (std::memcmp (beyond.data(), clamped.data(), clamped.size() * sizeof (float)), 0);

    const auto down = render (speech, 48000.0, markers, 0, 30000, -24.5);
    const auto farDown = render (speech, 48000.0, markers, 0, 30000, -1.0e9);
    EXPECT_EQ (std::memcmp (down.data(), farDown.data(), down.size() * sizeof (float)), 0);

    const auto none = render (speech, 48000.0, markers, 0, 30000, 0.0);
    const auto nan = render (speech, 48000.0, markers, 0, 30000, std::nan (""));
    EXPECT_EQ (std::memcmp (none.data(), nan.data(), none.size() * sizeof (float)), 0);
}

TEST_P (WarpedClipRenderer, regressionHostileMarkersStayBounded)
{
    // The input buffer used to be sized by the source span the markers cover: a marker squeezing a
    // huge span into a few samples asked for terabytes (or overflowed the arithmetic). Every buffer is
    // now sized by the range rendered and what of the recording it reads.
    const auto speech = test::makeSpeechLike (48000.0, 20000);
    constexpr int64_t big = std::numeric_limits<int64_t>::max();

    const std::vector<std::vector<WarpMarker>> lists {
        { { 0, 0 }, { 1'000'000'000'000'000, 5000 } },          // squeezes 10^15 samples into 5000
        { { 0, 0 }, { 100, 1'000'000'000'000 } },               // stretches 100 samples over 10^12
        { { -big, 0 }, { big, 1000 } },                          // the whole int64 range
        { { 5000, big }, { 0, -big } },                          // unsorted and inverted
        { { 1000, 3000 }, { 1000, 4000 }, { 900, 9000 } },      // not canonical
    };

    for (const auto& markers : lists)
        for (double semitones : { 0.0, 3.0 })
        {
            test::AllocationCounter counter;
            const auto out = render (speech, 48000.0, markers, -1000, 19000, semitones);
            counter.stop();
            EXPECT_LT (counter.largestAllocation(), 8 << 20);
            ASSERT_EQ (out.size(), 20000u);
            for (float s : out)
                ASSERT_TRUE (std::isfinite (s));
        }

    // Ranges at the ends of the int64 scale neither overflow nor allocate their span.
    EXPECT_TRUE (render (speech, 48000.0, {}, -big, big).empty());
    EXPECT_EQ (render (speech, 48000.0, { { 0, 10 } }, big - 100, big).size(), 100u);
    EXPECT_EQ (render (speech, 48000.0, { { 0, 10 } }, -big - 1, -big + 99).size(), 100u);
}

TEST (TimeStretcher, keepsUpAcrossTheStretchesAndPitchesTheEditorAllows)
{
    // Driven as the renderer drives it, at constant stretches from 1/4 to 4 (the steepest a marker
    // drag makes) and across the pitch range, every output sample arrives in time.
    const double rate = 48000.0;
    const auto speech = test::makeSpeechLike (rate, 200000);

    for (double semitones : { 0.0, 24.5, -24.5 })
        for (double outputPerInput : { 0.25, 0.5, 1.0, 2.0, 4.0 })
        {
            TimeStretcher stretcher (rate);
            stretcher.setTransposeSemitones (semitones);
            ASSERT_TRUE (stretcher.isReady());

            const int inLat = stretcher.getInputLatency(), outLat = stretcher.getOutputLatency();
            const auto inputFor = [&] (int64_t output)
            { return (int64_t) std::llround ((double) output / outputPerInput) + inLat; };

            int64_t given = inputFor (outLat);
            stretcher.seek (speech.data(), (int) given);

            std::vector<float> out (256);
            float loudest = 0.0f;
            for (int64_t written = 0; written < 40000; written += 256)
            {
                const int64_t next = std::min<int64_t> (inputFor (written + 256 + outLat), (int64_t) speech.size());
                stretcher.process (speech.data() + given, (int) (next - given), out.data(), 256);
                given = next;
                loudest = std::max (loudest, maxAbs (out));
            }

            EXPECT_EQ (stretcher.getMissedSamples(), 0) << semitones << " " << outputPerInput;
            EXPECT_GT (loudest, 0.05f) << semitones << " " << outputPerInput;
        }
}

TEST (WarpedClipRendererPreview, soundsLikeTheFullRender)
{
    // What a drag lets the user hear must be what the release commits, only rougher: the same loudness
    // moving the same way in time, window by window, through stretches and squeezes.
    const double rate = 48000.0;
    const auto speech = test::makeSpeechLike (rate, 6 * 48000);
    const std::vector<WarpMarker> markers { { 24000, 24000 }, { 96000, 120000 }, { 192000, 160000 }, { 264000, 264000 } };
    for (double semitones : { 0.0, 3.0 })
    {
        const auto full = renderWarpedClip (speech.data(), (int64_t) speech.size(), rate, markers, 0, 288000, semitones);
        const auto quick = renderWarpedClipPreview (speech.data(), (int64_t) speech.size(), rate, markers, 0, 288000, semitones);
        ASSERT_EQ (quick.size(), full.size());

        std::vector<double> a, b;
        for (int64_t w = 0; w + 960 <= 288000; w += 960)  // 20 ms windows
        {
            a.push_back (test::rmsDb (full, w, w + 960));
            b.push_back (test::rmsDb (quick, w, w + 960));
        }
        double meanA = 0, meanB = 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            meanA += a[i] / (double) a.size();
            meanB += b[i] / (double) b.size();
        }
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            ab += (a[i] - meanA) * (b[i] - meanB);
            aa += (a[i] - meanA) * (a[i] - meanA);
            bb += (b[i] - meanB) * (b[i] - meanB);
        }
        EXPECT_GT (ab / std::sqrt (aa * bb), 0.97) << semitones;
        EXPECT_NEAR (test::rmsDb (quick, 0, 288000), test::rmsDb (full, 0, 288000), 0.5) << semitones;
    }
}
