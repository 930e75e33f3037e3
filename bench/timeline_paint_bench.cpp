// Paints the timeline over 4 tracks of 2-hour recordings (about 3,700 lines laid out over 2 hours,
// with fades, curves, clip gains and crossfades, 30 markers and a loop) in a 1600 x 800 view, on one
// core, at two zooms: the whole session, and 10 seconds across. For each it prints, as fractions of a
// 60 Hz frame: a full paint of an unchanged view (a window uncovered, a dialog closed), a full paint
// after the pointer moved onto the next line (the view repaints itself whole when what is hovered
// changes), a full paint after the view moved by a pixel (nothing composed before can be kept: the
// lanes are composed side by side, so its wall time is printed with the CPU time of all threads), and
// the paints in the window after the view moved (composing 3 ms a paint, the next frames finish), a paint after an edit (one line's gain; a re-timing that moves every line after the middle), and
// one frame of followed playback (the playhead's old and new strips and the lane meters, which is all
// a frame repaints). Goals: a full paint under 50 %, a playhead frame under 10 %. Times are this
// thread's CPU time but where said. The first paint, which builds each recording's peak levels, is printed apart.
// With the whole session in view every line is a narrow clip, drawn with all its layers (rounded
// body, fades reaching 5 px in, outline) by the column composer, and kept composed between paints.
#include "timeline/TimelineView.h"
#include "audio/Recorder.h"
#include "BenchSupport.h"
#include "tests/support/TestSignals.h"

#include <cstdio>
#include <functional>

using namespace vl;

static constexpr double frameSeconds = 1.0 / 60.0;

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rate = 48000.0;
    const auto length = (int64_t) (rate * 2.0 * 3600.0);

    // Two minutes of speech-like sound repeated into one 2-hour file that each track maps (a
    // recording as the decode cache holds it); its peaks as the editor computes them.
    const juce::TemporaryFile file ("bench.f32");
    std::vector<float> peakMin, peakMax;
    {
        const auto piece = test::makeSpeechLike (rate, (int64_t) (rate * 120.0));
        std::vector<float> recording ((size_t) length);
        for (int64_t i = 0; i < length; i += (int64_t) piece.size())
            std::copy_n (piece.begin(), std::min<int64_t> ((int64_t) piece.size(), length - i), recording.begin() + i);
        computeWaveformPeaks (peakMin, peakMax, recording.data(), length);
        juce::FileOutputStream out (file.getFile());
        if (! out.openedOk() || ! out.write (recording.data(), recording.size() * sizeof (float)))
            return 1;
    }

    std::mt19937 random (7);
    Session session;
    session.sampleRate = rate;
    session.edit.rules.fade = 0.01f;
    for (int t = 0; t < 4; ++t)
    {
        Track track;
        auto audio = std::make_shared<TrackAudio>();
        audio->name = "speaker " + juce::String (t + 1);
        if (! audio->mapFile (file.getFile()))
            return 1;
        track.audio = std::move (audio);
        track.peakMin = peakMin;
        track.peakMax = peakMax;
        session.tracks.push_back (std::move (track));
        session.edit.syncs.push_back ({});
    }
    auto layout = bench::addConversation (session, 3700, random);
    bench::addMarkers (session, layout, 30, 120);

    TimelineView view;
    view.setSize (1600, 800);
    view.setSession (&session, &layout);
    view.setLoop (layout.length / 3, layout.length / 3 + 30 * (int64_t) rate, true);
    view.setMeterLevels ({ 0.3f, 0.1f, 0.0f, 0.6f }, { 0.5f, 0.2f, 0.0f, 0.7f });
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);

    const auto paintAll = [&]
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
    };
    const double first = bench::medianThreadSeconds (1, paintAll);

    const auto time = juce::Time::getCurrentTime();
    const auto pointerAt = [&] (juce::Point<float> p)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(), 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &view, &view, time, p, time, 0, false);
    };

    const auto report = [&] (const char* zoom)
    {
        const double full = bench::medianThreadSeconds (15, paintAll);

        // The pointer moves onto the middle of the next line in view.
        std::vector<juce::Point<float>> middles;
        for (int i = 0; i < (int) session.edit.clips.size(); ++i)
        {
            const auto lane = view.laneBounds (session.edit.clips[(size_t) i].track);
            const auto C = view.clipBounds (i, lane.withLeft (view.headerWidth));
            if (C.getX() >= (float) view.headerWidth && C.getRight() < (float) view.getWidth())
                middles.push_back (C.getCentre());
        }
        std::sort (middles.begin(), middles.end(), [] (auto a, auto b) { return a.x < b.x; });
        size_t next = 0;
        const double hover = bench::medianThreadSeconds (15, [&]
        {
            view.mouseMove (pointerAt (middles[next++ % middles.size()]));
            paintAll();
        });
        view.mouseExit (pointerAt ({ 0.0f, 0.0f }));

        // Lanes with many columns to compose are composed side by side on threads of their own: the
        // wall time is what the message thread waits, the CPU time what all threads spend.
        const double start = view.viewStart;
        int step = 0;
        const auto processSeconds = []
        {
            timespec t {};
            clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
            return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
        };
        std::vector<double> movedCpu;
        const double moved = bench::medianSeconds (7, [&]
        {
            view.viewStart = start + (++step % 2) * view.samplesPerPixel;
            const double before = processSeconds();
            paintAll();
            movedCpu.push_back (processSeconds() - before);
        });
        const double movedAllThreads = bench::median (movedCpu);

        // The same in the window, where a paint composes for 3 ms at most and the next frames
        // finish: the longest of those paints, and how many it takes.
        view.setComposeBudget (3.0);
        std::vector<double> longest, paints;
        for (int k = 0; k < 7; ++k)
        {
            view.viewStart = start + (++step % 2) * view.samplesPerPixel;
            double worst = 0.0;
            int n = 0;
            do
            {
                const auto t0 = juce::Time::getMillisecondCounterHiRes();
                paintAll();
                worst = std::max (worst, juce::Time::getMillisecondCounterHiRes() - t0);
                ++n;
            } while (view.isComposing() && n < 1000);
            longest.push_back (worst * 1e-3);
            paints.push_back (n);
        }
        view.setComposeBudget (0.0);
        const double budgetedLongest = bench::median (longest), budgetedPaints = bench::median (paints);
        view.viewStart = start;

        // Edits in the middle of the view: one line's gain, and a re-timing that moves every line
        // after it by a few pixels. Only the columns of the lines drawn otherwise are composed again.
        const auto middle = view.xToSample ((view.headerWidth + view.getWidth()) / 2);
        int edited = 0;
        for (int i = 0; i < (int) session.edit.clips.size(); ++i)
            if (std::abs (layout.starts[(size_t) i] - middle) < std::abs (layout.starts[(size_t) edited] - middle))
                edited = i;
        const auto wallAndCpu = [&] (std::function<void (int)> edit)
        {
            int n = 0;
            std::vector<double> cpu;
            const double wall = bench::medianSeconds (7, [&]
            {
                edit (++n % 2);
                view.setSession (&session, &layout);  // as each edit's re-timing does
                const double before = processSeconds();
                paintAll();
                cpu.push_back (processSeconds() - before);
            });
            edit (0);
            view.setSession (&session, &layout);
            paintAll();
            return std::pair { wall, bench::median (cpu) };
        };
        const auto gain = wallAndCpu ([&] (int odd) { session.edit.clips[(size_t) edited].gainDb = odd ? -6.0f : 0.0f; });
        const auto starts = layout.starts;
        const auto retimed = wallAndCpu ([&] (int odd)
        {
            for (size_t i = 0; i < starts.size(); ++i)
                if (starts[i] > layout.starts[(size_t) edited])
                    layout.starts[i] = starts[i] + (odd ? (int64_t) (3 * view.samplesPerPixel) : 0);
        });

        // One frame of playback: the playhead moves on by a pixel or more; the view repaints its old
        // and new strips, and the meters repaint their strips.
        const double frame = bench::medianThreadSeconds (31, [&]
        {
            const auto pixel = [&] { return (int) std::floor (view.sampleToX (view.playhead) + 1e-6); };
            const int before = pixel();
            view.setPlayhead (view.playhead + std::max<int64_t> (800, (int64_t) view.samplesPerPixel), true);
            juce::RectangleList<int> dirty;
            dirty.add ({ before - 7, 0, 15, view.getHeight() });
            dirty.add ({ pixel() - 7, 0, 15, view.getHeight() });
            for (int t = 0; t < 4; ++t)
            {
                const auto lane = view.laneBounds (t);
                dirty.add ({ -1, lane.getY() - 1, 7, lane.getHeight() + 1 });
            }
            juce::Graphics g (image);
            g.reduceClipRegion (dirty);
            view.paintEntireComponent (g, true);
        });
        const auto share = [] (double seconds) { return 100.0 * seconds / frameSeconds; };
        std::printf ("timeline paint, 4 x 2 h, %d lines, %s (goals: a full paint under 50 %% of a frame, a playhead "
                     "frame under 10 %%):\n  full paint unchanged %.2f ms (%.1f %%), after a hover step %.2f ms (%.1f %%), "
                     "after the view moved %.2f ms wall (%.1f %%; %.2f ms CPU on all threads); playhead frame %.3f ms (%.2f %%)\n",
                     (int) session.edit.clips.size(), zoom, full * 1e3, share (full), hover * 1e3, share (hover),
                     moved * 1e3, share (moved), movedAllThreads * 1e3, frame * 1e3, share (frame));
        std::printf ("  in the window (composing 3 ms a paint) after the view moved: %.0f paints, the longest %.2f ms "
                     "(%.1f %%)\n", budgetedPaints, budgetedLongest * 1e3, share (budgetedLongest));
        std::printf ("  after a line's gain changed %.2f ms wall (%.1f %%; %.2f ms CPU), after the lines from the middle on "
                     "were re-timed %.2f ms wall (%.1f %%; %.2f ms CPU)\n",
                     gain.first * 1e3, share (gain.first), gain.second * 1e3, retimed.first * 1e3, share (retimed.first),
                     retimed.second * 1e3);
    };

    view.zoomToFit();
    view.playhead = layout.length / 2;
    std::printf ("timeline paint: first paint %.1f ms (builds every recording's peak levels)\n", first * 1e3);
    report ("whole session in view");

    view.samplesPerPixel = 10.0 * rate / (view.getWidth() - view.headerWidth);
    view.viewStart = (double) layout.length / 2;
    view.updateScrollBar();
    view.playhead = (int64_t) view.viewStart + (int64_t) (2.0 * rate);
    report ("10 s across");
    return 0;
}
