// Plays a 4-track Timed plan of a 10-minute conversation (fades, crossfades, clip and track gains,
// pans, room tone) through SessionSource in callbacks of 256 samples at 48 kHz, as the device thread
// does, meter included, and prints how much of a block's real-time duration one callback takes.
#include "audio/SessionSource.h"
#include "BenchSupport.h"

#include <cstdio>

using namespace vl;

static constexpr double rate = 48000.0;
static constexpr int blockSize = 256;

int main()
{
    std::mt19937 random (5);
    SessionSource source;
    source.prepareToPlay (blockSize, rate);
    auto session = bench::makeNoiseSession (4, 180.0, rate, random);
    source.setPlan (buildRenderPlan (session, bench::addConversation (session, 330, random), true));
    const auto length = source.getTotalLength();

    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::AudioSourceChannelInfo info (buffer);
    double sink = 0.0;

    const int64_t blocks = (length + blockSize - 1) / blockSize;
    const double median = bench::medianSeconds (5, [&]
    {
        source.playRange (0, -1);
        while (source.playing.load())
        {
            source.getNextAudioBlock (info);
            sink += buffer.getSample (0, 17);
        }
    }) / (double) blocks;

    const double blockSeconds = blockSize / rate;
    std::printf ("playback callback, 4 tracks, %.1f min, %d samples at 48 kHz, meter included: %.1f us per block, "
                 "%.2f %% of the block's %.2f ms\n",
                 (double) length / rate / 60.0, blockSize, median * 1.0e6, 100.0 * median / blockSeconds,
                 blockSeconds * 1000.0);
    return std::isnan (sink) ? 1 : 0;
}
