// Hit-tests 10,000 pointer positions over a 4-track Timed view of 5,000 lines (a tenth of them left
// out, 50 markers, warp mode on), as every mouse move does: the clip hit test, and everything a move
// asks for its cursor (lane edge, marker, left-out mark, loop handle). Printed as the cost per move
// against a 60 Hz frame; the goal is under 0.5 %. Also the cost of re-indexing the clips after a
// re-time, which the first hit test after it pays.
#include "timeline/TimelineView.h"
#include "BenchSupport.h"

#include <cstdio>

using namespace vl;

static constexpr double frameSeconds = 1.0 / 60.0;

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::mt19937 random (5);
    auto session = bench::makeNoiseSession (4, 120.0, 48000.0, random);
    auto layout = bench::addConversation (session, 5000, random);

    std::uniform_int_distribution<int> percent (0, 99);
    for (size_t i = 0; i < session.edit.clips.size(); ++i)
        if (percent (random) < 10)
        {
            session.edit.clips[i].struck = true;
            layout.starts[i] = -1;
        }
    bench::addMarkers (session, layout, 50, 97);

    TimelineView view;
    view.setSize (1600, 800);
    view.setSession (&session, &layout);
    view.warpMode = true;
    view.setLoop (layout.length / 3, layout.length / 3 + 480000, true);
    for (int t = 0; t < 4; ++t)
        view.wordStartsForTrack (t);  // made once per recording, not per move

    std::uniform_int_distribution<int> xs (0, 1599), ys (0, 799);
    std::vector<juce::Point<int>> points (10000);
    for (auto& p : points)
        p = { xs (random), ys (random) };

    const auto report = [&] (const char* zoom)
    {
        int sink = 0;
        const double hits = bench::medianSeconds (5, [&]
        {
            for (auto p : points)
                sink += view.hitTestClip (p).clip;
        });
        const double moves = bench::medianSeconds (5, [&]
        {
            for (auto p : points)
            {
                sink += view.hitTestClip (p).clip + view.laneEdgeAt (p) + view.markerAt (p) + view.leftOutMarkAt (p)
                        + view.loopHandleAt (p.x);
            }
        });
        const double index = bench::medianSeconds (21, [&]
        {
            view.refresh();
            sink += view.hitTestClip (points[0]).clip;
        });
        const double marks = bench::medianSeconds (21, [&]
        {
            view.refresh();
            sink += view.leftOutMarkAt ({ 800, 20 });
        });
        const double perHit = hits / (double) points.size(), perMove = moves / (double) points.size();
        std::printf ("timeline hit test, %s, 5000 lines: clip hit %.2f us (%.4f %% of a frame), whole move %.2f us "
                     "(%.4f %% of a frame; goal under 0.5 %%); re-indexing %.3f ms (%.2f %% of a frame), with the left-out marks %.3f ms\n",
                     zoom, perHit * 1e6, 100.0 * perHit / frameSeconds, perMove * 1e6, 100.0 * perMove / frameSeconds,
                     index * 1e3, 100.0 * index / frameSeconds, marks * 1e3);
        return sink;
    };

    view.samplesPerPixel = 480.0;  // 10 ms a pixel
    view.viewStart = (double) layout.length / 2;
    view.updateScrollBar();
    int sink = report ("10 ms a pixel");

    view.zoomToFit();
    sink += report ("whole session in view");
    return sink == 123456789 ? 1 : 0;
}
