// Plays a 4-track Timed plan of a 10-minute conversation (fades, crossfades, clip and track gains,
// pans, room tone) through SessionSource in callbacks of 256 samples at 48 kHz, as the device thread
// does, meter included, and prints how much of a block's real-time duration one callback takes.
#include "audio/SessionSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

std::shared_ptr<const RenderPlan> makePlan (std::mt19937& random)
{
    Session session;
    session.sampleRate = rate;
    session.roomTone = true;
    session.edit.rules.fade = 0.01f;

    std::normal_distribution<float> noise (0.0f, 0.05f);
    const int tracks = 4;
    for (int t = 0; t < tracks; ++t)
    {
        auto audio = std::make_shared<TrackAudio>();
        audio->samples.resize ((size_t) (180.0 * rate));
        for (size_t i = 0; i < audio->samples.size(); ++i)
            audio->samples[i] = 0.2f * (float) std::sin (0.0371 * (double) i * (t + 1)) + noise (random);

        auto tone = std::make_shared<RoomTone>();
        tone->loop.resize ((size_t) (4.0 * rate));
        for (auto& s : tone->loop)
            s = 0.1f * noise (random);

        Track track;
        track.audio = std::move (audio);
        track.roomTone = std::move (tone);
        track.gain = -1.5f * (float) t;
        track.pan = -0.6f + 0.4f * (float) t;
        session.tracks.push_back (std::move (track));
        session.edit.syncs.push_back ({});
    }

    // Lines from anywhere in the recordings, one after another with gaps from -0.3 to 0.5 s.
    const int64_t recording = session.tracks[0].audio->size();
    std::uniform_int_distribution<int> speaker (0, tracks - 1), percent (0, 99);
    std::uniform_real_distribution<double> lineSeconds (0.8, 2.6), gapSeconds (-0.3, 0.5), unit (0.0, 1.0);
    TimedLayout layout;
    double t = 1.0;
    while (t < 600.0)
    {
        const auto length = (int64_t) (lineSeconds (random) * rate);
        Clip c;
        c.id = session.edit.nextId++;
        c.track = speaker (random);
        c.start = 4800 + (int64_t) (unit (random) * (double) (recording - length - 9600));
        c.end = c.start + length;
        c.audioStart = c.start - 2400;
        c.audioEnd = c.end + 2400;
        c.fadeIn = percent (random) < 30 ? 4800 : 0;
        c.fadeOut = percent (random) < 30 ? 9600 : 0;
        c.gainDb = (float) (percent (random) % 7) - 3.0f;
        session.edit.clips.push_back (c);
        layout.starts.push_back ((int64_t) (t * rate));
        t += (double) length / rate + gapSeconds (random);
    }
    layout.length = (int64_t) ((t + 0.5) * rate);
    return buildRenderPlan (session, layout, true);
}
} // namespace

int main()
{
    std::mt19937 random (5);
    SessionSource source;
    source.prepareToPlay (blockSize, rate);
    source.setPlan (makePlan (random));
    const auto length = source.getTotalLength();

    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::AudioSourceChannelInfo info (buffer);
    double sink = 0.0;

    std::vector<double> secondsPerBlock;
    for (int repetition = 0; repetition < 5; ++repetition)
    {
        source.playRange (0, -1);
        int64_t blocks = 0;
        const auto begin = std::chrono::steady_clock::now();
        while (source.playing.load())
        {
            source.getNextAudioBlock (info);
            sink += buffer.getSample (0, 17);
            ++blocks;
        }
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        secondsPerBlock.push_back (seconds / (double) blocks);
    }

    std::sort (secondsPerBlock.begin(), secondsPerBlock.end());
    const double median = secondsPerBlock[secondsPerBlock.size() / 2];
    const double blockSeconds = blockSize / rate;
    std::printf ("playback callback, 4 tracks, %.1f min, %d samples at 48 kHz, meter included: %.1f us per block, "
                 "%.2f %% of the block's %.2f ms\n",
                 (double) length / rate / 60.0, blockSize, median * 1.0e6, 100.0 * median / blockSeconds,
                 blockSeconds * 1000.0);
    return std::isnan (sink) ? 1 : 0;
}
