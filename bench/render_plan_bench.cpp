// Renders a 60-minute, 4-track Timed plan of about 2,000 lines (fades of every shape, crossfades,
// clip and track gains, pans, room tone) in blocks of 512 samples, as the audio thread does, and
// prints the speed as a multiple of real time.
#include "BenchSupport.h"

#include <cstdio>

using namespace vl;

static constexpr double rate = 48000.0;

int main()
{
    std::mt19937 random (11);
    auto session = bench::makeNoiseSession (4, 180.0, rate, random);
    const auto layout = bench::addConversation (session, 2000, random);
    const auto plan = buildRenderPlan (session, layout, true);

    size_t items = 0;
    for (const auto& track : plan->tracks)
        items += track.items.size();

    const int32_t block = 512;
    std::vector<float> left (block), right (block), scratch (block), peaks (plan->tracks.size());
    double sink = 0.0;

    const double median = bench::medianSeconds (3, [&]
    {
        for (int64_t position = 0; position < plan->length; position += block)
        {
            plan->render (position, block, left.data(), right.data(), scratch.data(), peaks.data());
            sink += left[7] + right[300] + peaks[0];
        }
    });

    const double audioSeconds = (double) plan->length / rate;
    std::printf ("render plan, %zu tracks, %zu items, %.1f min in blocks of %d: %.3f s per pass, %.0f x real time\n",
                 plan->tracks.size(), items, audioSeconds / 60.0, block, median, audioSeconds / median);
    return std::isnan (sink) ? 1 : 0;
}
