// Renders a 60-minute, 4-track Timed plan of about 2,000 lines (fades of every shape, crossfades,
// clip and track gains, pans, room tone) in blocks of 512 samples, as the audio thread does, and
// prints the speed as a multiple of real time.
#include "session/RenderPlan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

using namespace vl;

namespace
{
constexpr double rate = 48000.0;

Session makeSession (int tracks, double recordingSeconds, std::mt19937& random)
{
    Session session;
    session.sampleRate = rate;
    session.roomTone = true;
    session.edit.rules.fade = 0.01f;

    std::normal_distribution<float> noise (0.0f, 0.05f);
    for (int t = 0; t < tracks; ++t)
    {
        auto audio = std::make_shared<TrackAudio>();
        audio->samples.resize ((size_t) (recordingSeconds * rate));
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
    return session;
}

/** A conversation of `lines` lines taken from anywhere in the recordings, laid out one after another
    with gaps from -0.3 to 0.5 s, so that lines of one speaker sometimes overlap and crossfade. */
TimedLayout addConversation (Session& session, int lines, std::mt19937& random)
{
    const auto tracks = (int) session.tracks.size();
    const int64_t recording = session.tracks[0].audio->size();
    std::uniform_int_distribution<int> speaker (0, tracks - 1), percent (0, 99);
    std::uniform_real_distribution<double> lineSeconds (0.8, 2.6), gapSeconds (-0.3, 0.5), unit (0.0, 1.0);

    TimedLayout layout;
    double t = 1.0;
    for (int i = 0; i < lines; ++i)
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
        c.fadeInCurve = (float) (percent (random) - 50) / 60.0f;
        c.fadeOutCurve = (float) (percent (random) - 50) / 60.0f;
        c.fadeInPivot = percent (random) < 50 ? 0.5f : 0.3f;
        c.fadeOutPivot = percent (random) < 50 ? 0.5f : 0.65f;
        c.gainDb = (float) (percent (random) % 7) - 3.0f;
        session.edit.clips.push_back (c);

        layout.starts.push_back ((int64_t) (t * rate));
        t += (double) length / rate + gapSeconds (random);
    }
    layout.length = (int64_t) ((t + 0.5) * rate);
    return layout;
}
} // namespace

int main()
{
    std::mt19937 random (11);
    auto session = makeSession (4, 180.0, random);
    const auto layout = addConversation (session, 2000, random);
    const auto plan = buildRenderPlan (session, layout, true);

    size_t items = 0;
    for (const auto& track : plan->tracks)
        items += track.items.size();

    const int32_t block = 512;
    std::vector<float> left (block), right (block), scratch (block), peaks (plan->tracks.size());
    double sink = 0.0;

    std::vector<double> seconds;
    for (int repetition = 0; repetition < 3; ++repetition)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (int64_t position = 0; position < plan->length; position += block)
        {
            plan->render (position, block, left.data(), right.data(), scratch.data(), peaks.data());
            sink += left[7] + right[300] + peaks[0];
        }
        seconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count());
    }

    std::sort (seconds.begin(), seconds.end());
    const double audioSeconds = (double) plan->length / rate;
    std::printf ("render plan, %zu tracks, %zu items, %.1f min in blocks of %d: %.3f s per pass, %.0f x real time\n",
                 plan->tracks.size(), items, audioSeconds / 60.0, block, seconds[1], audioSeconds / seconds[1]);
    return std::isnan (sink) ? 1 : 0;
}
