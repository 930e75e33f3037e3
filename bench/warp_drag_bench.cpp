// One live step of a warp marker drag on a 10-second clip, as the editor runs it on the message thread
// at pointer rate: the timeline turns the pointer's move into the clip's new warp list, the editor puts
// the list in the session, re-times, shows the result and builds the render plan, with the dragged clip
// rendered for preview. Printed as a fraction of a 60 Hz frame (16.7 ms); the goal is under 100 %.
// The same step with the full renderer and the release (which renders the committed list in full)
// follow for comparison.
#include "BenchSupport.h"
#include "session/RenderPlan.h"
#include "session/TimingEngine.h"
#include "tests/support/TestSignals.h"
#include "timeline/TimelineView.h"

#include <cstdio>

using namespace vl;

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const double rate = 48000.0, frame = 1.0 / 60.0;
    const auto at = [rate] (double s) { return (int64_t) (s * rate); };

    Session session;
    session.warpOn = true;
    Track track;
    track.audio = std::make_shared<TrackAudio>();
    track.audio->samples = test::makeSpeechLike (rate, at (11.0));
    session.tracks.push_back (track);
    session.edit.syncs.push_back ({});

    // A 10 s line with markers that stretch and squeeze it, as in the renderer's benchmark.
    Clip clip;
    clip.id = 1;
    clip.audioStart = clip.start = at (0.5);
    clip.audioEnd = clip.end = at (10.5);
    clip.warp = { { at (0.5), at (0.5) }, { at (3.0), at (3.4) }, { at (5.5), at (5.2) },
                  { at (8.0), at (8.3) }, { at (10.5), at (10.5) } };
    session.edit.clips.push_back (clip);
    session.edit.nextId = 2;

    TimedLayout layout = computeTimedLayout (session.edit.clips, session.edit.syncs, session.edit.rules, rate);
    TimelineView view;
    view.setSize (1400, 400);
    view.setSession (&session, &layout);
    view.zoomToFit();
    view.warpMode = true;

    // The editor's side of the gesture.
    auto quality = WarpQuality::preview;
    std::shared_ptr<const RenderPlan> plan;
    view.onWarpMarkersChanged = [&] (int id, const std::vector<WarpMarker>& markers, bool final)
    {
        findClip (session.edit.clips, id)->warp = markers;
        layout = computeTimedLayout (session.edit.clips, session.edit.syncs, session.edit.rules, rate);
        view.setSession (&session, &layout);
        plan = buildRenderPlan (session, layout, true, final ? WarpQuality::full : quality);
    };

    const auto press = view.warpPointOnScreen (0, at (5.5));
    const auto time = juce::Time::getCurrentTime();
    const auto event = [&] (int dx)
    {
        const auto p = press.translated (dx, 0).toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &view, &view, time, press.toFloat(), time, 1, dx != 0);
    };

    view.mouseDown (event (0));
    int dx = 2;
    const auto steps = [&] (int count)
    {
        return bench::medianSeconds (count, [&] { view.mouseDrag (event (dx++)); });  // each a new position
    };

    quality = WarpQuality::full;
    const double full = steps (5);
    quality = WarpQuality::preview;
    const double live = steps (41);

    std::printf ("live warp drag step, 10 s clip at 48 kHz: %.2f ms, %.0f %% of a 60 Hz frame (goal under 100 %%)\n",
                 live * 1000.0, 100.0 * live / frame);
    std::printf ("the same step rendered in full: %.2f ms, %.0f %% of a 60 Hz frame\n", full * 1000.0,
                 100.0 * full / frame);

    const auto begin = bench::Clock::now();
    view.mouseUp (event (dx));
    const double release = bench::secondsSince (begin);
    std::printf ("the release, committed in full: %.2f ms, %.0f %% of a 60 Hz frame\n", release * 1000.0,
                 100.0 * release / frame);

    return plan != nullptr && ! plan->tracks.empty() ? 0 : 1;
}
