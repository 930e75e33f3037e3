// Times computeTimedLayout on 10,000 lines over 4 tracks, as after every edit and drag step. The
// reference is copying the same EditState, which every undo step costs anyway.
#include "session/TimingEngine.h"
#include "BenchSupport.h"

#include <cstdio>
#include <random>

using namespace vl;

// Builds a reproducible EditState of `lines` clips. Seed 7 gives the same clips on every run. Clip
// times are in samples at `rate`, and each clip gets a random track.
static EditState makeConversation (int lines, int tracks, double rate)
{
    EditState state;
    // One sync entry per track, matching the track numbers drawn below.
    state.syncs.resize ((size_t) tracks);
    std::mt19937 random (7);
    // A negative gap lets the next line start up to 0.4 s before this one ends, so some lines
    // overlap.
    std::uniform_real_distribution<double> lineSeconds (0.4, 6.0), gapSeconds (-0.4, 1.5);
    std::uniform_int_distribution<int> speaker (0, tracks - 1), oneIn (0, 39);

    double t = 1.0;
    for (int i = 0; i < lines; ++i)
    {
        Clip c;
        c.id = state.nextId++;
        c.track = speaker (random);
        c.start = (int64_t) (t * rate);
        c.end = c.start + (int64_t) (lineSeconds (random) * rate);
        // The audio runs 4800 samples (0.1 s at 48 kHz) past each edge, clamped at sample 0.
        c.audioStart = std::max<int64_t> (0, c.start - 4800);
        c.audioEnd = c.end + 4800;
        // pick is 0..39. 0 is struck and cut, 1 is struck only and 3 is locked, so about 1 in 20
        // lines is struck, 1 in 40 is cut and 1 in 40 is locked.
        const int pick = oneIn (random);
        c.struck = pick < 2;
        c.cut = pick == 0;
        c.locked = pick == 3;
        c.lockedAt = c.start;
        state.clips.push_back (c);
        t = (double) c.end / rate + gapSeconds (random);
    }
    return state;
}

/** Median seconds of one call, over five runs of `calls` calls. */
template <typename Fn>
static double secondsPerCall (Fn&& fn, int calls)
{
    // The median time for a batch of `calls` calls, divided by `calls`. For example, 0.2 s for 40
    // calls gives 5 ms per call.
    return bench::medianSeconds (5, [&]
                                 {
                                     for (int i = 0; i < calls; ++i)
                                         fn();
                                 })
           / calls;
}

int main()
{
    const double rate = 48000.0;
    const auto state = makeConversation (10000, 4, rate);
    // Each timed call adds its result here, so the work feeds a value that is used.
    int64_t sink = 0;

    const double layout = secondsPerCall ([&] { sink += computeTimedLayout (state.clips, state.syncs, state.rules, rate).length; }, 40);
    const double copy = secondsPerCall ([&] { EditState c = state; sink += (int64_t) c.clips.size(); }, 40);

    std::printf ("timed layout, 10000 lines over 4 tracks: %.3f ms per layout (%.2f x the time of copying the edit state)\n",
                 layout * 1000.0, layout / copy);
    // The exit code depends on sink, which keeps the summed results alive.
    return sink == 42 ? 1 : 0;
}
