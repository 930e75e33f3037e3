#pragma once

// What the benchmarks share: wall-clock timing and the conversation plan the playback benchmarks
// render.

#include "session/RenderPlan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <time.h>

namespace vl::bench
{

using Clock = std::chrono::steady_clock;

/** Seconds from `begin` to now. */
inline double secondsSince (Clock::time_point begin)
{
    return std::chrono::duration<double> (Clock::now() - begin).count();
}

/** The median of some timings. */
inline double median (std::vector<double> seconds)
{
    std::sort (seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

/** Runs work `runs` times and returns the median wall-clock seconds of one run. */
template <typename Work>
double medianSeconds (int runs, Work&& work)
{
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run)
    {
        const auto begin = Clock::now();
        work();
        seconds.push_back (secondsSince (begin));
    }
    return median (std::move (seconds));
}

/** Runs work `runs` times and returns the median CPU seconds this thread spent in one run: the
    cost on one core, whatever else the machine is running. */
template <typename Work>
double medianThreadSeconds (int runs, Work&& work)
{
    const auto now = []
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
    };
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run)
    {
        const double begin = now();
        work();
        seconds.push_back (now() - begin);
    }
    return median (std::move (seconds));
}

/** A session of `tracks` recordings of `recordingSeconds` (a tone under noise), each with a room
    tone, its own gain and pan; room tone on and a 10 ms rule fade. */
inline Session makeNoiseSession (int tracks, double recordingSeconds, double rate, std::mt19937& random)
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

/** Adds `lines` lines taken from anywhere in the recordings, laid out one after another with gaps
    from -0.3 to 0.5 s (so lines of one speaker sometimes overlap and crossfade), with fades of every
    shape and clip gains; returns their Timed layout. */
inline TimedLayout addConversation (Session& session, int lines, std::mt19937& random)
{
    const double rate = session.sampleRate;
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

/** Adds `count` markers, one on every `every`-th line, 1000 samples into it. */
inline void addMarkers (Session& session, const TimedLayout& layout, int count, int every)
{
    for (int m = 0; m < count; ++m)
    {
        const auto line = (size_t) (m * every);
        const auto& clip = session.edit.clips[line];
        session.edit.markers.push_back ({ session.edit.nextId++, "Marker " + juce::String (m), clip.track,
                                          clip.start + 1000, layout.starts[line] });
    }
}

} // namespace vl::bench
