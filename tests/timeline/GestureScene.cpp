/*
 * Builds a fixed two-track timeline scene for gesture tests and logs every callback the view
 * fires, applying each edit to the session and layout at once so later events see the edited
 * state. Each callback logs a Call, stamped with the view's ripple state, before changing
 * anything; reshow then hands the changed session back to the view. named and liveThenFinal read
 * that log. WindowMouse replays press, drag and release on a component, with event times and the
 * drag flag derived from the press.
 */
#include "GestureScene.h"
#include "tests/support/Clips.h"

namespace vl::test
{

GestureScene::GestureScene()
{
    session.tracks.push_back (makeTrack ("anna", 200000));
    session.tracks.push_back (makeTrack ("ben", bursts (60000, { 12000, 24000, 36000 })));
    // One sync per track; onTrackOffsetMoved indexes syncs by track number, so this must match the
    // track count.
    session.edit.syncs = { {}, {} };

    auto& clips = session.edit.clips;
    clips.push_back (makeClip (0, 0, 2000, 28000, 30000, 1));
    clips.push_back (makeClip (0, 50000, 51000, 69000, 70000, 2));
    clips.push_back (makeClip (1, 0, 4800, 43200, 48000, 3));
    clips.back().fadeIn = 4800;
    clips.back().fadeOut = 9600;
    clips.push_back (makeClip (1, 50000, 50000, 55000, 55000, 4));
    clips.back().struck = true;
    session.edit.markers.push_back ({ 10, "intro", -1, 0, 90000 });
    // Set above every id in use here (clips 1 to 4, the marker 10).
    session.edit.nextId = 11;

    // One start per clip, in the order of session.edit.clips; the struck clip 4 gets -1, the value
    // the tests use for a line left out of the timed layout.
    layout.starts = { 12000, 61000, 14800, -1 };
    layout.length = 300000;
    show (view, session, &layout, 1168, 446);
    view.samplesPerPixel = 100.0;
    view.viewStart = 0.0;

    // The ripple flag is read when the callback fires, so each Call shows the mode its edit ran
    // in.
    const auto log = [this] (Call call)
    {
        call.ripple = view.rippleEdit;
        calls.push_back (std::move (call));
    };

    view.onClickAt = [log] (int64_t p) { log ({ "ClickAt", -1, p }); };
    view.onDoubleClickAt = [log] (int64_t p) { log ({ "DoubleClickAt", -1, p }); };
    view.onSelectionChanged = [log] { log ({ "SelectionChanged" }); };
    view.onClipMenu = [log] (int id) { log ({ "ClipMenu", id }); };
    view.onEmptyAreaMenu = [log] { log ({ "EmptyAreaMenu" }); };
    view.onTrackMenu = [log] (int t) { log ({ "TrackMenu", t }); };
    view.onMuteClicked = [log] (int t) { log ({ "MuteClicked", t }); };
    view.onSoloClicked = [log] (int t) { log ({ "SoloClicked", t }); };
    view.onArmClicked = [log] (int t) { log ({ "ArmClicked", t }); };
    view.onLoopChanged = [log] { log ({ "LoopChanged" }); };
    view.onMarkerMenu = [log] (int id) { log ({ "MarkerMenu", id }); };
    view.onMarkerDoubleClick = [log] (int id) { log ({ "MarkerDoubleClick", id }); };

    // The editor applies every value at once, live ones too, and re-times.
    view.onClipMoved = [this, log] (int id, int64_t start, bool final, bool snapped)
    {
        log ({ "ClipMoved", id, start, 0.0, final, snapped });
        auto& c = clip (id);
        c.locked = true;
        c.lockedAt = start;
        // layout.starts runs parallel to session.edit.clips, so the clip's index in that vector is
        // also its start's index; for example, clip id 2 sits at index 1 and updates starts[1].
        layout.starts[(size_t) (&c - session.edit.clips.data())] = start;
        reshow();
    };
    view.onTrackOffsetMoved = [this, log] (int track, int64_t offset, bool final)
    {
        log ({ "TrackOffsetMoved", track, offset, 0.0, final });
        session.edit.syncs[(size_t) track].offset = offset;
        reshow();
    };
    view.onClipTrimmed = [this, log] (int id, bool atEnd, int64_t edge, bool final)
    {
        log ({ "ClipTrimmed", id, edge, 0.0, final, atEnd });
        (atEnd ? clip (id).audioEnd : clip (id).audioStart) = edge;
        reshow();
    };
    view.onTrimKeepingFade = [this, log] (int id, bool atEnd, int64_t edge, int64_t fadeEdge, bool final)
    {
        log ({ "TrimKeepingFade", id, edge, (double) fadeEdge, final, atEnd });
        auto& c = clip (id);
        (atEnd ? c.audioEnd : c.audioStart) = edge;
        (atEnd ? c.fadeOut : c.fadeIn) = std::abs (fadeEdge - edge);
        reshow();
    };
    view.onFadeLength = [this, log] (int id, bool fadeOut, int64_t length, bool final)
    {
        log ({ "FadeLength", id, length, 0.0, final, fadeOut });
        (fadeOut ? clip (id).fadeOut : clip (id).fadeIn) = length;
        reshow();
    };
    view.onFadeCurve = [this, log] (int id, bool fadeOut, float curve, float pivot, bool final)
    {
        // The pivot is logged in the integer slot as a percentage, so 0.5 becomes 50; the curve
        // goes in the double slot.
        log ({ "FadeCurve", id, juce::roundToInt (pivot * 100.0f), curve, final, fadeOut });
        auto& c = clip (id);
        (fadeOut ? c.fadeOutCurve : c.fadeInCurve) = curve;
        (fadeOut ? c.fadeOutPivot : c.fadeInPivot) = pivot;
        reshow();
    };
    view.onWarpMarkersChanged = [this, log] (int id, const std::vector<WarpMarker>& markers, bool final)
    {
        // The integer slot carries the number of warp markers, and the markers themselves travel
        // in call.warp.
        Call call { "WarpMarkersChanged", id, (int64_t) markers.size(), 0.0, final };
        call.warp = markers;
        log (call);
        clip (id).warp = markers;
        reshow();
    };
    view.onMarkerMoved = [this, log] (int id, int64_t position, bool final)
    {
        log ({ "MarkerMoved", id, position, 0.0, final });
        for (auto& m : session.edit.markers)
            if (m.id == id)
                m.at = position;
        reshow();
    };
    view.onTrackVolume = [this, log] (int track, float gainDb, bool final)
    {
        log ({ "TrackVolume", track, 0, gainDb, final });
        // Volume and pan change only the track and, unlike the edits above, are not followed by
        // reshow.
        session.tracks[(size_t) track].gain = gainDb;
    };
    view.onTrackPan = [this, log] (int track, float pan, bool final)
    {
        log ({ "TrackPan", track, 0, pan, final });
        session.tracks[(size_t) track].pan = pan;
    };
}

void GestureScene::reshow()
{
    view.setSession (&session, &layout);
}

std::vector<Call> GestureScene::named (const std::string& name) const
{
    std::vector<Call> found;
    for (const auto& call : calls)
        if (call.name == name)
            found.push_back (call);
    return found;
}

::testing::AssertionResult GestureScene::liveThenFinal (const std::string& name) const
{
    const auto found = named (name);
    // A gesture must give at least one live call before its final one, so fewer than two calls
    // fails.
    if (found.size() < 2)
        return ::testing::AssertionFailure() << found.size() << " calls of " << name;
    // Every call but the last must be live.
    for (size_t i = 0; i + 1 < found.size(); ++i)
        if (found[i].final)
            return ::testing::AssertionFailure() << name << " call " << i << " is final";
    if (! found.back().final)
        return ::testing::AssertionFailure() << "the last " << name << " is live";
    return ::testing::AssertionSuccess();
}

Clip& GestureScene::clip (int id)
{
    return *findClip (session.edit.clips, id);
}

void WindowMouse::down (juce::Point<int> p, int modifiers)
{
    // Later events are timed from pressTime and measured from pressedAt, so down must come first;
    // moved is reset for the new gesture.
    pressedAt = p;
    mods = modifiers;
    pressTime = juce::Time::getCurrentTime();
    moved = false;
    component.mouseDown (make (p, 0));
}

void WindowMouse::drag (juce::Point<int> p, int msSincePress)
{
    // moved latches once the pointer has been 4 px or more from the press point; for example, a
    // press at (10,10) dragged to (13,12) is about 3.6 px away and not yet moved.
    moved = moved || p.getDistanceFrom (pressedAt) >= 4;
    component.mouseDrag (make (p, msSincePress));
}

void WindowMouse::up (juce::Point<int> p, int msSincePress)
{
    moved = moved || p.getDistanceFrom (pressedAt) >= 4;
    component.mouseUp (make (p, msSincePress));
}

juce::MouseEvent WindowMouse::make (juce::Point<int> p, int msSincePress) const
{
    // A press held over 300 ms counts as dragged even without motion. The event's time is
    // pressTime plus the offset, and its mouse-down position and time are those of the press, with
    // one click.
    const bool dragged = moved || msSincePress > 300;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), juce::ModifierKeys (mods),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             pressTime + juce::RelativeTime::milliseconds (msSincePress), pressedAt.toFloat(), pressTime,
                             1, dragged);
}

} // namespace vl::test
