#include "TimelineTestKit.h"

#include "timeline/WavePeaks.h"
#include "tests/support/QuickDistributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vl;

namespace
{
std::vector<float> noise (size_t length, uint32_t seed)
{
    std::mt19937 random (seed);
    vl::test::QuickUniform<float> value (-1.0f, 1.0f);
    std::vector<float> samples (length);
    for (auto& s : samples)
        s = value (random) * value (random);
    return samples;
}
} // namespace

TEST (WavePeaks, levelsAnswerEveryRunOfBlocksExactly)
{
    for (size_t blocks : { (size_t) 0, (size_t) 1, (size_t) 17, (size_t) 1000, (size_t) 4099 })
    {
        std::vector<float> mins (blocks), maxs (blocks);
        const auto values = noise (2 * blocks, (uint32_t) blocks);
        for (size_t k = 0; k < blocks; ++k)
        {
            mins[k] = -std::abs (values[2 * k]);
            maxs[k] = std::abs (values[2 * k + 1]);
        }
        const PeakLevels levels (mins, maxs);

        std::mt19937 random (7);
        std::uniform_int_distribution<int64_t> edge (-3, (int64_t) blocks + 3);
        for (int run = 0; run < 500; ++run)
        {
            const auto a = edge (random), b = edge (random);
            WaveRange expected;
            for (auto k = std::max<int64_t> (0, a); k < std::min<int64_t> (b, (int64_t) blocks); ++k)
            {
                expected.lo = std::min (expected.lo, mins[(size_t) k]);
                expected.hi = std::max (expected.hi, maxs[(size_t) k]);
            }
            const auto r = levels.range (a, b);
            ASSERT_EQ (r.lo, expected.lo) << blocks << " blocks, " << a << ".." << b;
            ASSERT_EQ (r.hi, expected.hi) << blocks << " blocks, " << a << ".." << b;
        }
    }
}

TEST (WavePeaks, rawAndPeakColumnsAgree)
{
    // A column's min and max read from the samples and from the 256-sample peaks are the same
    // wherever the column covers whole blocks.
    auto track = test::makeTrack ("noise", noise (48000, 3));
    test::computePeaks (track);
    TimelineView view;
    for (int64_t width : { 256, 512, 768, 2560, 25600 })
        for (int64_t from = 0; from + width <= 48000; from += width)
        {
            const auto raw = sampleRange (track.audio->data(), track.audio->size(), from, from + width);
            const auto column = view.waveformColumn (track, from, from + width);
            ASSERT_EQ (column.lo, raw.lo) << width << " at " << from;
            ASSERT_EQ (column.hi, raw.hi) << width << " at " << from;
        }

    // 511 samples are read one by one, 512 through the blocks they touch: a peak just before the
    // column is seen only by the second.
    std::vector<float> spike (2000);
    spike[50] = 0.9f;
    auto spiky = test::makeTrack ("spike", spike);
    test::computePeaks (spiky);
    EXPECT_EQ (view.waveformColumn (spiky, 100, 611).hi, 0.0f);
    EXPECT_EQ (view.waveformColumn (spiky, 100, 612).hi, 0.9f);
    EXPECT_EQ (view.waveformColumn (spiky, 1900, 2400).hi, 0.0f);  // past the end: nothing read
}

TEST (WavePeaks, scaleAndFloor)
{
    const WaveScale db { -66.0f, 66.0f, true };
    EXPECT_EQ (db (0.0f), 0.0f);
    EXPECT_EQ (db (0.0005f), 0.0f);  // below the floor
    EXPECT_EQ (db (1.0f), 1.0f);
    EXPECT_EQ (db (-2.0f), -1.0f);
    EXPECT_NEAR (db (0.5f), (20 * std::log10 (0.5) + 66) / 66, 1e-6);
    const WaveScale root { -66.0f, 66.0f, false };
    EXPECT_FLOAT_EQ (root (0.25f), 0.5f);
    EXPECT_FLOAT_EQ (root (-0.25f), -0.5f);

    struct Case
    {
        std::vector<float> peaks;  // both ways alike
        float floor;
    };
    const Case cases[] = {
        { {}, -66.0f },
        { std::vector<float> (100, 0.0f), -66.0f },   // silence
        { std::vector<float> (100, 1e-5f), -84.0f },  // quiet: no lower than -84
        { std::vector<float> (100, 0.9f), -40.0f },   // loud: no higher than -40
        { std::vector<float> (100, 0.001f), -56.0f },
    };
    for (const auto& c : cases)
    {
        std::vector<float> mins (c.peaks.size());
        for (size_t k = 0; k < mins.size(); ++k)
            mins[k] = -c.peaks[k];
        EXPECT_NEAR (waveformDbFloorOf (mins, c.peaks), c.floor, 1e-3) << c.peaks.size();
    }

    // A tenth of the blocks decide: 10 silent blocks of 100 leave the floor to the quiet ones.
    std::vector<float> mostlyQuiet (100, 0.001f);
    std::fill (mostlyQuiet.begin(), mostlyQuiet.begin() + 10, 0.0f);
    EXPECT_NEAR (waveformDbFloorOf (std::vector<float> (100), mostlyQuiet), -56.0f, 1e-3);
    std::fill (mostlyQuiet.begin(), mostlyQuiet.begin() + 11, 0.0f);
    EXPECT_EQ (waveformDbFloorOf (std::vector<float> (100), mostlyQuiet), -66.0f);
}

TEST (WavePeaks, levelsAreKnownByTheirRecordingNotByTheirVectors)
{
    // The levels used to be recognised by the address and size of the track's peak vectors, so
    // peaks rewritten in place (same vectors, same size) were drawn stale.
    TimelineView view;
    auto track = test::makeTrack ("anna", std::vector<float> (25600, 0.25f));
    test::computePeaks (track);
    EXPECT_EQ (view.waveformColumn (track, 0, 25600).hi, 0.25f);

    // A new recording of the same length, its peaks written over the old ones in place.
    auto louder = test::makeTrack ("anna", std::vector<float> (25600, 0.75f));
    test::computePeaks (louder);
    const auto* vectorBefore = track.peakMax.data();
    track.audio = louder.audio;
    std::copy (louder.peakMax.begin(), louder.peakMax.end(), track.peakMax.begin());
    ASSERT_EQ (track.peakMax.data(), vectorBefore);
    EXPECT_EQ (view.waveformColumn (track, 0, 25600).hi, 0.75f);

    // The same recording's peaks in other vectors (a copied or moved track) are still its own.
    const Track copy = track;
    EXPECT_EQ (view.waveformColumn (copy, 0, 25600).hi, 0.75f);

    // A track without a recording has only its peaks to go by.
    Track bare;
    bare.peakMin.assign (100, -0.5f);
    bare.peakMax.assign (100, 0.5f);
    EXPECT_EQ (view.waveformColumn (bare, 0, 25600).hi, 0.5f);
    std::fill (bare.peakMax.begin(), bare.peakMax.end(), 0.125f);
    EXPECT_EQ (view.waveformColumn (bare, 0, 25600).hi, 0.125f);
}
