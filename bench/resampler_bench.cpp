// Times vl::Resampler converting ten minutes of mono float audio, fed in the loader's blocks of
// 65536 samples, against libsoxr at its high quality setting (one thread) on the same input in the
// same run. Prints our speed as a fraction of libsoxr's.
#include "analysis/Resampler.h"
#include "BenchSupport.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace vl;

namespace
{
// Compares vl::Resampler with libsoxr on one repeatable input per conversion. makeInput builds the
// signal. ourSeconds and soxrSeconds each create their converter inside the timed span, feed it
// block-sized pieces and return the elapsed seconds, passing the count of samples produced back
// through an out parameter. main runs the two alternately five times per conversion and reports
// medians, then times the narrower Resampler kernels this CPU supports. block is the piece size
// both converters are fed.
constexpr size_t block = 65536;

// Builds two sinusoids at 0.07 and 0.61 radians per sample plus Gaussian noise with deviation
// 0.05, from a fixed seed, so every call yields the same samples; 44.1 kHz for 600 s gives
// 26,460,000 samples.
std::vector<float> makeInput (double rate, double seconds)
{
    std::vector<float> x ((size_t) (rate * seconds));
    std::mt19937 random (1);
    std::normal_distribution<float> noise (0.0f, 0.05f);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] =
            0.3f * (float) std::sin (0.07 * (double) i) + 0.2f * (float) std::sin (0.61 * (double) i) + noise (random);

    return x;
}

double ourSeconds (const std::vector<float>& in, double from, double to, size_t& outCount,
                   Resampler::Kernel kernel = Resampler::Kernel::widest)
{
    const auto begin = bench::Clock::now();
    Resampler r (from, to, kernel);
    outCount = 0;

    for (size_t p = 0; p < in.size(); p += block)
    {
        const auto n = std::min (block, in.size() - p);
        // Each block is appended to the pending input, and inputCount grows by its length, before
        // process is asked for outputTarget.
        r.inputs[0].insert (r.inputs[0].end(), in.begin() + (std::ptrdiff_t) p, in.begin() + (std::ptrdiff_t) (p + n));
        r.inputCount += (int64_t) n;
        r.process (r.outputTarget());
        outCount += r.outputs[0].size();
    }

    // The halfLength + 1 trailing zeros are not added to inputCount; the process call after them
    // yields the last outputs.
    r.inputs[0].insert (r.inputs[0].end(), (size_t) r.halfLength + 1, 0.0f);
    r.process (r.outputTarget());
    outCount += r.outputs[0].size();
    return bench::secondsSince (begin);
}

double soxrSeconds (const std::vector<float>& in, double from, double to, size_t& outCount)
{
    const auto begin = bench::Clock::now();
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    // Limits libsoxr to one thread.
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t error = nullptr;
    auto* soxr = soxr_create (from, to, 1, &error, &io, &quality, &runtime);
    // Holds one block's worth of output plus 64; 96 kHz to 48 kHz gives 32,768 + 64 = 32,832
    // floats.
    std::vector<float> out ((size_t) ((double) block * to / from) + 64);
    outCount = 0;

    for (size_t p = 0; p <= in.size(); p += block)
    {
        const auto n = std::min (block, in.size() - p);
        size_t used = 0, made = 0;
        // A null input at the end flushes.
        soxr_process (soxr, n > 0 ? in.data() + p : nullptr, n, &used, out.data(), out.size(), &made);
        outCount += made;

        while (n == 0 && made > 0)
        {
            soxr_process (soxr, nullptr, 0, nullptr, out.data(), out.size(), &made);
            outCount += made;
        }
    }

    soxr_delete (soxr);
    return bench::secondsSince (begin);
}

} // namespace

int main()
{
    const double seconds = 600.0;
    const double conversions[][2] { { 44100.0, 48000.0 }, { 96000.0, 48000.0 } };

    for (const auto& c : conversions)
    {
        const auto input = makeInput (c[0], seconds);
        std::vector<double> ours, theirs;
        size_t ourCount = 0, theirCount = 0;

        // Alternating the two in each run exposes both to the same machine state. Only the counts
        // from the last run are printed.
        for (int run = 0; run < 5; ++run)
        {
            ours.push_back (ourSeconds (input, c[0], c[1], ourCount));
            theirs.push_back (soxrSeconds (input, c[0], c[1], theirCount));
        }

        // b / a is our speed relative to libsoxr's: a = 0.5 s and b = 1.0 s prints 2.00.
        const double a = bench::median (ours), b = bench::median (theirs);
        std::printf ("resampler %g -> %g Hz, %g s mono: %.3f s (%.0fx real time), libsoxr HQ %.3f s: "
                     "%.2f of libsoxr's speed (%zu vs %zu samples)\n",
                     c[0], c[1], seconds, a, seconds / a, b, b / a, ourCount, theirCount);

        // The narrower kernels, for machines without the widest.
        const std::pair<Resampler::Kernel, const char*> kernels[] { { Resampler::Kernel::avx2, "AVX2" },
                                                                    { Resampler::Kernel::sse, "SSE" } };
        for (const auto& [kernel, name] : kernels)
        {
            // Kernels this CPU cannot run are skipped, not timed.
            if (! Resampler::canRun (kernel))
                continue;

            std::vector<double> times;
            for (int run = 0; run < 3; ++run)
                times.push_back (ourSeconds (input, c[0], c[1], ourCount, kernel));

            std::printf ("    with %s only: %.3f s, %.2f of libsoxr's speed\n", name, bench::median (times),
                         b / bench::median (times));
        }
    }

    return 0;
}
