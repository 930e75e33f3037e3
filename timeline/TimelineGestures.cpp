/*
 * Handles mouse presses and releases on the timeline view. mouseDown resets the gesture state,
 * snapshots the session, then sorts the press by region: track info toggle, middle-button pan,
 * lane edge resize, track header, ruler or loop strip, or lanes. It records the chosen dragMode
 * and the drag* fields that describe the gesture's starting values. mouseUp reads that state back,
 * cancels it if the session or any track's audio changed since the press, and sends the final
 * notifications, reading clip values the live drag left in the session. The shared fields are
 * dragMode, dragClipId, dragTrack, dragStartValue, dragMoved, pointerMovedFar and the gesture
 * snapshot; each press resets them, and each release returns them to idle.
 */
#include "TimelineView.h"

namespace vl
{

namespace
{
constexpr int dragThreshold = 4;  // px from the press before a press counts as a drag

// The hit box of the track info toggle in component pixels, edges included, so both (2, 6) and
// (15, 20) count as inside.
bool inToggleBox (juce::Point<int> p) noexcept
{
    return p.x >= 2 && p.x <= 15 && p.y >= 6 && p.y <= 20;
}
} // namespace

//==============================================================================
int TimelineView::dragClipIndex() const
{
    // Returns -1 when there is no session or no clip gesture is running.
    if (session == nullptr || dragClipId < 0)
        return -1;
    const auto& clips = session->edit.clips;
    const auto* clip = findClip (clips, dragClipId);
    // The clip is looked up by id on each call, so a clip that findClip no longer finds yields -1
    // rather than a stale index; the index is the pointer's offset into the clips vector.
    return clip != nullptr ? (int) (clip - clips.data()) : -1;
}

// Latches: 3 px from the press gives false, but once the pointer has gone 5 px it stays true even
// if it returns to within 1 px of the press.
bool TimelineView::wasDragged (const juce::MouseEvent& e)
{
    // The distance alone: the framework's own test also turns true once the button was held 300 ms,
    // and a slow click must stay a click.
    if (e.position.getDistanceFrom (e.mouseDownPosition) >= (float) dragThreshold)
        pointerMovedFar = true;
    return pointerMovedFar;
}

void TimelineView::rememberGestureSession()
{
    // Records the session pointer and each track's audio serial, with 0 for a track without audio,
    // for gestureSessionChanged to compare at release.
    gestureSession = session;
    gestureRecordings.clear();
    if (session != nullptr)
        for (const auto& track : session->tracks)
            gestureRecordings.push_back (track.audio != nullptr ? track.audio->getSerial() : 0);
}

// True if the session pointer differs, the track count differs, or any track's audio serial
// differs from the snapshot; a track whose recording is replaced mid-drag gets a new serial, and
// the gesture is dropped.
bool TimelineView::gestureSessionChanged() const
{
    if (session != gestureSession)
        return true;
    if (session == nullptr)
        return false;
    if (session->tracks.size() != gestureRecordings.size())
        return true;
    for (size_t t = 0; t < gestureRecordings.size(); ++t)
    {
        const auto& audio = session->tracks[t].audio;
        if ((audio != nullptr ? audio->getSerial() : 0) != gestureRecordings[t])
            return true;
    }
    return false;
}

// Returns every gesture field to idle without sending any notification, so nothing from the
// interrupted drag is committed.
void TimelineView::cancelGesture()
{
    dragMode = DragMode::none;
    dragMoved = false;
    pointerMovedFar = false;
    rippleEdit = false;
    dragClipId = -1;
    dragMarkerId = -1;
    dragWarpIndex = -1;
    repaint();
}

// An empty selection has start equal to end and a last lane below the first; both pressLanes and
// mouseUp test both conditions.
void TimelineView::emptyTimeSelection()
{
    selectionStart = selectionEnd = 0;
    selectionFirstLane = 0;
    selectionLastLane = -1;
}

// Freezes lane heights by copying the current height of every track, but only when laneHeights
// does not already hold one entry per track, so custom sizes already set are kept. A session must
// be present.
void TimelineView::customiseLaneHeights()
{
    if (laneHeights.size() == session->tracks.size())
        return;
    laneHeights.clear();
    for (int t = 0; t < (int) session->tracks.size(); ++t)
        laneHeights.push_back (laneHeight (t));
}

// Takes a clip index but stores its id, replacing the whole selection with that one clip.
void TimelineView::selectOnly (int clip)
{
    selectedClipIds = { session->edit.clips[(size_t) clip].id };
}

//==============================================================================
void TimelineView::mouseDown (const juce::MouseEvent& e)
{
    // Reset first, because each branch below may return early.
    dragMode = DragMode::none;
    dragMoved = false;
    pointerMovedFar = false;
    if (auto* parent = getParentComponent())
        parent->grabKeyboardFocus();  // the view never takes it, so the shortcuts keep working

    if (! hasTracks())
    {
        if (e.mods.isRightButtonDown())
            notify (onEmptyAreaMenu);
        return;
    }

    // The sample under the press and the session snapshot are taken for every press on a view with
    // tracks, including presses that return early below.
    pressPosition = xToSample (e.position.x);
    rippleEdit = false;
    rememberGestureSession();
    // Held still, the button still drags every 30 ms: edge scrolling runs on it.
    beginDragAutoRepeat (30);

    const auto point = e.getPosition();
    if (inToggleBox (point) && ! e.mods.isRightButtonDown())
    {
        // Flips between the info panel width and the narrow header.
        setTrackInfoShown (headerWidth != infoShownWidth);
        return;
    }

    if (e.mods.isMiddleButtonDown())
    {
        dragMode = DragMode::panView;
        dragStartViewStart = viewStart;
        setMouseCursor (ui::dragHandCursor());
        return;
    }

    // The lane edge is tested before the header, ruler and lane regions, so a resize wins wherever
    // an edge lies inside one of them; right presses skip it.
    if (const int edge = laneEdgeAt (point); edge >= 0 && ! e.mods.isRightButtonDown())
    {
        customiseLaneHeights();  // all lanes keep their size once one is dragged
        dragMode = DragMode::resizeLane;
        dragTrack = edge;
        // Read after customiseLaneHeights so the start height matches the stored entry the drag
        // will change.
        dragStartHeight = laneHeight (edge);
        return;
    }

    if (point.x < headerWidth && point.y >= lanesTop)
        pressHeader (e);
    else if (point.x >= headerWidth && point.y < lanesTop)
        pressRulerOrStrip (e);
    else
        pressLanes (e);  // also the corner above the headers, where no track or clip lies
}

void TimelineView::pressHeader (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();
    // A press below the last track gives -1 and is ignored.
    const int t = trackAtY (point.y);
    if (t < 0)
        return;
    currentTrack = t;

    const bool right = e.mods.isRightButtonDown();
    const auto& track = session->tracks[(size_t) t];
    // The sliders and buttons exist only while the info panel is shown at full width.
    if (headerWidth == infoShownWidth)
    {
        const int height = laneHeight (t);
        // The volume slider needs a lane taller than 95 px, and the pan slider and buttons taller
        // than 55 px. An 80 px lane therefore has pan and buttons but no volume; where the volume
        // slider matches, pan is not tested.
        const bool volume = height > 95 && volumeSliderBounds (t).contains (point);
        const bool pan = ! volume && height > 55 && panSliderBounds (t).contains (point);
        if ((volume || pan) && ! right)
        {
            // The pointer hides while the slider is dragged.
            dragMode = volume ? DragMode::volumeSlider : DragMode::panSlider;
            dragTrack = t;
            dragStartFloat = volume ? track.gain : track.pan;
            hiddenDrag.begin (e);
            return;
        }
        // The buttons answer any mouse button.
        if (height > 55)
        {
            // Points at the callback member so that a single notify call serves mute, solo and
            // arm.
            const std::function<void (int)>* button = nullptr;
            if (muteButtonBounds (t).contains (point))
                button = &onMuteClicked;
            else if (soloButtonBounds (t).contains (point))
                button = &onSoloClicked;
            else if (armButtonBounds (t).contains (point))
                button = &onArmClicked;
            if (button != nullptr)
            {
                notify (*button, t);
                repaint();
                return;
            }
        }
    }

    // A press away from any control only makes the track current, plus the track menu on a right
    // press.
    if (right)
        notify (onTrackMenu, t);
    repaint();
}

void TimelineView::pressRulerOrStrip (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();
    const bool right = e.mods.isRightButtonDown();

    // Markers take precedence over left-out marks, the loop strip and the ruler.
    if (const int m = markerAt (point); m >= 0)
    {
        const int id = session->edit.markers[(size_t) m].id;
        if (right)
        {
            notify (onMarkerMenu, id);
            return;
        }
        dragMode = DragMode::moveMarker;
        dragMarkerId = id;
        repaint();
        return;
    }

    // leftOutMarkAt gives a clip index; the press selects that clip alone and, on a right press,
    // opens its menu.
    if (const int c = leftOutMarkAt (point); c >= 0)
    {
        selectOnly (c);
        notify (onSelectionChanged);
        repaint();
        if (right)
            notify (onClipMenu, session->edit.clips[(size_t) c].id);
        return;
    }

    // Elsewhere in the ruler or strip, a right press opens the timeline menu at default placement,
    // with contextTrack -1 for no track.
    if (right)
    {
        contextPosition = std::max<int64_t> (0, xToSample (e.position.x));
        contextTrack = -1;
        showTimelineMenu (e, false);
        return;
    }

    // Below rulerBottom lies the loop strip; a left press above it starts a ruler zoom.
    if (point.y > rulerBottom)
    {
        bool onLeft = false;
        const auto tab = loopTabBounds (onLeft);
        if (! tab.isEmpty() && tab.expanded (4, 6).contains (e.position))
        {
            // Brings the loop to the near edge of the view, keeping its length.
            const int64_t len = loopEnd - loopStart;
            // The far edge is the component width while the lanes area is at least 1 px wide, else
            // headerWidth. Example: right edge at sample 48000 with a 12000-sample loop gives s =
            // 36000 before snapping and clamping to 0.
            const int right = getWidth() - headerWidth >= 1 ? getWidth() : headerWidth;
            int64_t s = onLeft ? xToSample (headerWidth) : xToSample (right) - len;
            // Snapping moves only the start; the end is s + len, so the length is kept.
            s = std::max<int64_t> (0, snapToGrid (s));
            setLoop (s, s + len, loopOn);
            dragMode = DragMode::moveLoop;
            dragStartValue = loopStart;
            return;
        }

        // Handle codes: 1 start edge, 2 end edge, 3 whole loop; anything else starts a new loop
        // anchored at the snapped press sample, which returns before dragStartValue is overwritten
        // with loopStart.
        switch (loopHandleAt (point.x))
        {
            case 1: dragMode = DragMode::loopStartEdge; break;
            case 2: dragMode = DragMode::loopEndEdge; break;
            case 3: dragMode = DragMode::moveLoop; break;
            default:
                dragMode = DragMode::newLoop;
                dragStartValue = std::max<int64_t> (0, snapToGrid (xToSample (e.position.x)));
                return;
        }
        dragStartValue = loopStart;
        return;
    }

    // Keeps the sample under the press and the current zoom so the drag can scale around that
    // point.
    dragMode = DragMode::zoomRuler;
    dragStartValue = xToSample (e.position.x);
    dragStartSpp = samplesPerPixel;
    pressPoint = point;
}

void TimelineView::pressLanes (const juce::MouseEvent& e)
{
    const auto point = e.getPosition();
    const int t = trackAtY (point.y);
    if (t >= 0)
        currentTrack = t;

    const auto hit = hitTestClip (point);
    const int c = hit.clip;
    const auto& clips = session->edit.clips;

    // A right press on an unselected clip selects it alone first; on a selected clip, the existing
    // multi-selection is kept for the clip menu.
    if (e.mods.isRightButtonDown())
    {
        contextPosition = std::max<int64_t> (0, xToSample (e.position.x));
        contextTrack = t;
        if (c >= 0)
        {
            const int id = clips[(size_t) c].id;
            if (selectedClipIds.count (id) == 0)
            {
                selectOnly (c);
                notify (onSelectionChanged);
                repaint();
            }
            notify (onClipMenu, id);
        }
        else
        {
            showTimelineMenu (e, true);
        }
        return;
    }

    // Warp marker and word start presses run their own gesture: the clip alone is selected, the
    // time selection is cleared, and the clip's warp at the press is kept in dragWarpStart.
    if (hit.part == ClipPart::warpMarker || hit.part == ClipPart::wordStart)
    {
        const auto& clip = clips[(size_t) c];
        selectOnly (c);
        rangeAnchorClipId = clip.id;
        emptyTimeSelection();
        notify (onSelectionChanged);
        dragClipId = clip.id;
        dragTrack = clip.track;
        dragWarpStart = clip.warp;
        // -1 marks a word start drag rather than a marker drag.
        dragWarpIndex = hit.part == ClipPart::warpMarker ? hit.warpMarker : -1;
        dragWordStart = hit.wordStart;
        dragPinNeighbours = e.mods.isCtrlDown();
        dragMode = DragMode::moveWarp;
        dragMoved = false;
        setMouseCursor (ui::dragHandCursor());
        repaint();
        return;
    }

    // A press on empty lane space clears the clip selection unless Shift is held.
    if (c >= 0)
        selectOnPress (e, c, hit.part);
    else if (! e.mods.isShiftDown())
        selectedClipIds.clear();

    // Body or empty space starts a time selection; edges, squares, handles and the top bar go to
    // startClipGesture.
    if (c < 0 || hit.part == ClipPart::body)
    {
        // Extending needs an existing selection that is non-empty in both time and lanes.
        const bool extend = e.mods.isShiftDown() && selectionEnd > selectionStart
                            && selectionLastLane >= selectionFirstLane;
        int64_t anchor = selectionStart;
        if (! extend)
        {
            anchor = std::max<int64_t> (0, snapToGrid (xToSample (e.position.x)));
            selectionStart = selectionEnd = anchor;
            // A press below the last track (t = -1) anchors the selection at lane 0.
            selectionFirstLane = selectionLastLane = std::max (0, t);
        }
        dragMode = DragMode::selectTime;
        dragStartValue = anchor;
        dragTrack = std::max (0, t);
        if (extend)
            dragStep (e);  // the selection reaches the pointer at once
        notify (onSelectionChanged);
        repaint();
        return;
    }

    emptyTimeSelection();
    notify (onSelectionChanged);
    repaint();
    startClipGesture (c, hit.part);
}

void TimelineView::selectOnPress (const juce::MouseEvent& e, int c, ClipPart part)
{
    const auto& clips = session->edit.clips;
    const int id = clips[(size_t) c].id;
    // erase returns 0 when the id was not selected, in which case it is inserted; otherwise the
    // erase itself deselects it.
    const auto toggle = [this, id]
    {
        if (selectedClipIds.erase (id) == 0)
            selectedClipIds.insert (id);
    };

    // Shift with a usable anchor selects a range; without one, it toggles the clip.
    if (e.mods.isShiftDown())
    {
        const auto* anchor = findClip (clips, rangeAnchorClipId);
        const int a = anchor != nullptr ? (int) (anchor - clips.data()) : -1;
        // A negative clipTimelineStart marks an unplaced clip; an unplaced anchor or the anchor
        // itself falls back to a toggle.
        if (a >= 0 && a != c && clipTimelineStart (a) >= 0)
        {
            // Every placed line between the two line starts, on the tracks between the two.
            const int64_t from = std::min (clipTimelineStart (a), clipTimelineStart (c));
            const int64_t to = std::max (clipTimelineStart (a), clipTimelineStart (c));
            const int firstTrack = std::min (clips[(size_t) a].track, clips[(size_t) c].track);
            const int lastTrack = std::max (clips[(size_t) a].track, clips[(size_t) c].track);
            selectedClipIds.clear();
            for (int i = 0; i < (int) clips.size(); ++i)
            {
                const int64_t line = clipTimelineStart (i);
                const int track = clips[(size_t) i].track;
                // Bounds are inclusive: with the anchor at sample 1000 on track 0 and the pressed
                // clip at 5000 on track 2, every placed clip starting in 1000..5000 on tracks 0..2
                // is selected.
                if (line >= 0 && from <= line && line <= to && firstTrack <= track && track <= lastTrack)
                    selectedClipIds.insert (clips[(size_t) i].id);
            }
            return;  // the anchor stays
        }
        toggle();
    }
    else if (e.mods.isCtrlDown())
    {
        toggle();
    }
    else if (selectedClipIds.count (id) == 0 || part == ClipPart::body)
    {
        selectedClipIds = { id };
    }
    // The range branch returned above, so only toggles and plain presses move the anchor.
    rangeAnchorClipId = id;
}

void TimelineView::startClipGesture (int c, ClipPart part)
{
    const auto& clip = session->edit.clips[(size_t) c];
    dragClipId = clip.id;
    dragTrack = clip.track;

    switch (part)
    {
        case ClipPart::startEdge:
            dragMode = DragMode::trimStart;
            dragStartValue = clip.audioStart;
            // Notes whether the trimmed side overlaps a neighbour's crossfade at the press.
            trimInCrossfade = crossfadeOverlap (c, false) > 0;
            break;
        case ClipPart::endEdge:
            dragMode = DragMode::trimEnd;
            dragStartValue = clip.audioEnd;
            trimInCrossfade = crossfadeOverlap (c, true) > 0;
            break;
        case ClipPart::fadeInSquare:
            dragMode = DragMode::fadeInLength;
            dragStartValue = effectiveFadeLength (clip, false);
            break;
        case ClipPart::fadeOutSquare:
            dragMode = DragMode::fadeOutLength;
            dragStartValue = effectiveFadeLength (clip, true);
            break;
        case ClipPart::bottomLeftSquare:
            dragMode = DragMode::trimStartKeepFade;
            dragStartValue = clip.audioStart;
            // The absolute audio position where the fade ends, so the trim can leave it in place:
            // audioStart 1000 with a 500-sample fade gives 1500.
            dragFadeEdge = clip.audioStart + effectiveFadeLength (clip, false);
            break;
        case ClipPart::bottomRightSquare:
            dragMode = DragMode::trimEndKeepFade;
            dragStartValue = clip.audioEnd;
            dragFadeEdge = clip.audioEnd - effectiveFadeLength (clip, true);
            break;
        case ClipPart::fadeInHandle:
            dragMode = DragMode::fadeInShape;
            dragStartFloat = clip.fadeInCurve;
            break;
        case ClipPart::fadeOutHandle:
            dragMode = DragMode::fadeOutShape;
            dragStartFloat = clip.fadeOutCurve;
            break;
        // timedView chooses between moving the clip and moving its track's sync offset; a track
        // without a sync entry starts at 0.
        case ClipPart::topBar:
            if (timedView)
            {
                dragMode = DragMode::moveClip;
                dragStartValue = clipTimelineStart (c);
            }
            else
            {
                dragMode = DragMode::moveTrack;
                const auto& syncs = session->edit.syncs;
                dragStartValue = clip.track >= 0 && (size_t) clip.track < syncs.size() ? syncs[(size_t) clip.track].offset
                                                                                       : 0;
            }
            break;
        // Listed so the switch covers every part; pressLanes handles these before calling here.
        case ClipPart::none:
        case ClipPart::body:
        case ClipPart::warpMarker:
        case ClipPart::wordStart:
            break;
    }
}

// With atPointer, the menu targets a 1 × 1 area at the pointer's screen position; otherwise the
// default options place it.
void TimelineView::showTimelineMenu (const juce::MouseEvent& e, bool atPointer)
{
    juce::PopupMenu menu;
    addTimelineMenuItems (menu);
    addGridMenu (menu);
    auto options = juce::PopupMenu::Options();
    if (atPointer)
        options = options.withTargetScreenArea (juce::Rectangle<int> (1, 1).withPosition (e.getScreenPosition()));
    menu.showMenuAsync (options);
}

//==============================================================================
void TimelineView::mouseUp (const juce::MouseEvent& e)
{
    hiddenDrag.end (e);  // the pointer comes back where a slider drag began

    // Cancelling here sets dragMode to none and dragClipId to -1, so no branch below commits
    // values into a changed session.
    if (dragMode != DragMode::none && gestureSessionChanged())
        cancelGesture();

    const bool dragged = wasDragged (e);
    // In these modes a release without a drag counts as a click at the snapped pointer sample,
    // unless Shift or the right button is held.
    const bool clickModes = dragMode == DragMode::selectTime || dragMode == DragMode::moveClip
                            || dragMode == DragMode::moveTrack || dragMode == DragMode::zoomRuler;
    if (hasTracks() && clickModes && ! dragged && ! e.mods.isRightButtonDown() && ! e.mods.isShiftDown())
        notify (onClickAt, std::max<int64_t> (0, snapToGrid (xToSample (e.position.x))));

    // A ruler press without a drag was only that click.
    if (dragMode == DragMode::zoomRuler && ! dragged)
    {
        dragMode = DragMode::none;
    }
    else if (dragMode == DragMode::moveMarker)
    {
        dragMode = DragMode::none;
        const auto& markers = session->edit.markers;
        const auto marker = std::find_if (markers.begin(), markers.end(),
                                          [this] (const Marker& m) { return m.id == dragMarkerId; });
        if (marker != markers.end())
        {
            // A click on a marker reports the marker's own position, not the pointer's; moveMarker
            // is not a click mode above.
            if (! dragged)
                notify (onClickAt, std::max<int64_t> (0, markerTimelinePosition (*marker)));
            else
                notify (onMarkerMoved, dragMarkerId, std::max<int64_t> (0, snapToGrid (xToSample (e.position.x))), true);
        }
        dragMarkerId = -1;
        repaint();
    }
    else if (dragMode == DragMode::moveWarp)
    {
        // The warp change is committed only after movement, and only while the clip still exists.
        if (const int c = dragClipIndex(); dragMoved && c >= 0)
        {
            const auto& clip = session->edit.clips[(size_t) c];
            notify (onWarpMarkersChanged, clip.id, clip.warp, true);
        }
        dragMode = DragMode::none;
        dragMoved = false;
        dragWarpIndex = -1;
        // Refreshes the hover cursor after the hand cursor.
        mouseMove (e);
        repaint();
    }
    else
    {
        // dragTrack is checked against the current track count before its gain or pan is read.
        const bool validTrack = session != nullptr && dragTrack >= 0 && (size_t) dragTrack < session->tracks.size();
        if (dragMode == DragMode::panView)
            mouseMove (e);
        else if (dragMode == DragMode::volumeSlider && validTrack)
            notify (onTrackVolume, dragTrack, session->tracks[(size_t) dragTrack].gain, true);
        else if (dragMode == DragMode::panSlider && validTrack)
            notify (onTrackPan, dragTrack, session->tracks[(size_t) dragTrack].pan, true);

        // For gestures that are not on a clip, dragClipId is -1, so nothing is committed.
        if (const int c = dragClipIndex(); dragMoved && c >= 0)
            commitClipGesture (e, c);

        // A time selection dragged back to zero width, or one with no lanes, is cleared.
        if (dragMode == DragMode::selectTime && ! (selectionEnd > selectionStart && selectionLastLane >= selectionFirstLane))
            emptyTimeSelection();

        dragMode = DragMode::none;
        dragMoved = false;
    }

    dragClipId = -1;
    // Restores the hover cursor if a drag left the hand cursor showing.
    if (getMouseCursor() == ui::dragHandCursor())
        mouseMove (e);
}

// Each notification carries a trailing true flag, unlike live calls during the drag; moveClip also
// passes whether snapping applied at release.
void TimelineView::commitClipGesture (const juce::MouseEvent& e, int c)
{
    // The values the live calls left in the session.
    const auto& clip = session->edit.clips[(size_t) c];
    const int id = clip.id;
    switch (dragMode)
    {
        case DragMode::moveClip:
            notify (onClipMoved, id, clip.lockedAt, true, ! isSnapSuspended (e));
            break;
        case DragMode::moveTrack:
            if (dragTrack >= 0 && (size_t) dragTrack < session->edit.syncs.size())
                notify (onTrackOffsetMoved, dragTrack, session->edit.syncs[(size_t) dragTrack].offset, true);
            break;
        case DragMode::trimStart: notify (onClipTrimmed, id, false, clip.audioStart, true); break;
        case DragMode::trimEnd: notify (onClipTrimmed, id, true, clip.audioEnd, true); break;
        case DragMode::fadeInLength: notify (onFadeLength, id, false, clip.fadeIn, true); break;
        case DragMode::fadeOutLength: notify (onFadeLength, id, true, clip.fadeOut, true); break;
        case DragMode::trimStartKeepFade: notify (onTrimKeepingFade, id, false, clip.audioStart, dragFadeEdge, true); break;
        case DragMode::trimEndKeepFade: notify (onTrimKeepingFade, id, true, clip.audioEnd, dragFadeEdge, true); break;
        case DragMode::fadeInShape: notify (onFadeCurve, id, false, clip.fadeInCurve, clip.fadeInPivot, true); break;
        case DragMode::fadeOutShape: notify (onFadeCurve, id, true, clip.fadeOutCurve, clip.fadeOutPivot, true); break;
        default: break;
    }
}

} // namespace vl
