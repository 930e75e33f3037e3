/*
 * Handles the pointer over the timeline outside of drags. Hovering picks the cursor and highlights
 * the clip part underneath, double clicks reset, toggle or add what was hit, the wheel scrolls or
 * zooms, and helpTextAt gives the tooltip. Each handler runs the same hit tests in a fixed order
 * (lane edge, marker, clip parts, track header, loop strip) and stops at the first match, so that
 * order decides which wins where areas overlap. The custom cursors are drawn once into images and
 * kept for the program's life, and cursorName maps the current cursor back to a name for the
 * script hooks. The session is only read here; edits are handed on through notify with the view's
 * handlers and through onWarpMarkersChanged.
 */
#include "TimelineView.h"

#include "session/WarpMap.h"

#include <cmath>

namespace vl
{

namespace
{
bool inLoopStrip (juce::Point<int> p) noexcept
{
    return p.y >= TimelineView::stripTop && p.y <= TimelineView::lanesTop - 1;
}

/** A picture drawn once in black and then in white over it. */
template <typename Draw>
juce::Image drawCursor (int size, Draw&& draw)
{
    // The image is cleared to transparent, so only the strokes show.
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        // The thick black pass goes first and the thin white pass on top. At 4 px and 1.8 px this
        // leaves about 1.1 px of black outline on each side, so the cursor stands out on light and
        // dark backgrounds alike.
        draw (g, 4.0f);
        g.setColour (juce::Colours::white);
        draw (g, 1.8f);
    }
    return image;
}
} // namespace

//==============================================================================
juce::Image TimelineView::bracketCursorImage (bool end)
{
    // x0 is where the bracket's arms end, with the upright at x 13. At 19 the arms reach right,
    // giving a start bracket that opens onto the clip; at 7 they reach left, for the end bracket.
    const float x0 = end ? 7.0f : 19.0f;
    return drawCursor (26, [x0] (juce::Graphics& g, float thickness)
    {
        juce::Path bracket;
        bracket.startNewSubPath (x0, 4.0f);
        bracket.lineTo (13.0f, 4.0f);
        bracket.lineTo (13.0f, 22.0f);
        bracket.lineTo (x0, 22.0f);
        g.strokePath (bracket, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::square));
    });
}

juce::Image TimelineView::zoomCursorImage (bool in)
{
    return drawCursor (24, [in] (juce::Graphics& g, float thickness)
    {
        // Lens and handle are always drawn, the minus bar too, and only the zoom-in cursor adds
        // the upright that turns it into a plus.
        g.drawEllipse (2.0f, 2.0f, 13.0f, 13.0f, thickness);
        g.drawLine (13.5f, 13.5f, 21.0f, 21.0f, thickness + 1.0f);
        g.drawLine (5.5f, 8.5f, 11.5f, 8.5f, 0.85f * thickness);
        if (in)
            g.drawLine (8.5f, 5.5f, 8.5f, 11.5f, 0.85f * thickness);
    });
}

// The cursors are never destroyed: their platform handles must not be freed after the windowing
// system has gone.
const juce::MouseCursor& TimelineView::bracketCursor (bool end)
{
    // The hot spot at 13, 13 sits on the bracket's upright, halfway down.
    static const auto* start = new juce::MouseCursor (bracketCursorImage (false), 13, 13);
    static const auto* finish = new juce::MouseCursor (bracketCursorImage (true), 13, 13);
    return end ? *finish : *start;
}

const juce::MouseCursor& TimelineView::zoomCursor (bool in)
{
    // The hot spot at 8, 8 is close to the lens centre at 8.5.
    static const auto* zoomIn = new juce::MouseCursor (zoomCursorImage (true), 8, 8);
    static const auto* zoomOut = new juce::MouseCursor (zoomCursorImage (false), 8, 8);
    return in ? *zoomIn : *zoomOut;
}

juce::String TimelineView::cursorName()
{
    // The result is compared with the same static cursor objects. Any cursor not listed here, such
    // as the resize or pointing-hand cursor, reads as "other".
    const auto cursor = getMouseCursor();
    if (cursor == bracketCursor (false))
        return "bracket-left";
    if (cursor == bracketCursor (true))
        return "bracket-right";
    if (cursor == ui::dragHandCursor())
        return "hand";
    if (cursor == juce::MouseCursor::NormalCursor)
        return "pointer";
    return "other";
}

//==============================================================================
void TimelineView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! hasTracks())
        return;

    const auto point = e.getPosition();
    // A lane edge or a marker takes the double click before any clip lying under it.
    if (const int edge = laneEdgeAt (point); edge >= 0)
    {
        resetLaneHeight (edge);
        return;
    }
    if (const int m = markerAt (point); m >= 0)
    {
        notify (onMarkerDoubleClick, session->edit.markers[(size_t) m].id);
        return;
    }

    const auto hit = hitTestClip (point);
    if (hit.part == ClipPart::fadeInHandle || hit.part == ClipPart::fadeOutHandle)
    {
        // The straight fade back.
        notify (onFadeCurve, session->edit.clips[(size_t) hit.clip].id, hit.part == ClipPart::fadeOutHandle, 0.0f, 0.5f,
                true);
        return;
    }
    // Past the fade handles, a middle-button double click does nothing.
    if (e.mods.isMiddleButtonDown())
        return;
    if (doubleClickWarp (e, hit))
        return;

    if (point.x < headerWidth)
    {
        const int t = trackAtY (point.y);
        // The header sliders only answer while the info is shown. The lane must be taller than 55
        // px for pan and taller than 95 px for volume before their bounds are tested.
        if (headerWidth != infoShownWidth || t < 0)
            return;
        if (laneHeight (t) > 55 && panSliderBounds (t).contains (point))
            notify (onTrackPan, t, 0.0f, true);
        else if (laneHeight (t) > 95 && volumeSliderBounds (t).contains (point))
            notify (onTrackVolume, t, 0.0f, true);
        return;
    }

    if (inLoopStrip (point))
    {
        // An empty loop is not switched on or off.
        if (loopStart < loopEnd)
            setLoop (loopStart, loopEnd, ! loopOn);
        return;
    }

    emptyTimeSelection();
    // Clamped to 0, so a snap or a click before the timeline start never gives a negative
    // position.
    notify (onDoubleClickAt, std::max<int64_t> (0, snapToGrid (xToSample (e.position.x))));
    notify (onSelectionChanged);
    repaint();
}

bool TimelineView::doubleClickWarp (const juce::MouseEvent& e, const ClipHit& hit)
{
    // Returns false and changes nothing unless warp editing is on in the Timed view, a clip was
    // hit and a handler is set. The caller then goes on with its other double-click cases.
    if (! warpMode || ! timedView || hit.clip < 0 || ! onWarpMarkersChanged)
        return false;

    const auto& clip = session->edit.clips[(size_t) hit.clip];
    // Works on a copy, and the finished list is sent whole through onWarpMarkersChanged.
    auto list = clip.warp;
    if (hit.part == ClipPart::warpMarker)
    {
        if (hit.warpMarker < 0 || (size_t) hit.warpMarker >= list.size())
            return false;
        list.erase (list.begin() + hit.warpMarker);
        // Only the clip's end anchors left: no warp at all.
        const bool identity = std::all_of (list.begin(), list.end(), [] (const WarpMarker& m) { return m.source == m.destination; });
        if (identity && list.size() < 3)
            list.clear();
    }
    else if (hit.part == ClipPart::wordStart)
    {
        addWarpMarker (list, hit.wordStart, clip.audioStart, clip.audioEnd);
    }
    else if (hit.part == ClipPart::body && isInWarpStrip (e.getPosition(), hit.clip))
    {
        // The clip-frame position under the pointer, and the recording sample that plays there.
        const int64_t d = xToSample (e.position.x) - (clipTimelineStart (hit.clip) + clip.audioStart - clip.start)
                          + clip.audioStart;
        addWarpMarker (list, std::llround (warpDestToSource (list, (double) d)), clip.audioStart, clip.audioEnd);
    }
    else
    {
        return false;
    }

    onWarpMarkersChanged (clip.id, list, true);
    return true;
}

//==============================================================================
void TimelineView::mouseMove (const juce::MouseEvent& e)
{
    if (! hasTracks())
        return;

    const auto point = e.getPosition();
    const auto hit = hitTestClip (point);
    bool crossed = false;
    if (hit.clip >= 0)
    {
        // Passing a clip's middle changes which fade square it offers.
        const auto r = clipBounds (hit.clip, laneBounds (session->edit.clips[(size_t) hit.clip].track));
        const float middle = r.getCentreX();
        // Example: with the middle at 100, moving from x 95 to 105 flips (100 <= x) from false to
        // true, so the view repaints even though the hit itself is the same.
        crossed = (middle <= (float) lastMouseX) != (middle <= (float) point.x);
    }

    lastMouseX = point.x;
    repaint (0, 4, 18, 19);  // the track-info box lights up under the pointer

    if (hit.clip != hoveredClip || hit.part != hoveredPart || hit.warpMarker != hoveredWarpIndex || crossed
        || hit.part == ClipPart::wordStart)
    {
        hoveredClip = hit.clip;
        hoveredPart = hit.part;
        hoveredWarpIndex = hit.warpMarker;
        hoveredWordStart = hit.wordStart;
        repaint();
    }

    updateCursor (point, hit);
}

void TimelineView::updateCursor (juce::Point<int> point, const ClipHit& hit)
{
    const auto& hand = ui::dragHandCursor();
    // Same priority as the double click: lane edge, marker, loop strip, left-out marks, then the
    // clip part.
    if (laneEdgeAt (point) >= 0)
    {
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        return;
    }
    if (markerAt (point) >= 0)
    {
        setMouseCursor (hand);
        return;
    }

    if (inLoopStrip (point) && point.x >= headerWidth)
    {
        bool onLeft = false;
        const auto tab = loopTabBounds (onLeft);
        // The tab's hit area is grown by 4 px sideways and 6 px up and down. Handle 1 gives the
        // start bracket and 2 the end bracket.
        if (! tab.isEmpty() && tab.expanded (4, 6).contains (point.toFloat()))
            setMouseCursor (hand);
        else if (const int handle = loopHandleAt (point.x); handle == 1 || handle == 2)
            setMouseCursor (bracketCursor (handle == 2));
        else if (handle == 3)
            setMouseCursor (hand);
        else
            setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    if (point.x >= headerWidth && point.y <= rulerBottom && leftOutMarkAt (point) >= 0)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    switch (hit.part)
    {
        case ClipPart::none:
            // Empty space above the lanes shows the hand, and empty lane space shows the pointer.
            if (point.x >= headerWidth && point.y < lanesTop)
                setMouseCursor (hand);
            else
                setMouseCursor (juce::MouseCursor::NormalCursor);
            break;
        case ClipPart::topBar:
        case ClipPart::warpMarker:
        case ClipPart::wordStart:
            setMouseCursor (hand);
            break;
        case ClipPart::startEdge:
            setMouseCursor (bracketCursor (false));
            break;
        case ClipPart::endEdge:
            setMouseCursor (bracketCursor (true));
            break;
        case ClipPart::body:
        case ClipPart::fadeInSquare:
        case ClipPart::fadeOutSquare:
        case ClipPart::bottomLeftSquare:
        case ClipPart::bottomRightSquare:
        case ClipPart::fadeInHandle:
        case ClipPart::fadeOutHandle:
            setMouseCursor (juce::MouseCursor::NormalCursor);
            break;
    }
}

void TimelineView::mouseExit (const juce::MouseEvent&)
{
    // Repaints only when a clip was highlighted.
    if (hoveredClip >= 0)
    {
        hoveredClip = -1;
        hoveredPart = ClipPart::none;
        repaint();
    }
}

void TimelineView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! hasTracks())
        return;

    const double dx = wheel.deltaX, dy = wheel.deltaY;
    if (dx == 0.0 && dy == 0.0)
        return;  // some devices send empty events: they neither scroll nor zoom

    // Scrolls when Shift is held or the motion is mostly sideways. Each unit of delta moves the
    // view by 400 pixels' worth of samples, and the start is clamped at 0, so a delta of 0.1
    // shifts it 40 px.
    if (e.mods.isShiftDown() || std::abs (dx) > std::abs (dy))
    {
        const double d = std::abs (dx) > std::abs (dy) ? dx : dy;
        viewStart = std::max (0.0, viewStart - d * 400.0 * samplesPerPixel);
        userScrolled = true;
        updateScrollBar();
        repaint();
        return;
    }

    // Wheel up zooms in.
    zoomAround (dy > 0 ? 0.8 : 1.25, std::max ((double) e.position.x, (double) headerWidth));
    userScrolled = true;
}

//==============================================================================
juce::String TimelineView::getTooltip()
{
    return helpTextAt (getMouseXYRelative());
}

juce::String TimelineView::helpTextAt (juce::Point<int> point) const
{
    if (! hasTracks())
        return {};

    // This box covers the same pixels as the toggle rectangle (2, 6, 14, 15) that paint lights up.
    if (point.x >= 2 && point.x <= 15 && point.y >= 6 && point.y <= 20)
        return headerWidth == infoShownWidth
                   ? "Hide the track info (names, volume, M / S, pan): more room for the clips. The colour lines "
                     "stay as the meters."
                   : "Show the track info (names, volume, M / S, pan).";

    if (laneEdgeAt (point) >= 0)
        return "Drag to make this lane taller or shorter.";

    if (const int m = markerAt (point); m >= 0)
        return "Marker: " + session->edit.markers[(size_t) m].name
               + ". Click: the playhead goes there. Drag to move it. Double-click: rename. Right-click: rename or "
                 "delete.";

    if (const int c = leftOutMarkAt (point); c >= 0)
    {
        const auto& clip = session->edit.clips[(size_t) c];
        // Bleed comes before cut, and cut comes before a bad take.
        const juce::String kind = clip.bleed ? "Another speaker's bleed" : clip.cut ? "A stretch you cut out" : "A bad take";
        // A track index out of range leaves the name in brackets empty.
        const auto& audio = clip.track >= 0 && (size_t) clip.track < session->tracks.size()
                                ? session->tracks[(size_t) clip.track].audio
                                : nullptr;
        return kind + " was left out here (" + (audio != nullptr ? audio->name : juce::String())
               + "). Click it and press T to bring it back.";
    }

    // Warp tips only show in the Timed view with warp editing on, over the lanes and right of the
    // header.
    if (warpMode && timedView && point.x >= headerWidth && point.y > lanesTop - 1)
    {
        const auto hit = hitTestClip (point);
        if (hit.part == ClipPart::warpMarker)
            return "Warp marker: drag it to move this moment (the sound either side stretches or squeezes to fit, its "
                   "pitch kept; it snaps to the grid). Double-click: remove it.";
        if (hit.part == ClipPart::wordStart)
            return "A word's start: drag it to move it (Ctrl+drag: the starts either side are pinned too, so only "
                   "this word moves). Double-click: a marker here.";
        if (hit.part == ClipPart::body && isInWarpStrip (point, hit.clip))
            return "Warp: double-click here for a marker, then drag it. The grey ticks are where words start.";
    }

    if (inLoopStrip (point))
    {
        bool onLeft = false;
        const auto tab = loopTabBounds (onLeft);
        // The tab is tested before the handles, as in updateCursor, so the tooltip matches the
        // cursor.
        if (! tab.isEmpty() && tab.expanded (4, 6).contains (point.toFloat()))
            return juce::String ("The loop is off to the ") + (onLeft ? "left" : "right")
                   + ": grab this to bring it here (it keeps its length), then drag it where you want it.";
        if (point.x >= headerWidth)
        {
            if (const int handle = loopHandleAt (point.x); handle == 1 || handle == 2)
                return juce::String ("The loop's ") + (handle == 1 ? "start" : "end")
                       + ": drag to change it. Double-click: the loop on / off.";
            // The prompt to set a loop shows only while no loop is set.
            if (loopEnd <= loopStart)
                return "Drag here to set a loop; playback goes round it while it's on. Ctrl+L loops the selected "
                       "stretch, or the clicked clip.";
        }
    }
    return {};
}

} // namespace vl
