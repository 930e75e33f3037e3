#include "analysis/Resampler.h"
#include "tests/support/TestSignals.h"
#include "tests/support/AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl;

namespace
{
/** Feeds input through a resampler in blocks and flushes it, as the loader does. */
std::vector<float> convert (const std::vector<float>& input, double from, double to, size_t block = 65536,
                            Resampler::Kernel kernel = Resampler::Kernel::widest)
{
    Resampler r (from, to, kernel);

    if (! r.active)
        return input;

    std::vector<float> output;

    for (size_t p = 0; p < input.size(); p += block)
    {
        const auto n = std::min (block, input.size() - p);
        r.inputs[0].insert (r.inputs[0].end(), input.begin() + (std::ptrdiff_t) p,
                            input.begin() + (std::ptrdiff_t) (p + n));
        r.inputCount += (int64_t) n;
        r.process (r.outputTarget());
        output.insert (output.end(), r.outputs[0].begin(), r.outputs[0].end());
    }

    r.inputs[0].insert (r.inputs[0].end(), (size_t) r.halfLength + 1, 0.0f);
    r.process (r.outputTarget());
    output.insert (output.end(), r.outputs[0].begin(), r.outputs[0].end());
    return output;
}

/** Amplitude of the component at frequency (Hz) over samples [from, to), Hann-windowed so a strong
    tone elsewhere does not leak into it. */
double windowedAmplitudeAt (const std::vector<float>& x, double frequency, double rate, size_t from, size_t to)
{
    double re = 0, im = 0, weights = 0;

    for (size_t i = from; i < to; ++i)
    {
        const double w =
            0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) (i - from) / (double) (to - from));
        const double angle = juce::MathConstants<double>::twoPi * frequency * (double) i / rate;
        re += w * x[i] * std::cos (angle);
        im += w * x[i] * std::sin (angle);
        weights += w;
    }

    return 2.0 * std::sqrt (re * re + im * im) / weights;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0;

    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (double) (to - from));
}
} // namespace

TEST (Resampler, designForCommonConversions)
{
    struct Case
    {
        double from, to;
        int64_t up, down;
        int32_t phases, halfLength;
    };

    const Case cases[] {
        { 44100, 48000, 160, 147, 160, 72 },
        { 48000, 44100, 147, 160, 147, 78 },
        { 96000, 48000, 1, 2, 1, 143 },
        { 48000, 8000, 1, 6, 1, 428 },
        { 44056, 48000, 6000, 5507, 4096, 72 },
        { 22050, 96000, 640, 147, 640, 72 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to));
        Resampler r (c.from, c.to);
        ASSERT_TRUE (r.active);
        EXPECT_EQ (r.up, c.up);
        EXPECT_EQ (r.down, c.down);
        EXPECT_EQ (r.phases, c.phases);
        EXPECT_EQ (r.halfLength, c.halfLength);
        EXPECT_EQ (r.taps, 2 * c.halfLength);
        ASSERT_EQ (r.table.size(), (size_t) r.phases * (size_t) r.taps);
        EXPECT_EQ (r.inputStart, -(c.halfLength - 1));
        EXPECT_EQ (r.inputs[0].size(), (size_t) c.halfLength - 1);

        // Every row passes DC with gain 1; row 0 is centred on tap K - 1.
        for (int32_t row = 0; row < r.phases; row += std::max (1, r.phases / 7))
        {
            double sum = 0;
            for (int32_t t = 0; t < r.taps; ++t)
                sum += r.table[(size_t) (row * r.taps + t)];
            EXPECT_NEAR (sum, 1.0, 1e-5);
        }

        const auto* row0 = r.table.data();
        EXPECT_EQ (std::max_element (row0, row0 + r.taps) - row0, c.halfLength - 1);
    }
}

TEST (Resampler, equalOrUnusableRatesPassThrough)
{
    const double cases[][2] { { 48000.0, 48000.4 }, { 0.0, 48000.0 }, { 48000.0, 0.0 }, { -44100.0, 48000.0 },
                              { std::nan (""), 48000.0 }, { 44100.0, INFINITY } };

    for (const auto& c : cases)
    {
        Resampler r (c[0], c[1]);
        EXPECT_FALSE (r.active) << c[0] << " -> " << c[1];
        EXPECT_EQ (r.up, 1);
        EXPECT_EQ (r.down, 1);
        EXPECT_EQ (r.phases, 1);
        EXPECT_EQ (r.halfLength, 0);
        EXPECT_TRUE (r.table.empty());
        EXPECT_TRUE (r.inputs.empty());
    }

    EXPECT_EQ (Resampler::outputLength (1000, 48000.0, 48000.4), 1000);
}

TEST (Resampler, outputCountIsExactWhateverTheBlocks)
{
    struct Case
    {
        double from, to;
        size_t length, block;
    };

    const Case cases[] {
        { 44100, 48000, 44100, 65536 }, { 44100, 48000, 44100, 1000 }, { 48000, 44100, 48000, 4097 },
        { 96000, 48000, 96001, 65536 }, { 44056, 48000, 30011, 777 },   { 8000, 48000, 1, 65536 },
        { 48000, 8000, 5, 65536 },
    };

    for (const auto& c : cases)
    {
        const auto out = convert (std::vector<float> (c.length, 0.25f), c.from, c.to, c.block);
        const auto expected = Resampler::outputLength ((int64_t) c.length, c.from, c.to);
        EXPECT_EQ ((int64_t) out.size(), expected) << c.from << " -> " << c.to << ", " << c.length;
    }

    EXPECT_EQ (Resampler::outputLength (44100, 44100, 48000), 48000);
    EXPECT_EQ (Resampler::outputLength (44101, 44100, 48000), 48002);  // ceil (44101 * 160 / 147)
}

TEST (Resampler, shortFirstBlockWaitsForMoreInput)
{
    Resampler r (44100, 48000);
    r.inputs[0].insert (r.inputs[0].end(), (size_t) r.halfLength, 1.0f);
    r.inputCount = r.halfLength;
    r.process (r.outputTarget());
    EXPECT_TRUE (r.outputs[0].empty());
    EXPECT_EQ (r.produced, 0);

    r.inputs[0].insert (r.inputs[0].end(), (size_t) r.halfLength + 1, 0.0f);
    r.process (r.outputTarget());
    EXPECT_EQ ((int64_t) r.outputs[0].size(), Resampler::outputLength (r.halfLength, 44100, 48000));
}

TEST (Resampler, impulseAtInputZeroPeaksAtOutputZero)
{
    const double cases[][2] { { 44100, 48000 }, { 48000, 44100 }, { 96000, 48000 }, { 44056, 48000 } };

    for (const auto& c : cases)
    {
        std::vector<float> impulse (4000, 0.0f);
        impulse[0] = 1.0f;
        const auto out = convert (impulse, c[0], c[1]);
        ASSERT_FALSE (out.empty());
        const auto peak =
            std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - out.begin(), 0) << c[0] << " -> " << c[1];

        // The filter's centre tap: twice the cut-off, 0.955 of the lower rate over the source rate.
        EXPECT_NEAR (out[0], 0.955 * std::min (c[0], c[1]) / c[0], 1e-4);
    }
}

TEST (Resampler, passbandTonesComeOutAtTheirExactTimes)
{
    // Output sample m lies at input time m * down / up, so a tone in the passband must match the
    // ideal tone at the output rate, phase included. The design's ripple is about 1e-5; 44056 Hz
    // needs more phases than the table has, and rounding the position costs a little more.
    struct Case
    {
        double from, to, frequency;
    };

    const Case cases[] { { 44100, 48000, 1000 },  { 44100, 48000, 19000 }, { 48000, 44100, 997 },
                         { 48000, 44100, 19500 }, { 96000, 48000, 21000 }, { 44056, 48000, 3000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to) + " at " + juce::String (c.frequency));
        const auto in = test::sine ((int64_t) c.from, c.frequency, c.from, 0.5f, 0.3);
        const auto out = convert (in, c.from, c.to);
        const auto ideal = test::sine ((int64_t) out.size(), c.frequency, c.to, 0.5f, 0.3);

        double worst = 0;
        for (size_t m = 2000; m + 2000 < out.size(); ++m)
            worst = std::max (worst, (double) std::abs (out[m] - ideal[m]));

        EXPECT_LT (worst, c.from == 44056 ? 5e-5 : 1e-5);
        EXPECT_NEAR (test::amplitudeAt (out.data(), c.frequency, c.to, 2000, (int64_t) out.size() - 2000), 0.5, 1e-5);
    }
}

TEST (Resampler, stopbandIsRejected)
{
    // Tones the target rate cannot hold, or images of upsampling, fall by the design's 100 dB.
    struct Case
    {
        double from, to, frequency;
    };

    const Case cases[] { { 96000, 48000, 30000 }, { 96000, 48000, 40000 }, { 48000, 44100, 23000 },
                         { 48000, 8000, 6000 } };

    for (const auto& c : cases)
    {
        const auto out = convert (test::sine ((int64_t) c.from, c.frequency, c.from, 0.5f), c.from, c.to);
        const double level = 20.0 * std::log10 (rms (out, 2000, out.size() - 2000) / (0.5 / std::sqrt (2.0)));
        EXPECT_LT (level, -100.0) << c.from << " -> " << c.to << " at " << c.frequency;
    }

    // Upsampling a 20 kHz tone from 44.1 kHz puts its image at 24.1 kHz, folded to 23.9 kHz.
    const auto up = convert (test::sine (44100, 20000, 44100, 0.5f), 44100, 48000);
    EXPECT_LT (20.0 * std::log10 (windowedAmplitudeAt (up, 23900, 48000, 2000, up.size() - 2000) / 0.5), -100.0);
}

TEST (Resampler, everyKernelAndBlockingGivesTheSameBits)
{
    // The sum order is fixed by the source: SSE, AVX2 and AVX-512 runs, and outputs made in pairs,
    // singly or at the end of the queue, must agree exactly, so a cache file does not depend on the
    // machine that wrote it.
    std::vector<float> noise (30011);
    juce::Random random (42);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;

    const double cases[][2] { { 44100, 48000 }, { 48000, 44100 }, { 96000, 48000 }, { 44056, 48000 }, { 48000, 8000 } };

    for (const auto& c : cases)
    {
        const auto reference = convert (noise, c[0], c[1], 65536, Resampler::Kernel::sse);

        for (auto kernel : { Resampler::Kernel::avx2, Resampler::Kernel::avx512, Resampler::Kernel::widest })
        {
            if (Resampler::canRun (kernel))
            {
                EXPECT_EQ (convert (noise, c[0], c[1], 65536, kernel), reference) << c[0] << " -> " << c[1];
            }
        }

        EXPECT_EQ (convert (noise, c[0], c[1], 1000), reference) << c[0] << " -> " << c[1] << " in small blocks";
    }
}

TEST (Resampler, eachCallGivesABoundedBlockAndTheSameSamples)
{
    // A block from a 1000 Hz file used to come out whole in one allocation, 48 times its size.
    const auto input = test::sine (65536, 97, 1000, 0.5f);

    const auto convert = [&] (size_t feed)
    {
        Resampler r (1000, 48000);
        std::vector<float> out;
        size_t largest = 0;
        const auto take = [&]
        {
            do
            {
                r.process (r.outputTarget());
                largest = std::max (largest, r.outputs[0].size());
                out.insert (out.end(), r.outputs[0].begin(), r.outputs[0].end());
            } while (! r.outputs[0].empty());
        };

        for (size_t i = 0; i < input.size(); i += feed)
        {
            const auto n = std::min (feed, input.size() - i);
            r.inputs[0].insert (r.inputs[0].end(), input.begin() + (std::ptrdiff_t) i, input.begin() + (std::ptrdiff_t) (i + n));
            r.inputCount += (int64_t) n;
            take();
        }

        r.inputs[0].insert (r.inputs[0].end(), (size_t) r.halfLength + 1, 0.0f);
        take();
        EXPECT_LE (largest, (size_t) Resampler::maxOutputPerCall);
        return out;
    };

    const auto whole = convert (input.size()), small = convert (1000);
    EXPECT_EQ (whole.size(), (size_t) 65536 * 48);
    EXPECT_EQ (whole, small);
}
