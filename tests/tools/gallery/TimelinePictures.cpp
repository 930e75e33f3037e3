// The timeline and the overview strip over a small session of three speakers: both views, warp on, a
// loop, a selection, the tempo grid, a take being recorded and the track info hidden.

#include "tests/support/TestSignals.h"
#include "tests/tools/gallery/Gallery.h"
#include "audio/Recorder.h"
#include "timeline/Overview.h"
#include "timeline/TimelineView.h"

namespace
{
using namespace vl;

constexpr double rate = 48000.0;

// Seconds become a sample index at 48 kHz, rounded to the nearest sample. For example, 0.35 s
// gives 16800 and -0.2 s gives -9600.
int64_t at (double seconds)
{
    return (int64_t) std::llround (seconds * rate);
}

/** 16 s of faint noise with a voice in the given spans (seconds). */
std::shared_ptr<TrackAudio> recording (const juce::String& name, std::initializer_list<std::pair<double, double>> lines,
                                       uint32_t seed)
{
    auto audio = std::make_shared<TrackAudio>();
    audio->name = name;
    audio->path = "/recordings/" + name + ".wav";
    audio->sourceRate = rate;
    audio->sourceChannels = 1;
    const auto voice = test::makeSpeechLike (rate, at (16.0), seed);
    // The buffer is sized from the voice, 16 s or 768000 samples, and is filled with noise in
    // [-0.001, 0.001). The noise is seeded with the same seed as the voice, so each recording is
    // the same on every run.
    audio->samples.assign (voice.size(), 0.0f);
    juce::Random noise ((juce::int64) seed);
    for (size_t i = 0; i < voice.size(); ++i)
        audio->samples[i] = 0.002f * (noise.nextFloat() - 0.5f);
    // Voice is added only inside the given spans; outside them the track holds only the faint
    // noise.
    for (auto [from, to] : lines)
        for (int64_t i = at (from); i < at (to); ++i)
            audio->samples[(size_t) i] += voice[(size_t) i];
    return audio;
}

// Arguments are in timeline order: audio start, line start, line end, audio end. The session's
// clips keep 0.1 s of audio beyond each end of the line.
Clip clip (int id, int track, double audioStart, double start, double end, double audioEnd)
{
    Clip c;
    c.id = id;
    c.track = track;
    c.audioStart = at (audioStart);
    c.start = at (start);
    c.end = at (end);
    c.audioEnd = at (audioEnd);
    return c;
}

/** The session every picture shows, in the Timed view unless posed otherwise. */
struct SmallSession
{
    SmallSession()
    {
        session.sampleRate = rate;
        const std::shared_ptr<TrackAudio> audio[] = {
            recording ("anna", { { 0.5, 2.5 }, { 4.0, 6.5 }, { 8.0, 10.0 } }, 1),
            recording ("ben", { { 1.0, 3.0 }, { 6.0, 7.0 }, { 10.5, 12.0 } }, 2),
            recording ("cleo", { { 2.0, 4.5 }, { 9.0, 11.0 }, { 12.0, 14.0 } }, 3),
        };
        for (const auto& a : audio)
        {
            Track t;
            t.audio = a;
            computeWaveformPeaks (t.peakMin, t.peakMax, a->data(), a->size());
            session.tracks.push_back (std::move (t));
        }
        // The track's sync method is stored as an int32_t, so the enum value is cast.
        session.tracks[1].syncInfo.method = (int32_t) SyncMethod::Leak;
        session.tracks[1].syncInfo.offsetSeconds = 0.35;
        session.tracks[1].muted = true;
        session.tracks[1].gain = -4.5f;
        session.tracks[1].pan = -0.4f;
        session.tracks[2].syncInfo.method = (int32_t) SyncMethod::TurnTaking;
        session.tracks[2].syncInfo.confidence = 0.42f;
        session.tracks[2].syncInfo.offsetSeconds = -0.2;
        session.tracks[2].solo = true;
        session.tracks[2].armed = true;
        session.tracks[2].bleedRegions = { { at (1.0), at (1.8) }, { at (6.0), at (6.8) } };
        // One sync per track. Their offsets, 16800 and -9600 samples, match the offsets recorded
        // in the second and third tracks' sync info.
        session.edit.syncs = { {}, { at (0.35) }, { at (-0.2) } };
        session.edit.syncs[2].maxPause = 0.8f;
        session.edit.syncs[2].drift = 2.0e-6;

        auto& clips = session.edit.clips;
        clips.push_back (clip (1, 0, 0.4, 0.5, 2.5, 2.6));
        clips.back().fadeIn = at (0.15);
        clips.back().fadeOut = at (0.3);
        clips.back().fadeOutCurve = 0.6f;
        clips.push_back (clip (2, 1, 0.9, 1.0, 3.0, 3.1));
        clips.back().gainDb = -4.0f;
        clips.push_back (clip (3, 0, 3.9, 4.0, 6.5, 6.6));
        clips.back().pinned = true;
        // Both ends of the warp map to themselves, and the middle point is moved 0.3 s, or 14400
        // samples.
        clips.back().warp = { { at (3.9), at (3.9) }, { at (5.0), at (5.3) }, { at (6.6), at (6.6) } };
        clips.push_back (clip (4, 2, 1.9, 2.0, 4.5, 4.6));
        // The struck clips 5 and 8 are the ones given -1 in layout.starts below.
        clips.push_back (clip (5, 1, 5.9, 6.0, 7.0, 7.1));
        clips.back().struck = true;
        clips.push_back (clip (6, 2, 8.9, 9.0, 11.0, 11.1));
        clips.push_back (clip (7, 0, 7.9, 8.0, 10.0, 10.1));
        clips.push_back (clip (8, 2, 11.9, 12.0, 14.0, 14.1));
        clips.back().struck = true;
        clips.back().bleed = true;
        clips.push_back (clip (9, 1, 10.4, 10.5, 12.0, 12.1));
        clips.back().locked = true;
        clips.back().detached = true;
        // Clips use ids 1 to 9 and the markers 10 and 11, so the next free id is 12.
        session.edit.nextId = 12;
        session.edit.markers = { { 10, "Intro", -1, 0, at (0.3) }, { 11, "Question two", 0, at (4.5), 0 } };
        session.retakes = { { 4, 6, 0.8f, false } };

        // Line starts on the Timed timeline; the two anna lines at 5.0 s and 7.45 s crossfade.
        layout.starts = { at (0.5), at (2.8), at (5.0), at (7.8), -1, at (10.6), at (7.45), -1, at (12.9) };
        // The timed timeline is 15 s long, or 720000 samples.
        layout.length = at (15.0);
    }

    Session session;
    TimedLayout layout;
};

/** A timeline 1200 x 440 over the small session, with a loop, a selection, markers and meters. */
class TimelinePicture : public juce::Component
{
public:
    // The pose runs after every default is set, so a picture can override the loop, selection,
    // zoom or view.
    explicit TimelinePicture (std::function<void (TimelinePicture&)> pose = {})
    {
        addAndMakeVisible (view);
        setSize (1200, 440);
        view.setBounds (getLocalBounds());
        // The view keeps pointers into the session and layout. Because small is declared before
        // view, it is built first and destroyed last.
        view.setSession (&small.session, &small.layout);
        view.zoomToFit();
        // The loop runs from 3 s to 6 s, samples 144000 to 288000, and covers the selected clip 2.
        view.setLoop (at (3.0), at (6.0), true);
        view.selectedClipIds = { 2 };
        view.currentTrack = 0;
        view.playhead = at (4.2);
        view.returnMark = at (1.0);
        // Each list holds one level per track; the third track's are zero.
        view.setMeterLevels ({ 0.5f, 0.95f, 0.0f }, { 0.6f, 0.97f, 0.0f });
        if (pose)
            pose (*this);
    }

    SmallSession small;
    TimelineView view;
};

/** Ten minutes of three speakers taking turns, at 8 kHz: about 240 lines, each a few pixels wide
    when the whole session is in view. */
class LongSessionPicture : public juce::Component
{
public:
    /** With secondsAcross, the view shows that much from a minute in rather than the whole session;
        original shows the Original view with bleed regions on the first speaker's track; composing
        shows the window's first frame after zooming out to the whole session, the lanes mostly bare. */
    explicit LongSessionPicture (double secondsAcross = 0.0, bool original = false, bool composing = false)
    {
        // Ten minutes at 8 kHz is 4800000 samples.
        const auto length = (int64_t) (600.0 * longRate);
        session.sampleRate = longRate;
        session.edit.rules.fade = 0.01f;
        for (const auto& track : longTracks())
        {
            session.tracks.push_back (track);
            session.edit.syncs.push_back ({});
        }

        juce::Random random (11);
        // Inside this constructor, at is the placement cursor in seconds and hides the sample
        // conversion function. Lines begin at 1 s, and placement stops once the cursor reaches 595
        // s.
        double at = 1.0;
        for (int id = 1; at < 595.0; ++id)
        {
            const double seconds = 0.8 + 2.5 * random.nextDouble();
            // Each line runs for 0.8 to 3.3 s. Its track is picked at random, and about one line
            // in twelve is struck.
            const auto start = (int64_t) (at * longRate), end = start + (int64_t) (seconds * longRate);
            Clip c;
            c.id = id;
            c.track = random.nextInt (3);
            c.start = start;
            // Clamping the end 800 samples before the session's end keeps the audio end, which is
            // 800 samples past it, inside the recording. The first start, 8000, leaves the audio
            // start at 7200.
            c.end = std::min (end, length - 800);
            c.audioStart = c.start - 800;
            c.audioEnd = c.end + 800;
            c.struck = random.nextInt (12) == 0;
            session.edit.clips.push_back (c);
            // Struck lines get -1, as in the small session's layout.
            layout.starts.push_back (c.struck ? -1 : start);
            session.edit.nextId = id + 1;
            // The next line starts after this one plus a gap of -0.15 to 0.45 s, so neighbouring
            // lines can overlap by up to 0.15 s.
            at += seconds + 0.6 * random.nextDouble() - 0.15;
        }
        layout.length = length;

        addAndMakeVisible (view);
        setSize (1200, 360);
        view.setBounds (getLocalBounds());
        view.setSession (&session, &layout);
        view.zoomToFit();
        view.selectedClipIds = { 40, 41 };
        view.setLoop ((int64_t) (200 * longRate), (int64_t) (260 * longRate), true);

        // The bleed regions are 4 s long, one every 23 s from 70 s to 576 s.
        if (original)
        {
            // Another speaker heard on the first track, here and there.
            for (double at = 70.0; at < 580.0; at += 23.0)
                session.tracks[0].bleedRegions.push_back ({ (int64_t) (at * longRate), (int64_t) ((at + 4.0) * longRate) });
            view.setTimedView (false);
        }
        if (secondsAcross > 0.0)
        {
            // Samples per pixel are spread over the lane width only, excluding the header. Four
            // minutes is 1920000 samples across that width.
            view.samplesPerPixel = secondsAcross * longRate / (view.getWidth() - view.headerWidth);
            view.viewStart = 60.0 * longRate;
            view.updateScrollBar();
        }
        if (composing)
        {
            // Composed at four minutes across, then zoomed out with a budget for one piece a frame.
            const auto whole = view.samplesPerPixel;
            view.samplesPerPixel = 240.0 * longRate / (view.getWidth() - view.headerWidth);
            juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);
            view.samplesPerPixel = whole;
            view.setComposeBudget (1e-9);
        }
    }

    Session session;
    TimedLayout layout;
    TimelineView view;

private:
    static constexpr double longRate = 8000.0;

    /** The three speakers' recordings and waveforms, made once for every picture of the session. */
    static const std::vector<Track>& longTracks()
    {
        // The static is built on the first call and reused afterwards. Each picture's session gets
        // a copy of these tracks rather than regenerating ten minutes of audio three times.
        static const auto tracks = []
        {
            const auto length = (int64_t) (600.0 * longRate);
            std::vector<Track> made;
            for (int t = 0; t < 3; ++t)
            {
                auto audio = std::make_shared<TrackAudio>();
                audio->name = juce::String ("speaker ") + juce::String (t + 1);
                audio->path = "/recordings/" + audio->name + ".wav";
                audio->samples = test::makeSpeechLike (longRate, length, (uint32_t) t + 1);
                Track track;
                track.audio = std::move (audio);
                computeWaveformPeaks (track.peakMin, track.peakMax, track.audio->data(), length);
                made.push_back (std::move (track));
            }
            return made;
        }();
        return tracks;
    }
};

std::unique_ptr<juce::Component> timeline (std::function<void (TimelinePicture&)> pose = {})
{
    return std::make_unique<TimelinePicture> (std::move (pose));
}

/** The overview strip over the view's session, the view zoomed into its middle. */
class OverviewPicture : public juce::Component
{
public:
    // The view gets full timeline bounds, which set its zoom geometry, but is hidden. Only the
    // overview strip, stripHeight tall, shows.
    OverviewPicture (int stripHeight, bool timed)
    {
        addAndMakeVisible (picture.view);
        addAndMakeVisible (overview);
        setSize (1200, stripHeight);
        picture.view.setBounds (0, 0, 1200, 440);
        overview.setBounds (0, 0, 1200, stripHeight);
        if (! timed)
            picture.view.setTimedView (false);
        // At 250 samples per pixel, 1200 pixels span at most 300000 samples, or 6.25 s, starting
        // from 4 s.
        picture.view.samplesPerPixel = 250.0;
        picture.view.viewStart = (double) at (4.0);
        picture.view.updateScrollBar();
        picture.view.setVisible (false);
    }

    // picture is declared before overview, so the view exists when the overview is constructed
    // with it.
    TimelinePicture picture;
    Overview overview { picture.view };
};

// A min and max pair for each 256-sample block of 6 s of speech: 288000 samples make exactly 1125
// pairs. Any partial block at the end would be dropped.
const std::vector<std::pair<float, float>> liveTake = []
{
    std::vector<std::pair<float, float>> pairs;
    const auto voice = test::makeSpeechLike (rate, at (6.0), 9);
    for (size_t i = 0; i + 256 <= voice.size(); i += 256)
    {
        const auto [lo, hi] = std::minmax_element (voice.begin() + (long) i, voice.begin() + (long) i + 256);
        pairs.emplace_back (*lo, *hi);
    }
    return pairs;
}();

const gallery::Pictures timelinePictures {
    { "Timeline", "timed", [] { return timeline(); } },
    { "Timeline", "original", [] { return timeline ([] (auto& p) { p.view.setTimedView (false); }); } },
    { "Timeline", "warp",
      [] {
          return timeline ([] (auto& p) {
              p.view.warpMode = true;
              p.view.selectedClipIds = { 3 };
              // Zoomed to 300 samples per pixel from 4.4 s, so the warped clip 3 fills most of the
              // width.
              p.view.samplesPerPixel = 300.0;
              p.view.viewStart = (double) at (4.4);
              p.view.updateScrollBar();
          });
      } },
    { "Timeline", "tempo-grid",
      [] {
          return timeline ([] (auto& p) {
              // At 120 bpm a beat lasts 500 ms, the same as the grid spacing, with bar one at 0.5
              // s.
              p.view.tempoBpm = 120.0;
              p.view.barOnePosition = at (0.5);
              p.view.gridMs = 500;
              p.view.setLoop (at (20.0), at (22.0), false);  // off the view: a tab
          });
      } },
    { "Timeline", "seconds-grid-zoomed",
      [] {
          return timeline ([] (auto& p) {
              p.view.gridMs = 100;
              // At 60 samples per pixel, the 100 ms grid (4800 samples) puts a line every 80
              // pixels.
              p.view.samplesPerPixel = 60.0;
              p.view.viewStart = (double) at (7.1);
              p.view.updateScrollBar();
              // A selection whose start equals its end is empty, so this picture shows none.
              p.view.selectionStart = p.view.selectionEnd = 0;
          });
      } },
    { "Timeline", "info-hidden", [] { return timeline ([] (auto& p) { p.view.setTrackInfoShown (false); }); } },
    { "Timeline", "recording",
      [] {
          return timeline ([] (auto& p) {
              p.view.setTimedView (false);
              p.view.liveLength = at (6.0);
              // Only the third track, the armed one, gets the live take. liveTake lives at
              // namespace scope, so the pointer stays valid for every paint.
              p.view.recordingPeaks = [] (int track) { return track == 2 ? &liveTake : nullptr; };
          });
      } },
    { "Timeline", "whole-session", [] { return std::make_unique<LongSessionPicture>(); } },
    // Four minutes across: most lines narrower than 10 px, drawn with their fades and outlines.
    { "Timeline", "narrow-clips", [] { return std::make_unique<LongSessionPicture> (240.0); } },
    { "Timeline", "narrow-clips-original", [] { return std::make_unique<LongSessionPicture> (240.0, true); } },
    { "Timeline", "whole-session-composing", [] { return std::make_unique<LongSessionPicture> (0.0, false, true); } },
    { "Overview", "timed", [] { return std::make_unique<OverviewPicture> (22, true); } },
    { "Overview", "tall", [] { return std::make_unique<OverviewPicture> (120, true); } },
    { "Overview", "original", [] { return std::make_unique<OverviewPicture> (90, false); } },
};

} // namespace
