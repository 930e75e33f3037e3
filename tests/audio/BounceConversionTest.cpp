#include "audio/BounceConversion.h"
#include "audio/SincTable.h"

#include "ExportTestKit.h"
#include "tests/support/AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vl;
using namespace vl::test;

namespace
{
/** Noise on the grid of `bits`-bit integers, deterministic, with both extremes in it. */
std::vector<float> gridNoise (int64_t count, int bits, uint32_t seed)
{
    std::mt19937 random (seed);
    const double steps = std::ldexp (1.0, bits - 1);
    std::uniform_int_distribution<int> value ((int) -steps, (int) steps - 1);
    std::vector<float> samples ((size_t) count);

    for (auto& s : samples)
        s = (float) ((double) value (random) / steps);

    samples[0] = -1.0f;
    samples[1] = (float) ((steps - 1.0) / steps);
    return samples;
}

ExportFileResult convert (const juce::File& in, const juce::File& out, const ExportFormat& format, int defaultBits = 0,
                          const std::vector<juce::File>& recordings = {})
{
    return convertBounceFile (formatManager(), in, out, format, defaultBits, {}, recordings);
}

} // namespace

TEST (BounceConversion, copiesTheIntegersExactlyWhenNothingChanges)
{
    ExportFolder temp;
    const auto in = temp.file ("bounce.wav");
    const int64_t n = 70001;  // more than two blocks
    ASSERT_TRUE (writeAudioFile (in, { gridNoise (n, 24, 1), gridNoise (n, 24, 2) }, 48000.0, 24));

    // With dither on: nothing is requantised, so nothing is dithered.
    const auto out = temp.file ("out.wav");
    expectWrittenAs (convert (in, out, { 0, 0, 0, true }), out, 48000.0, 2, 24, false, n);
    EXPECT_EQ (readInts (out), readInts (in));

    // More bits than the bounce: still the same integers.
    const auto in16 = temp.file ("bounce16.wav");
    ASSERT_TRUE (writeAudioFile (in16, { gridNoise (n, 16, 3) }, 44100.0, 16));
    const auto out24 = temp.file ("out24.flac");
    expectWrittenAs (convert (in16, out24, { 2, 0, 24, true }), out24, 44100.0, 1, 24, false, n);
    EXPECT_EQ (readInts (out24), readInts (in16));
}

TEST (BounceConversion, choosesFormatBitsAndFloatAsAsked)
{
    ExportFolder temp;
    const int64_t n = 4000;
    const auto float32 = temp.file ("float.wav"), int16 = temp.file ("int16.wav"), int24 = temp.file ("int24.wav"),
               int32 = temp.file ("int32.wav");
    ASSERT_TRUE (writeAudioFile (float32, { gridNoise (n, 16, 4), gridNoise (n, 16, 5) }, 48000.0, 32));
    ASSERT_TRUE (writeAudioFile (int16, { gridNoise (n, 16, 6) }, 48000.0, 16));
    ASSERT_TRUE (writeAudioFile (int24, { gridNoise (n, 24, 7) }, 48000.0, 24));
    // The framework writes no 32-bit integer WAV; sox does.
    ASSERT_TRUE (runSox ({ int24.getFullPathName(), "-e", "signed-integer", "-b", "32", int32.getFullPathName() }));

    struct Case
    {
        juce::File bounce;
        ExportFormat format;
        int defaultBits;
        const char* extension;
        int bits;
        bool isFloat;
    };

    const Case cases[] {
        { float32, { 0, 0, 0, true }, 24, ".wav", 24, false },  // the mix: float bounce to 24-bit
        { float32, { 0, 0, 0, true }, 0, ".wav", 32, true },    // keeps the float bounce's depth
        { float32, { 2, 0, 32, true }, 24, ".flac", 24, false }, // FLAC caps at 24
        { int24, { 1, 0, 0, true }, 0, ".aiff", 24, false },
        { int16, { 1, 0, 24, false }, 0, ".aiff", 24, false },
        { int16, { 2, 0, 0, true }, 0, ".flac", 16, false },
        { int24, { 0, 0, 32, true }, 0, ".wav", 32, true },
        { int24, { 0, 0, 16, false }, 0, ".wav", 16, false },
        { int16, { 1, 0, 32, true }, 0, ".aiff", 24, false },
        // 32-bit integers can only be written as float in WAV, and are reported so.
        { int32, { 0, 0, 0, true }, 0, ".wav", 32, true },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("case " + std::to_string (index));
        const auto out = temp.file ("out" + juce::String (index++) + c.extension);
        const auto channels = c.bounce == float32 ? 2 : 1;
        expectWrittenAs (convert (c.bounce, out, c.format, c.defaultBits), out, 48000.0, channels, c.bits, c.isFloat, n);
    }

    // AIFF keeps an 8-bit request.
    const auto eight = temp.file ("eight.aiff");
    expectWrittenAs (convert (int16, eight, { 1, 0, 0, true }, 8), eight, 48000.0, 1, 8, false, n);
}

TEST (BounceConversion, resamples48kTo44k1ToTheRoundedLengthWithoutDelay)
{
    ExportFolder temp;
    const auto in = temp.file ("bounce.wav");

    // 48240 x 147 / 160 = 44320.5: ties go to the even 44320.
    const int64_t n = 48240;
    std::vector<float> impulse ((size_t) n, 0.0f);
    impulse[4800] = 0.5f;
    ASSERT_TRUE (writeAudioFile (in, { impulse, sine (n, 1000.0, 48000.0, 0.5f) }, 48000.0, 32));

    const auto out = temp.file ("out.wav");
    expectWrittenAs (convert (in, out, { 0, 44100, 32, true }), out, 44100.0, 2, 32, true, 44320);

    const auto samples = readAudioFile (out);
    ASSERT_EQ (samples.size(), 2u);

    // The impulse at 0.1 s lands at 0.1 s.
    const auto& left = samples[0];
    EXPECT_EQ (std::max_element (left.begin(), left.end()) - left.begin(), 4410);

    // The sine keeps its level in the pass band: RMS of a 0.5 peak sine is 0.5 / sqrt 2.
    double sum = 0.0;
    for (size_t i = 4410; i < 40000; ++i)
        sum += (double) samples[1][i] * samples[1][i];
    EXPECT_NEAR (std::sqrt (sum / (40000 - 4410)), 0.5 / std::sqrt (2.0), 0.001);

    // To 16 bits the length is the same.
    const auto out16 = temp.file ("out16.flac");
    expectWrittenAs (convert (in, out16, { 2, 44100, 16, true }), out16, 44100.0, 2, 16, false, 44320);
}

TEST (BounceConversion, sincTableRowsAreUnitGainWindowedSincs)
{
    const SincTable down (48000.0 / 44100.0), up (44100.0 / 48000.0);
    EXPECT_EQ (down.halfWidth, 35);  // 32 taps a side at the lower Nyquist frequency, 44.1 / 48 of the input's
    EXPECT_EQ (up.halfWidth, 32);
    EXPECT_EQ (down.steps, 1024);
    ASSERT_EQ (down.taps.size(), 1025u * 70u);

    for (const auto* table : { &down, &up })
    {
        const int k = table->halfWidth, width = 2 * k;

        for (int r : { 0, 1, 333, 512, 1023, 1024 })
        {
            double sum = 0.0;
            for (int j = 0; j < width; ++j)
                sum += table->row (r)[j];
            EXPECT_NEAR (sum, 1.0, 1.0e-12) << r;
        }

        // Row 0 puts the output on input sample i, tap k - 1: the largest, with the row symmetric
        // about it. The last row is the first one input sample on.
        const double* first = table->row (0);
        const double* last = table->row (1024);
        EXPECT_EQ (std::max_element (first, first + width) - first, k - 1);

        for (int d = 1; d < k; ++d)
            EXPECT_NEAR (first[k - 1 - d], first[k - 1 + d], 1.0e-15) << d;

        for (int j = 1; j < width; ++j)
            EXPECT_NEAR (last[j], first[j - 1], 1.0e-15) << j;
    }
}

TEST (BounceConversion, resampledSamplesBlendTheTwoNearestRowsOverTheirNeighbours)
{
    // Each output sample m lies at input position m x ratio: it is A + (B - A) a, A and B the inner
    // products of the 2K input samples around it with the rows on either side of its phase, and a
    // how far it lies between them. Outside the bounce the input is silence: the first output
    // sample reads K - 1 zeros and the bounce's first K + 1 samples.
    ExportFolder temp;
    const auto in = temp.file ("bounce.wav"), out = temp.file ("out.wav");
    const auto input = gridNoise (3001, 16, 17);
    ASSERT_TRUE (writeAudioFile (in, { input }, 48000.0, 32));
    expectWrittenAs (convert (in, out, { 0, 44100, 32, false }), out, 44100.0, 1, 32, true, 2757);

    const auto written = readAudioFile (out);
    ASSERT_EQ (written.size(), 1u);
    ASSERT_EQ (written[0].size(), 2757u);

    const double ratio = 48000.0 / 44100.0;
    const SincTable table (ratio);
    const int k = table.halfWidth;
    const auto at = [&] (int64_t i) { return i >= 0 && i < (int64_t) input.size() ? (double) input[(size_t) i] : 0.0; };

    for (const int64_t m : { 0, 1, 2, 1000, 1377, 2755, 2756 })
    {
        const double pos = (double) m * ratio;
        const auto i = (int64_t) std::floor (pos);
        const double p = 1024.0 * (pos - (double) i);
        const int r = std::min ((int) p, 1023);
        double a = 0.0, b = 0.0;

        for (int j = 0; j < 2 * k; ++j)
        {
            a += at (i - k + 1 + j) * table.row (r)[j];
            b += at (i - k + 1 + j) * table.row (r + 1)[j];
        }

        EXPECT_NEAR (written[0][(size_t) m], a + (b - a) * (p - r), 1.0e-6) << m;
    }
}

TEST (BounceConversion, ditherMovesEachSampleAtMostOneStepTheSameOnEveryRun)
{
    ExportFolder temp;
    const auto in = temp.file ("bounce.wav");
    const int64_t n = 50000;
    auto signal = sine (n, 440.0, 48000.0, 0.3f);
    const auto noise = gridNoise (n, 24, 8);

    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::round ((signal[i] + 0.001f * noise[i]) * 8388608.0f) / 8388608.0f;

    ASSERT_TRUE (writeAudioFile (in, { signal }, 48000.0, 24));
    const auto a = temp.file ("a.wav"), b = temp.file ("b.wav"), plain = temp.file ("plain.wav");
    expectWrittenAs (convert (in, a, { 0, 0, 16, true }), a, 48000.0, 1, 16, false, n);
    expectWrittenAs (convert (in, b, { 0, 0, 16, true }), b, 48000.0, 1, 16, false, n);
    expectWrittenAs (convert (in, plain, { 0, 0, 16, false }), plain, 48000.0, 1, 16, false, n);

    EXPECT_EQ (bytesOf (a), bytesOf (b));  // a fixed seed

    // A missing or unreadable file fails here rather than crashing the test program.
    const auto sourceFile = readInts (in), ditheredFile = readInts (a), roundedFile = readInts (plain);
    ASSERT_EQ (sourceFile.size(), 1u);
    ASSERT_EQ (ditheredFile.size(), 1u);
    ASSERT_EQ (roundedFile.size(), 1u);
    const auto& source = sourceFile[0];
    const auto& dithered = ditheredFile[0];
    const auto& rounded = roundedFile[0];
    ASSERT_EQ (dithered.size(), source.size());
    ASSERT_EQ (rounded.size(), source.size());
    int moved = 0;

    for (size_t i = 0; i < source.size(); ++i)
    {
        // Plain rounding: the 24-bit value over 256, ties to even.
        const auto expected = (int) std::nearbyint ((double) (source[i] >> 8) / 256.0);
        ASSERT_EQ (rounded[i] >> 16, expected) << i;
        ASSERT_LE (std::abs ((dithered[i] >> 16) - expected), 1) << i;
        moved += (dithered[i] >> 16) != expected;
    }

    EXPECT_GT (moved, (int) n / 10);  // the dither is really there
}

TEST (BounceConversion, ditherIsTriangularOverOneStepEitherWay)
{
    // Float samples exactly on the 16-bit grid: only the dither moves them. A triangular value
    // between -1 and +1 step passes half a step one time in eight either way; rectangular dither of
    // one step would move none, of two steps one in four either way.
    ExportFolder temp;
    const auto in = temp.file ("bounce.wav"), out = temp.file ("out.wav");
    const int64_t n = 200000;
    ASSERT_TRUE (writeAudioFile (in, { gridNoise (n, 16, 16) }, 48000.0, 32));
    expectWrittenAs (convert (in, out, { 0, 0, 16, true }), out, 48000.0, 1, 16, false, n);

    const auto source = readAudioFile (in);
    const auto written = readInts (out);
    ASSERT_EQ (source.size(), 1u);
    ASSERT_EQ (written.size(), 1u);
    ASSERT_EQ (source[0].size(), (size_t) n);
    ASSERT_EQ (written[0].size(), (size_t) n);

    int64_t up = 0, down = 0;

    for (size_t i = 0; i < (size_t) n; ++i)
    {
        const auto step = (written[0][i] >> 16) - (int) std::lround (source[0][i] * 32768.0f);
        ASSERT_LE (std::abs (step), 1) << i;
        up += step > 0;
        down += step < 0;
    }

    EXPECT_NEAR ((double) up / (double) n, 0.125, 0.005);
    EXPECT_NEAR ((double) down / (double) n, 0.125, 0.005);
}

TEST (BounceConversion, clampsFloatBeyondFullScale)
{
    ExportFolder temp;
    const auto in = temp.file ("bounce.wav");
    ASSERT_TRUE (writeAudioFile (in, { { 1.5f, -1.5f, 1.0f, -1.0f, 0.25f } }, 48000.0, 32));
    const auto out = temp.file ("out.wav");
    expectWrittenAs (convert (in, out, { 0, 0, 16, false }), out, 48000.0, 1, 16, false, 5);

    const auto written = readInts (out);
    ASSERT_EQ (written.size(), 1u);
    std::vector<int> values;
    for (const int v : written[0])
        values.push_back (v >> 16);

    EXPECT_EQ (values, (std::vector<int> { 32767, -32768, 32767, -32768, 8192 }));
}

TEST (BounceConversion, refusesWithClearTextsAndWritesNothing)
{
    ExportFolder temp;
    const auto bounce = temp.file ("bounce.wav"), recording = temp.file ("alice.wav");
    ASSERT_TRUE (writeAudioFile (bounce, { gridNoise (1000, 16, 9) }, 48000.0, 16));
    ASSERT_TRUE (writeAudioFile (recording, { gridNoise (1000, 16, 10) }, 48000.0, 16));
    ASSERT_TRUE (temp.file ("sub").createDirectory());
    ASSERT_TRUE (bounce.createSymbolicLink (temp.file ("link.wav"), false));
    ASSERT_TRUE (temp.file ("notes.txt").replaceWithText ("not audio"));
    const auto bounceBytes = bytesOf (bounce), recordingBytes = bytesOf (recording);
    const auto before = temp.entries();

    struct Case
    {
        juce::File in, out;
        ExportFormat format;
        juce::String error;
    };

    const Case cases[] {
        { bounce, temp.file ("link.wav"), {}, "won't write over link.wav" },
        { bounce, temp.file ("sub/../bounce.wav"), {}, "won't write over bounce.wav" },
        { bounce, temp.file ("sub/../alice.wav"), {}, "won't write over the original alice.wav" },
        { temp.file ("notes.txt"), temp.file ("out.wav"), {}, "couldn't read the bounce of out.wav" },
        { temp.file ("missing.wav"), temp.file ("out.wav"), {}, "couldn't read the bounce of out.wav" },
        { temp.file ("sub"), temp.file ("out.wav"), {}, "couldn't read the bounce of out.wav" },
        { bounce, temp.file ("out.wav"), { 0, 1, 16, true }, "couldn't write out.wav at 1 Hz (rates from 8000 to 384000 Hz only)" },
        { bounce, temp.file ("out.wav"), { 0, 400000, 16, true }, "couldn't write out.wav at 400000 Hz (rates from 8000 to 384000 Hz only)" },
        { bounce, temp.file ("notes.txt/out.wav"), {}, "couldn't write " + temp.file ("notes.txt/out.wav").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        const auto r = convert (c.in, c.out, c.format, 0, { recording });
        EXPECT_FALSE (r.ok);
        EXPECT_EQ (r.error, c.error);
        EXPECT_EQ (r.length, 0);
    }

    // An unreadable bounce leaves every field 0.
    const auto unreadable = convert (temp.file ("notes.txt"), temp.file ("out.wav"), {});
    EXPECT_EQ (unreadable.sampleRate, 0.0);
    EXPECT_EQ (unreadable.channels, 0);

    EXPECT_EQ (temp.entries(), before);
    EXPECT_EQ (bytesOf (bounce), bounceBytes);
    EXPECT_EQ (bytesOf (recording), recordingBytes);
}

// A rate so far from the output's that no converter can be made used to be written unconverted,
// under the output's rate. (The input's byte rate must fit its header: the framework's writer
// overflows past 2^31 bytes a second.)
TEST (BounceConversion, refusesARateItCannotConvertFrom)
{
    ExportFolder temp;
    const auto in = temp.file ("odd.wav");
    ASSERT_TRUE (writeAudioFile (in, { gridNoise (500, 16, 15) }, 1.0e9, 16));

    const auto r = convert (in, temp.file ("out.wav"), { 0, 8000, 16, true });
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "couldn't write out.wav at 8000 Hz from 1000000000 Hz");
    EXPECT_EQ (temp.entries(), juce::StringArray ("odd.wav"));
}

TEST (BounceConversion, namesTheFormatWhenNoWriterTakesIt)
{
    ExportFolder temp;
    const auto in = temp.file ("ten.wav");
    std::vector<std::vector<float>> channels (10, gridNoise (500, 16, 11));
    ASSERT_TRUE (writeAudioFile (in, channels, 48000.0, 24));

    // FLAC carries at most eight channels.
    const auto r = convert (in, temp.file ("out.flac"), { 2, 0, 0, true });
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "couldn't write out.flac as FLAC (48.0 kHz, 24-bit)");
    EXPECT_EQ (r.channels, 10);
    EXPECT_FALSE (temp.file ("out.flac").exists());
    EXPECT_EQ (temp.entries(), juce::StringArray ("ten.wav"));
}

// A re-export used to delete the good file first and write in place: a full disk left a truncated
// file, and errors in the last buffer or the header rewrite were thrown away and reported as success.
TEST (BounceConversion, aFullDiskKeepsTheEarlierFileAndSaysSo)
{
    ExportFolder temp;
    const auto in = temp.file ("bounce.wav"), out = temp.file ("out.wav");
    ASSERT_TRUE (writeAudioFile (in, { gridNoise (33768, 16, 12), gridNoise (33768, 16, 13) }, 48000.0, 16));
    ASSERT_TRUE (convert (in, out, { 0, 0, 16, true }).ok);
    const auto good = bytesOf (out);
    const auto before = temp.entries();

    // 24-bit stereo: a first block of 196608 bytes goes straight to the disk, the last 6000 bytes wait
    // in the stream's buffer until the writer finishes. Fail the first block, then only that buffer.
    for (const int64_t limit : { (int64_t) 20000, (int64_t) 196608 + 44 + 1000 })
    {
        const auto error = runWithFileSizeLimit (limit, [&]
        {
            const auto r = convert (in, out, { 0, 0, 24, true });
            return r.ok ? juce::String ("ok") : r.error;
        });

        EXPECT_EQ (error, "couldn't write out.wav (it is larger than this process may write)") << "limit " << limit;
        EXPECT_EQ (bytesOf (out), good);
        EXPECT_EQ (temp.entries(), before);  // no temporary file left behind
    }
}

TEST (BounceConversion, reportsProgressPerBlockUpToOne)
{
    ExportFolder temp;
    const auto in = temp.file ("bounce.wav");
    ASSERT_TRUE (writeAudioFile (in, { gridNoise (100000, 16, 14) }, 48000.0, 16));

    std::vector<float> fractions;
    const auto r = convertBounceFile (formatManager(), in, temp.file ("out.wav"), { 0, 44100, 16, true }, 0,
                                      [&] (float f)
                                      {
                                          fractions.push_back (f);
                                          return true;
                                      },
                                      {});
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (fractions.size(), 3u);  // 91875 frames in blocks of 32768
    EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
    EXPECT_EQ (fractions.back(), 1.0f);
}
