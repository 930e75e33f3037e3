// The edit road on a 3,000-line session of four speakers, as the editor runs it:
//  - one re-time (the Timed layout, the timeline, a new render plan with its cached prerenders, the
//    info line), which runs on every pointer move of a drag, against a 60 Hz frame; goal under 25 %;
//  - the memory that 500 undo steps hold when every step changes one line and every tenth splits
//    one, against 500 whole copies of the lines; goal under 50 MB.
#include "main/MainComponent.h"
#include "BenchSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <malloc.h>

using namespace vl;

static constexpr double frameSeconds = 1.0 / 60.0;

static double heapMegabytes()
{
    return (double) mallinfo2().uordblks / (1024.0 * 1024.0);
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::mt19937 random (25);

    auto session = bench::makeNoiseSession (4, 240.0, 48000.0, random);
    bench::addConversation (session, 3000, random);
    auto& clips = session.edit.clips;
    std::sort (clips.begin(), clips.end(), [] (const Clip& a, const Clip& b)
               { return a.track != b.track ? a.track < b.track : a.start < b.start; });
    for (int i = 0; i < 60; ++i)
        clips[(size_t) i * 50].pitch = 300;  // some lines pitched: their prerenders come from the cache

    MainComponent editor (false);
    editor.session = std::move (session);
    editor.history.reset (editor.session.edit);
    editor.retime();

    // A drag of the max-pause rule: every step a new value.
    int step = 0;
    const double retime = bench::medianSeconds (101, [&]
    {
        editor.session.edit.rules.maxPause = 0.4f + 0.001f * (float) (step++ % 200);
        editor.retime();
    });
    std::printf ("edit road: one re-time of 3000 lines        %8.3f ms = %5.1f %% of a 60 Hz frame (goal < 25 %%)\n",
                 retime * 1000.0, 100.0 * retime / frameSeconds);

    // 500 steps: one line changed each, every tenth a split that adds a line.
    const double before = heapMegabytes();
    auto& edit = editor.session.edit;
    for (int i = 0; i < 500; ++i)
    {
        auto& clip = edit.clips[(size_t) ((i * 577) % (int) edit.clips.size())];
        if (i % 10 == 9)
        {
            auto piece = clip;
            piece.id = edit.nextId++;
            piece.audioStart = piece.start = (clip.start + clip.end) / 2;
            clip.audioEnd = clip.end = piece.start;
            edit.clips.insert (edit.clips.begin() + (std::ptrdiff_t) (&clip - edit.clips.data()) + 1, piece);
        }
        else
        {
            clip.gainDb += 0.5f;
        }
        editor.history.push (edit, "Step");
    }
    const double held = heapMegabytes() - before;

    double wholeCopies = 0.0;
    for (const auto& c : edit.clips)
        wholeCopies += (double) (sizeof (Clip) + c.warp.capacity() * sizeof (WarpMarker));
    wholeCopies *= 500.0 / (1024.0 * 1024.0);

    std::printf ("edit road: 500 undo steps of 3000 lines     %8.1f MB (whole copies: %.0f MB; goal < 50 MB)\n", held,
                 wholeCopies);
    return 0;
}
