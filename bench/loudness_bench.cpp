// Times the loudness meter over 20 minutes of stereo 48 kHz with the true peak on, as the whole-mix
// measurement runs it, against libebur128 measuring the same samples (integrated, range, momentary,
// short-term and true peak) in the same run. Two signals: speech-like programme material, and
// steady white noise, where no stretch of samples can be skipped by the true peak.
#include "audio/LoudnessMeter.h"
#include "BenchSupport.h"
#include "tests/support/ProgrammeMaterial.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using vl::test::StereoSignal;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 32768;
constexpr int repeats = 10;  // a two-minute signal played ten times: 20 minutes
constexpr int runs = 3;

struct Readings
{
    double integrated, range, truePeakDb;
};

Readings runMeter (const StereoSignal& s)
{
    vl::LoudnessMeter meter;
    meter.prepare (rate);
    for (int r = 0; r < repeats; ++r)
        for (int i = 0; i < s.size(); i += block)
            meter.process (s.left.data() + i, s.right.data() + i, std::min (block, s.size() - i));
    meter.finish();
    return { meter.getIntegrated(), meter.getLoudnessRange(), meter.getTruePeakDb() };
}

Readings runLibebur128 (const std::vector<float>& interleaved)
{
    ebur128_state* state = ebur128_init (2, (unsigned long) rate,
                                         EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                                             | EBUR128_MODE_TRUE_PEAK);
    const size_t frames = interleaved.size() / 2;
    for (int r = 0; r < repeats; ++r)
        for (size_t i = 0; i < frames; i += block)
            ebur128_add_frames_float (state, interleaved.data() + 2 * i, std::min<size_t> (block, frames - i));

    Readings readings {};
    double left = 0.0, right = 0.0;
    ebur128_loudness_global (state, &readings.integrated);
    ebur128_loudness_range (state, &readings.range);
    ebur128_true_peak (state, 0, &left);
    ebur128_true_peak (state, 1, &right);
    readings.truePeakDb = 20.0 * std::log10 (std::max (left, right));
    ebur128_destroy (&state);
    return readings;
}

void compare (const char* name, const StereoSignal& s)
{
    std::vector<float> interleaved (2 * (size_t) s.size());
    for (size_t i = 0; i < (size_t) s.size(); ++i)
    {
        interleaved[2 * i] = s.left[i];
        interleaved[2 * i + 1] = s.right[i];
    }

    Readings ours {}, theirs {};
    const double meterSeconds = vl::bench::medianSeconds (runs, [&] { ours = runMeter (s); });
    const double referenceSeconds = vl::bench::medianSeconds (runs, [&] { theirs = runLibebur128 (interleaved); });

    std::printf ("loudness meter, 20 min stereo 48 kHz with true peak, %s: %.3f s (libebur128 %.3f s): "
                 "%.2f x libebur128's speed\n",
                 name, meterSeconds, referenceSeconds, referenceSeconds / meterSeconds);
    std::printf ("  integrated %.3f / %.3f LUFS, range %.2f / %.2f LU, true peak %.2f / %.2f dBTP"
                 " (ours / libebur128)\n",
                 ours.integrated, theirs.integrated, ours.range, theirs.range, ours.truePeakDb, theirs.truePeakDb);
}
} // namespace

int main()
{
    const double seconds = 1200.0 / repeats;
    compare ("speech-like programme", vl::test::makeProgrammeMaterial (seconds, rate, 1));

    StereoSignal noise;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    for (int i = 0; i < (int) (seconds * rate); ++i)
    {
        noise.left.push_back (uniform (random));
        noise.right.push_back (uniform (random));
    }
    compare ("steady white noise", noise);
    return 0;
}
