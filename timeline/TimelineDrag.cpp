/*
 * Carries a timeline drag forward on each mouse move. mouseDrag first cancels a gesture whose
 * session changed under it. dragStep then scrolls at the edges and dispatches on dragMode to
 * selection, panning, ruler zoom, the header sliders, the loop, lane resizing, markers, warp
 * markers, or one clip's move, trim and fade gestures. Each step recomputes from values captured
 * at the press (dragStartValue, pressPosition, dragStartSpp, dragStartViewStart, dragWarpStart)
 * plus the pointer's total travel, so repeated steps don't compound. Session edits are reported
 * through notify callbacks rather than made here.
 */
#include "TimelineView.h"

#include "session/WarpMap.h"

#include <cmath>

namespace vl
{

namespace
{
using DragMode = TimelineView::DragMode;

constexpr int clipStartThreshold = 4;  // px in x before a clip gesture starts
// px in x before a warp marker drag starts, sooner than a clip gesture.
constexpr int warpStartThreshold = 2;

/** The modes that drag one clip (or, in the Original view, its track). */
bool isClipMode (DragMode mode) noexcept
{
    switch (mode)
    {
        case DragMode::moveClip:
        case DragMode::moveTrack:
        case DragMode::trimStart:
        case DragMode::trimEnd:
        case DragMode::fadeInLength:
        case DragMode::fadeOutLength:
        case DragMode::trimStartKeepFade:
        case DragMode::trimEndKeepFade:
        case DragMode::fadeInShape:
        case DragMode::fadeOutShape:
            return true;
        default:
            return false;
    }
}

/** The shortest a warp segment of source length g may become: a quarter of it, at least 64. */
int64_t shortestSegment (int64_t g) noexcept
{
    // Rounds up for non-negative g, so the shortest length times warpMaxRatio is never less than
    // g; a negative g rounds toward zero. The result never drops below warpMarkerSpacing.
    const int64_t quarter = g >= 0 ? (g + warpMaxRatio - 1) / warpMaxRatio : -(-g / warpMaxRatio);
    return std::max (warpMarkerSpacing, quarter);
}

bool scrollsAtEdge (DragMode mode) noexcept
{
    // Every mode not listed here scrolls when the pointer nears an edge: the clip, selection,
    // marker and warp drags. View navigation, the header sliders, lane resizing and the loop drags
    // don't.
    switch (mode)
    {
        case DragMode::none:
        case DragMode::panView:
        case DragMode::zoomRuler:
        case DragMode::panSlider:
        case DragMode::volumeSlider:
        case DragMode::resizeLane:
        case DragMode::newLoop:
        case DragMode::moveLoop:
        case DragMode::loopStartEdge:
        case DragMode::loopEndEdge:
            return false;
        default:
            return true;
    }
}
} // namespace

void TimelineView::mouseDrag (const juce::MouseEvent& e)
{
    // Checked before anything else, so a drag never applies values captured against a session that
    // has since changed.
    if (dragMode != DragMode::none && gestureSessionChanged())
        cancelGesture();
    if (! hasTracks() || dragMode == DragMode::none)
        return;

    wasDragged (e);
    dragStep (e);
}

void TimelineView::scrollAtEdge (float x)
{
    // s is how far the pointer is into a 24 px zone at the right edge, or (negative) into a zone
    // reaching 12 px into the lanes at the left, which only scrolls while viewStart is above 0.
    // Each call moves half a pixel's worth of samples per pixel of depth: 10 px into the right
    // zone at 100 samples per pixel moves 500 samples.
    double s = 0.0;
    if (x > (float) (getWidth() - 24))
        s = x - (getWidth() - 24);
    else if (x < (float) (headerWidth + 12) && viewStart > 0.0)
        s = x - (headerWidth + 12);
    if (s == 0.0)
        return;

    // Not limited by the content: held beyond the right edge, the view keeps going on every repeat.
    viewStart = std::max (0.0, viewStart + s * samplesPerPixel * 0.5);
    userScrolled = true;
    const double visible = std::max (0, getWidth() - headerWidth) * samplesPerPixel;
    // The scroll bar's limit is widened when the view runs past it, so the new current range fits
    // within the limits.
    if (viewStart + visible > scrollBar.getMaximumRangeLimit())
        scrollBar.setRangeLimits (0.0, viewStart + visible, juce::dontSendNotification);
    scrollBar.setCurrentRange (viewStart, visible, juce::dontSendNotification);
    repaint();
}

void TimelineView::dragStep (const juce::MouseEvent& e)
{
    if (scrollsAtEdge (dragMode))
        scrollAtEdge (e.position.x);

    const bool suspended = isSnapSuspended (e);
    const bool trim = dragMode == DragMode::trimStart || dragMode == DragMode::trimEnd;
    // Ripple is decided afresh on each step for trims and moves: Shift held, a move with snap
    // suspended, or a trim while trimInCrossfade is set.
    if (trim || dragMode == DragMode::moveClip)
        rippleEdit = e.mods.isShiftDown() || (dragMode == DragMode::moveClip && suspended) || (trim && trimInCrossfade);

    if (isClipMode (dragMode))
    {
        // The clip modes always return here, so they never reach the switch below; a negative
        // index skips the step.
        if (const int c = dragClipIndex(); c >= 0)
            dragClipGesture (e, c);
        return;
    }

    const auto offset = e.position - e.mouseDownPosition;
    const int dx = juce::roundToInt (offset.x), dy = juce::roundToInt (offset.y);
    // The pointer's time, snapped and never before 0. It is a lambda, so cases that don't use it
    // never compute it.
    const auto pointerPosition = [&] { return std::max<int64_t> (0, snapToGrid (xToSample (e.position.x))); };

    switch (dragMode)
    {
        case DragMode::selectTime:
        {
            const int64_t p = pointerPosition();
            selectionStart = std::min (dragStartValue, p);
            selectionEnd = std::max (dragStartValue, p);
            // The pointer's y is held inside the lane area, so a drag above the lanes reads as the
            // first lane. Where trackAtY still finds no lane, the lane range keeps its last value.
            const int lane = trackAtY (juce::jlimit (lanesTop, std::max (lanesTop, getHeight()) - 1, e.getPosition().y));
            if (lane >= 0)
            {
                selectionFirstLane = std::min (dragTrack, lane);
                selectionLastLane = std::max (dragTrack, lane);
            }
            notify (onSelectionChanged);
            repaint();
            break;
        }
        case DragMode::panView:
            userScrolled = true;
            // Dragging right shows earlier time: 50 px at 100 samples per pixel starts the view
            // 5000 samples before where it was at the press, never before 0.
            viewStart = std::max (0.0, dragStartViewStart - dx * samplesPerPixel);
            updateScrollBar();
            repaint();
            break;
        case DragMode::zoomRuler:
            dragRulerZoom (e);
            break;
        case DragMode::panSlider:
        {
            const double k = e.mods.isShiftDown() ? 0.25 : 1.0;
            // dragStartFloat holds the pan at the press in -1..1. It is scaled to -50..50 so each
            // pixel is one step (a quarter step with Shift), then rounded to whole steps and
            // scaled back: from 0.2, a 13 px drag gives round(23) / 50 = 0.46.
            const auto pan = (float) (std::round (juce::jlimit (-50.0, 50.0, dx * k + dragStartFloat * 50.0)) / 50.0);
            notify (onTrackPan, dragTrack, pan, false);
            break;
        }
        case DragMode::volumeSlider:
        {
            const double k = e.mods.isShiftDown() ? 0.05 : 0.2;
            // dragStartFloat holds the gain at the press here. Each pixel adds 0.2 (0.05 with
            // Shift), the total is held in -60..6 and rounded to tenths: from -6, a 17 px drag
            // gives -2.6.
            const double gain = juce::jlimit (-60.0, 6.0, dx * k + dragStartFloat);
            notify (onTrackVolume, dragTrack, (float) (std::round (gain * 10.0) / 10.0), false);
            break;
        }
        case DragMode::newLoop:
        case DragMode::moveLoop:
        case DragMode::loopStartEdge:
        case DragMode::loopEndEdge:
            dragLoop (e);
            break;
        case DragMode::resizeLane:
            if (dragTrack >= 0 && (size_t) dragTrack < laneHeights.size())
            {
                // The same 40..900 px range that laneBounds uses for shared lanes.
                laneHeights[(size_t) dragTrack] = juce::jlimit (40, 900, dragStartHeight + dy);
                repaint();
            }
            break;
        case DragMode::moveMarker:
            // Until pointerMovedFar is set the marker stays put, so a click on a marker doesn't
            // nudge it.
            if (pointerMovedFar)
                notify (onMarkerMoved, dragMarkerId, pointerPosition(), false);
            break;
        case DragMode::moveWarp:
            if (const int c = dragClipIndex(); c >= 0)
                dragWarpMarker (e, c);
            break;
        default:
            break;
    }
}

void TimelineView::dragClipGesture (const juce::MouseEvent& e, int c)
{
    const auto offset = e.position - e.mouseDownPosition;
    const int dx = juce::roundToInt (offset.x), dy = juce::roundToInt (offset.y);
    const bool shape = dragMode == DragMode::fadeInShape || dragMode == DragMode::fadeOutShape;
    if (! dragMoved)
    {
        // The clip stays put until the pointer moves 4 px sideways, or, for a fade shape, 2 px up
        // or down, since shape drags also work vertically.
        if (std::abs (dx) < clipStartThreshold && ! (shape && std::abs (dy) >= 2))
            return;
        dragMoved = true;
    }

    const auto& clip = session->edit.clips[(size_t) c];
    const bool suspended = isSnapSuspended (e);
    // The pointer's travel in samples since the press; each case adds it to a value captured at
    // the press.
    const int64_t delta = xToSample (e.position.x) - pressPosition;
    const auto snapped = [&] (int64_t p) { return suspended ? p : snapToGrid (p); };

    switch (dragMode)
    {
        case DragMode::moveClip:
        {
            // Snapping acts on the audio's start, not the line's.
            const int64_t left = snapped (dragStartValue - clip.start + clip.audioStart + delta);
            // The audio's start is snapped and converted back to a line start. With start 0,
            // audioStart 1000, dragStartValue 5000 and delta 230, 6230 is snapped and the line
            // goes to that minus 1000, never below 0.
            notify (onClipMoved, clip.id, std::max<int64_t> (0, left + clip.start - clip.audioStart), false, ! suspended);
            break;
        }
        case DragMode::moveTrack:
            notify (onTrackOffsetMoved, dragTrack, dragStartValue + delta, false);
            break;
        case DragMode::trimStart:
        case DragMode::trimEnd:
        case DragMode::trimStartKeepFade:
        case DragMode::trimEndKeepFade:
        {
            // The edge's timeline position at the press, moved and snapped, back into the track.
            const int64_t base = dragStartValue - clip.start + clipTimelineStart (c);
            // Only the snap adjustment on the timeline carries back into the track: with base
            // 10000 and delta 180, if 10180 snaps to 10240, the edge lands 240 past
            // dragStartValue.
            const int64_t edge = dragStartValue + (snapped (base + delta) - base);
            const bool atEnd = dragMode == DragMode::trimEnd || dragMode == DragMode::trimEndKeepFade;
            if (dragMode == DragMode::trimStart || dragMode == DragMode::trimEnd)
                notify (onClipTrimmed, clip.id, atEnd, edge, false);
            else
                notify (onTrimKeepingFade, clip.id, atEnd, edge, dragFadeEdge, false);
            break;
        }
        case DragMode::fadeInLength:
            // Fade lengths follow the pointer unsnapped and never go below 0. A fade-out grows as
            // the pointer moves left, hence dragStartValue - delta below.
            notify (onFadeLength, clip.id, false, std::max<int64_t> (0, dragStartValue + delta), false);
            break;
        case DragMode::fadeOutLength:
            notify (onFadeLength, clip.id, true, std::max<int64_t> (0, dragStartValue - delta), false);
            break;
        case DragMode::fadeInShape:
        case DragMode::fadeOutShape:
            dragFadeShape (e, c);
            break;
        default:
            break;
    }
}

void TimelineView::dragFadeShape (const juce::MouseEvent& e, int c)
{
    const auto& clip = session->edit.clips[(size_t) c];
    const bool fadeOut = dragMode == DragMode::fadeOutShape;
    const auto r = clipBounds (c, laneBounds (clip.track));
    const double px = e.position.x, py = e.position.y;

    // The pointer is mapped into the fade's box, the same one fadeCurveHandle uses: from the clip
    // edge to the fade's end handle in x, and from the clip bottom to 15.5 px below its top in y.
    const double edge = fadeOut ? r.getRight() - 0.5 : r.getX() + 0.5;
    const double end = fadeHandleX (r, effectiveFadeLength (clip, fadeOut), fadeOut);
    const double base = r.getBottom() - 0.5, top = r.getY() + 15.5;

    // t is how far along the fade the pointer is; a fade under 1 px wide reads 0.5. The pivot is
    // rounded to hundredths, held in 0.05..0.95, and snaps to 0.5 within 0.025 of it: t of 0.52
    // gives 0.5, while t of 0.7 gives 0.7.
    const double t = std::abs (end - edge) >= 1.0 ? (px - edge) / (end - edge) : 0.5;
    double pivot = juce::jlimit (0.05, 0.95, std::round (100.0 * t) / 100.0);
    if (std::abs (pivot - 0.5) <= 0.025)
        pivot = 0.5;

    // The inverse of the fade law at its pivot, where it reads 0.5 ^ (2 ^ (-2 curve)).
    double v = std::abs (base - top) >= 1.0 ? (base - py) / (base - top) : 0.5;
    // v is the pointer's height in the box. Holding it in 0.07..0.84 keeps both logs finite (v of
    // 1 would take log2 of 0). Solving the law gives curve = -0.5 log2(ln v / ln 0.5): v of 0.5
    // gives 0 and v of 0.25 gives -0.5. Curves within 0.04 of 0 snap to 0.
    v = juce::jlimit (0.07, 0.84, v);
    double curve = juce::jlimit (-1.0, 1.0, std::round (100.0 * (-0.5 * std::log2 (std::log (v) / std::log (0.5)))) / 100.0);
    if (std::abs (curve) < 0.04)
        curve = 0.0;

    notify (onFadeCurve, clip.id, fadeOut, (float) curve, (float) pivot, false);
}

void TimelineView::dragRulerZoom (const juce::MouseEvent& e)
{
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    // Zoom is exponential in the vertical travel since the press: 58 px down multiplies samples
    // per pixel by about 0.5 (zooming in). The result is then held between 4 and the fit zoom.
    samplesPerPixel = juce::jlimit (4.0, fitSamplesPerPixel(), dragStartSpp * std::exp (-0.012 * dy));

    // Mostly up or down zooms (down zooms in), mostly sideways pans.
    const auto point = e.getPosition();
    const auto move = point - pressPoint;
    if (std::abs (move.y) > std::abs (move.x))
        setMouseCursor (zoomCursor (move.y > 0));
    else if (std::abs (move.x) > std::abs (move.y))
        setMouseCursor (ui::dragHandCursor());
    // pressPoint is overwritten on each step, so the cursor follows the latest move's direction
    // rather than the whole drag; an exact diagonal leaves the cursor unchanged.
    pressPoint = point;

    // The time under the press stays under the pointer.
    userScrolled = true;
    // dragStartValue holds the sample under the press here. At x 300 with a 200 px header and 50
    // samples per pixel, viewStart becomes dragStartValue - 5000.
    viewStart = std::max (0.0, (double) dragStartValue - (e.position.x - headerWidth) * samplesPerPixel);
    updateScrollBar();
    repaint();
}

void TimelineView::dragLoop (const juce::MouseEvent& e)
{
    const auto pointer = [&] { return std::max<int64_t> (0, snapToGrid (xToSample (e.position.x))); };
    switch (dragMode)
    {
        case DragMode::newLoop:
            // A new loop appears only after more than 2 px of travel, so a plain click creates
            // none. It spans the press and the snapped pointer in either order, and is passed true
            // where the other cases keep loopOn.
            if (std::abs (juce::roundToInt (e.position.x - e.mouseDownPosition.x)) > 2)
            {
                const int64_t p = pointer();
                setLoop (std::min (dragStartValue, p), std::max (dragStartValue, p), true);
            }
            break;
        case DragMode::moveLoop:
        {
            const int64_t len = loopEnd - loopStart;
            // The loop keeps its length; only its start is snapped, moved by the pointer's travel
            // from dragStartValue.
            const int64_t s = std::max<int64_t> (0, snapToGrid (dragStartValue + xToSample (e.position.x) - pressPosition));
            setLoop (s, s + len, loopOn);
            break;
        }
        case DragMode::loopStartEdge:
        case DragMode::loopEndEdge:
        {
            // The edges stay at least 50 ms apart: at 48000 samples a second the shortest loop is
            // 2400 samples.
            const auto shortest = (int64_t) (session->sampleRate * 0.05);
            const int64_t p = pointer();
            if (dragMode == DragMode::loopStartEdge)
                setLoop (std::min (p, loopEnd - shortest), loopEnd, loopOn);
            else
                setLoop (loopStart, std::max (p, loopStart + shortest), loopOn);
            break;
        }
        default:
            break;
    }
}

void TimelineView::dragWarpMarker (const juce::MouseEvent& e, int c)
{
    const auto& clip = session->edit.clips[(size_t) c];
    // Nothing happens until the pointer moves 2 px. Once dragMoved is set, at the end of the first
    // full step, later steps skip this check.
    if (! dragMoved && std::abs (juce::roundToInt (e.position.x - e.mouseDownPosition.x)) < warpStartThreshold)
        return;

    // With no marker index yet, a marker is made at dragWordStart from the list captured at the
    // press.
    if (dragWarpIndex < 0)
    {
        // A word start becomes a marker first; with Ctrl its neighbours are pinned where they play.
        auto list = dragWarpStart;
        addWarpMarker (list, dragWordStart, clip.audioStart, clip.audioEnd);
        if (dragPinNeighbours)
        {
            const auto& words = wordStartsForTrack (clip.track);
            // i is the word's place among the sorted starts. A neighbour is pinned only if it lies
            // inside the clip's audio as mapped back through the new list (s0..s1).
            const auto i = (size_t) (std::lower_bound (words.begin(), words.end(), dragWordStart) - words.begin());
            const auto s0 = std::llround (warpDestToSource (list, (double) clip.audioStart));
            const auto s1 = std::llround (warpDestToSource (list, (double) clip.audioEnd));
            if (i > 0 && i - 1 < words.size() && words[i - 1] > s0)
                addWarpMarker (list, words[i - 1], clip.audioStart, clip.audioEnd);
            if (i + 1 < words.size() && words[i + 1] < s1)
                addWarpMarker (list, words[i + 1], clip.audioStart, clip.audioEnd);
        }

        // The new marker is found again by its source, searching from the back, within
        // warpMarkerReach. If none is that close, the step gives up and the next step tries again,
        // because dragWarpIndex is still negative.
        for (int k = (int) list.size() - 1; k >= 0; --k)
            if (std::abs (list[(size_t) k].source - dragWordStart) < warpMarkerReach)
            {
                dragWarpIndex = k;
                break;
            }
        if (dragWarpIndex < 0)
            return;
        // From here dragWarpStart holds the list with the added markers, and later steps start
        // from it.
        dragWarpStart = std::move (list);
    }

    // Always from the list at the press, so the markers never drift.
    auto list = dragWarpStart;
    const int k = dragWarpIndex;
    if (k < 0 || (size_t) k >= list.size())
        return;

    // left is where the clip's audio start lands on the timeline, so target is the marker's own
    // timeline position moved by delta and snapped.
    const int64_t left = clipTimelineStart (c) + clip.audioStart - clip.start;
    const int64_t delta = xToSample (e.position.x) - pressPosition;
    const int64_t target = snapToGrid (left + (list[(size_t) k].destination - clip.audioStart) + delta);

    // Each segment beside the marker keeps between a quarter (at least 64 samples) and four times its
    // source length.
    int64_t lo = clip.audioStart, hi = clip.audioEnd;
    if (k > 0)
    {
        const auto& before = list[(size_t) k - 1];
        const int64_t g = list[(size_t) k].source - before.source;
        lo = std::max (lo, before.destination + shortestSegment (g));
        // With the quarter-to-four-times limits, a segment of g = 400 after a marker at
        // destination 1000 lets this marker land between 1100 and 2600.
        hi = std::min (hi, before.destination + warpMaxRatio * g);
    }
    if ((size_t) k + 1 < list.size())
    {
        const auto& after = list[(size_t) k + 1];
        const int64_t g = after.source - list[(size_t) k].source;
        hi = std::min (hi, after.destination - shortestSegment (g));
        lo = std::max (lo, after.destination - warpMaxRatio * g);
    }
    if (hi < lo)
        lo = hi = list[(size_t) k].destination;

    // The snapped timeline target is turned back into the clip's destination coordinates before
    // the clamp.
    list[(size_t) k].destination = juce::jlimit (lo, hi, target - left + clip.audioStart);
    dragMoved = true;
    notify (onWarpMarkersChanged, clip.id, list, false);
}

} // namespace vl
