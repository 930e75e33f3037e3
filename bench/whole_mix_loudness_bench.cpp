// Times the whole-mix loudness measurement of a 4-track Timed plan one hour long (fades, crossfades,
// clip and track gains, pans, room tone) against rendering the same plan in the same blocks and
// measuring it with libebur128 (momentary, short-term, integrated, range and true peak), in the same
// run. The goal is at most 1.2 times the reference's time.
#include "BenchSupport.h"
#include "main/WholeMixLoudness.h"
#include "tests/support/Ebur128Reference.h"


#include <cstdio>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;
constexpr int runs = 3;

double measureWithLibebur128 (const RenderPlan& plan)
{
    test::Ebur128Reference reference (rate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                                                | EBUR128_MODE_TRUE_PEAK);
    renderMixInBlocks (plan, {}, [&] (const float* left, const float* right, int n) { reference.add (left, right, n); });
    return reference.integrated();
}
} // namespace

int main()
{
    std::mt19937 random (11);
    auto session = bench::makeNoiseSession (4, 300.0, rate, random);
    const auto layout = bench::addConversation (session, 2000, random);
    const auto plan = buildRenderPlan (session, layout, true);

    WholeMixLoudness ours;
    double reference = 0.0;
    const double oursSeconds = bench::medianSeconds (runs, [&] { measureWholeMix (*plan, {}, ours); });
    const double referenceSeconds = bench::medianSeconds (runs, [&] { reference = measureWithLibebur128 (*plan); });

    std::printf ("whole-mix loudness, 4 tracks, %.1f min at 48 kHz: %.2f s (render + libebur128 %.2f s): "
                 "%.2f x the reference's time (goal at most 1.2)\n",
                 (double) plan->length / rate / 60.0, oursSeconds, referenceSeconds, oursSeconds / referenceSeconds);
    std::printf ("  integrated %.2f / %.2f LUFS (ours / libebur128)\n", ours.integrated, reference);
    return 0;
}
