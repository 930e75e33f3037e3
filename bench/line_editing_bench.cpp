// The line editing commands of the editor on a session of 2 five-minute tracks at 48 kHz with 600
// lines, run as the editor runs them on the message thread: one live step of a line move, of a held
// start trim and of the clip gain fader (each re-times and rebuilds the playback plan), a paste of
// 60 pieces, and cutting the coloured bleed out of every clip with 3000 bleed regions per track.
// Each is printed as a fraction of a 60 Hz frame (16.7 ms); the goal is under 100 %. The bleed
// search is also compared with visiting every region for every clip.
#include "BenchSupport.h"
#include "main/LineEdits.h"
#include "main/MainComponent.h"
#include "tests/support/TempHome.h"

#include <cstdio>

using namespace vl;

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const double rate = 48000.0, frame = 1.0 / 60.0;
    const auto at = [rate] (double s) { return (int64_t) (s * rate); };

    const test::TempHome home;  // the settings folder starts empty

    Session session;
    session.sampleRate = rate;
    for (int t = 0; t < 2; ++t)
    {
        Track track;
        track.audio = std::make_shared<TrackAudio>();
        track.audio->samples.assign ((size_t) at (300.0), 0.0f);
        for (int r = 0; r < 3000; ++r)  // a 40 ms stretch every 100 ms
            track.bleedRegions.push_back ({ at (0.1 * r), at (0.1 * r + 0.04) });
        session.tracks.push_back (std::move (track));
        session.edit.syncs.push_back ({});
    }
    for (int i = 0; i < 600; ++i)
    {
        Clip c;
        c.id = i + 1;
        c.track = i % 2;
        c.audioStart = at (0.5 * i);
        c.start = c.audioStart + at (0.05);
        c.end = c.audioStart + at (0.4);
        c.audioEnd = c.audioStart + at (0.45);
        session.edit.clips.push_back (c);
    }
    session.edit.nextId = 601;

    auto editor = std::make_unique<MainComponent> (false);
    auto& mc = *editor;
    mc.installSession (std::move (session), {});
    mc.timeline.setTimedView (true);
    mc.retime();

    int64_t step = 0;
    const double move = bench::medianSeconds (31, [&] { mc.moveLine (301, at (200.0) + (step += 480), false, false); });
    mc.moveLine (301, at (200.0), true, false);

    const double trim =
        bench::medianSeconds (31, [&] { mc.trimLine (303, false, at (151.0) + (step++ % 2) * 480, false); });
    mc.trimLine (303, false, at (151.0), true);

    float gain = 0.0f;
    const std::vector<int> ids { 10, 20, 30, 40 };
    const double fader = bench::medianSeconds (31, [&] { mc.setClipVolume (ids, gain -= 0.1f, false); });
    mc.setClipVolume (ids, gain, true);

    mc.timeline.selectedClipIds.clear();
    for (int id = 100; id < 160; ++id)
        mc.timeline.selectedClipIds.insert (id);
    mc.copySelection();
    const double paste = bench::medianSeconds (5, [&] { mc.pasteClips (at (10.0), false); });

    // The regions over every clip, by search and by visiting them all.
    const auto& clips = mc.session.edit.clips;
    size_t found = 0;
    const double search = bench::medianSeconds (11, [&]
    {
        for (const auto& c : clips)
        {
            const auto [first, last] =
                overlappingRegions (mc.session.tracks[(size_t) c.track].bleedRegions, c.audioStart, c.audioEnd);
            found += last - first;
        }
    });
    const double scan = bench::medianSeconds (11, [&]
    {
        for (const auto& c : clips)
            for (const auto& r : mc.session.tracks[(size_t) c.track].bleedRegions)
                found += r.start < c.audioEnd && c.audioStart < r.end ? 1 : 0;
    });

    // Each run cuts from the same lines.
    const auto uncut = mc.session.edit;
    std::vector<double> cuts;
    for (int run = 0; run < 5; ++run)
    {
        mc.session.edit = uncut;
        mc.retime();
        const auto begin = bench::Clock::now();
        mc.cutOutBleed (-1);
        cuts.push_back (bench::secondsSince (begin));
    }
    const double cut = bench::median (cuts);

    const auto show = [frame] (const char* what, double seconds)
    {
        std::printf ("%s: %.2f ms, %.0f %% of a 60 Hz frame (goal under 100 %%)\n", what, seconds * 1000.0,
                     100.0 * seconds / frame);
    };
    show ("live line move step", move);
    show ("live held start trim step", trim);
    show ("live clip gain step, 4 clips", fader);
    show ("paste of 60 pieces", paste);
    show ("cut the bleed out of 600 clips (3000 regions a track)", cut);
    std::printf ("finding the regions over every clip: search %.3f ms, visiting all %.3f ms (%.0fx faster)\n",
                 search * 1000.0, scan * 1000.0, scan / std::max (search, 1e-9));

    const bool ran = found > 0 && mc.session.edit.clips.size() > 600;
    editor.reset();
    return ran ? 0 : 1;
}
