// The meter against libebur128, the reference implementation that broadcasters' tools agree with.
#include "audio/LoudnessMeter.h"
#include "tests/support/ProgrammeMaterial.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <vector>

using namespace vl;
using vl::test::StereoSignal;

namespace
{
// libebur128's readings of one stereo signal: integrated loudness, loudness range and the louder
// channel's true peak in dB.
struct Reference
{
    double integrated = 0.0, range = 0.0, truePeakDb = 0.0;
};

Reference measureWithLibebur128 (const StereoSignal& s, double sampleRate)
{
    ebur128_state* state = ebur128_init (2, (unsigned long) sampleRate,
                                         EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    // libebur128 takes interleaved frames, left then right, so the two channels are woven into one
    // buffer of twice the length.
    std::vector<float> interleaved (2 * (size_t) s.size());
    for (size_t i = 0; i < (size_t) s.size(); ++i)
    {
        interleaved[2 * i] = s.left[i];
        interleaved[2 * i + 1] = s.right[i];
    }
    ebur128_add_frames_float (state, interleaved.data(), (size_t) s.size());

    Reference r;
    double left = 0.0, right = 0.0;
    ebur128_loudness_global (state, &r.integrated);
    ebur128_loudness_range (state, &r.range);
    ebur128_true_peak (state, 0, &left);
    ebur128_true_peak (state, 1, &right);
    // The true peak comes back as a linear amplitude for each channel; the louder one is
    // converted, so 0.5 reads about -6.02 dB.
    r.truePeakDb = 20.0 * std::log10 (std::max (left, right));
    ebur128_destroy (&state);
    return r;
}

LoudnessMeter measure (const StereoSignal& s, double sampleRate)
{
    LoudnessMeter meter;
    meter.prepare (sampleRate);
    // The signal is fed in chunks of 32768 frames, the last one shorter, and then finished so the
    // final samples reach the true peak.
    for (int i = 0; i < s.size(); i += 32768)
        meter.process (s.left.data() + i, s.right.data() + i, std::min (32768, s.size() - i));
    meter.finish();
    return meter;
}
} // namespace

TEST (LoudnessMeterReference, agreesWithLibebur128OnProgrammeMaterial)
{
    // Three seeds give three different 240 s programmes, and the trace names the seed of any that
    // fails.
    for (uint32_t seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE (seed);
        const auto programme = vl::test::makeProgrammeMaterial (240.0, 48000.0, seed);
        const auto meter = measure (programme, 48000.0);
        const auto reference = measureWithLibebur128 (programme, 48000.0);

        // Each reading may differ from the reference by a set margin: 0.05 LU for integrated
        // loudness, 0.2 LU for range and 0.3 dB for true peak.
        EXPECT_NEAR (meter.getIntegrated(), reference.integrated, 0.05);
        EXPECT_NEAR (meter.getLoudnessRange(), reference.range, 0.2);
        EXPECT_NEAR (meter.getTruePeakDb(), reference.truePeakDb, 0.3);
    }
}

// The K-weighting is designed for each rate: tones low, mid and high in the band read what
// libebur128 reads at the common rates.
TEST (LoudnessMeterReference, kWeightingAgreesAcrossRates)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (double hz : { 40.0, 100.0, 1000.0, 5000.0, 15000.0 })
        {
            SCOPED_TRACE (std::to_string (sampleRate) + " Hz rate, " + std::to_string (hz) + " Hz tone");
            StereoSignal s;
            for (int i = 0; i < (int) (5.0 * sampleRate); ++i)
            {
                const auto v = (float) (0.1 * std::sin (6.283185307179586 * hz * i / sampleRate));
                s.left.push_back (v);
                // The right channel at half the left's amplitude keeps the two channels different.
                s.right.push_back (0.5f * v);
            }
            const double reference = measureWithLibebur128 (s, sampleRate).integrated;
            // Three rates and five tones make 15 checks in all, each within 0.02 LU of libebur128.
            EXPECT_NEAR (measure (s, sampleRate).getIntegrated(), reference, 0.02);
        }
}
