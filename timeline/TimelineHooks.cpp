/*
 * Drives the view's own mouse handlers with built events, so a script can click, drag, hover and
 * grab at pixel positions and read back the cursor name. It also reports where on screen a clip's
 * grab point or a warp marker sits. hookEvent builds every event from the main mouse source, with
 * this view as both event component and originator. A press and its release share one time stamp.
 * The left-button flag is added to presses and drags and taken off releases. setGridMs and
 * adjustLaneHeight let a script set the grid spacing and a lane's height directly.
 */
#include "TimelineView.h"

#include "session/WarpMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl
{

namespace
{
constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;
// Returned for a clip index out of range, and lies off the view.
const juce::Point<int> nowhere { -1, -1 };
} // namespace

juce::MouseEvent TimelineView::hookEvent (juce::Point<int> p, int modifiers, juce::Point<int> pressedAt, juce::Time time,
                                          int clicks, bool dragged)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
                             juce::ModifierKeys (modifiers), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, this, this, time,
                             pressedAt.toFloat(), time, clicks, dragged);
}

void TimelineView::simulateClick (juce::Point<int> p, int modifiers)
{
    const auto time = juce::Time::getCurrentTime();
    // A press and a release at the same point and time make a plain click, and the release carries
    // no left button.
    mouseDown (hookEvent (p, modifiers | leftButton, p, time, 1, false));
    mouseUp (hookEvent (p, modifiers & ~leftButton, p, time, 1, false));
}

void TimelineView::simulateDoubleClick (juce::Point<int> p)
{
    simulateClick (p, 0);
    // A real double click arrives as a click followed by mouseDoubleClick with a click count of 2,
    // and this order copies that.
    mouseDoubleClick (hookEvent (p, 0, p, juce::Time::getCurrentTime(), 2, false));
}

juce::String TimelineView::simulateHover (juce::Point<int> p)
{
    mouseMove (hookEvent (p, 0, p, juce::Time::getCurrentTime(), 0, false));
    return cursorName();
}

juce::String TimelineView::simulateGrab (juce::Point<int> p)
{
    // Reads the cursor three times, on hover, while held and after release, and joins the names
    // with " / ".
    auto text = simulateHover (p);
    const auto time = juce::Time::getCurrentTime();
    mouseDown (hookEvent (p, leftButton, p, time, 1, false));
    text += " / held: " + cursorName();
    mouseUp (hookEvent (p, 0, p, time, 1, false));
    return text + " / let go: " + cursorName();
}

void TimelineView::simulateDrag (juce::Point<int> from, juce::Point<int> to, int modifiers)
{
    const auto time = juce::Time::getCurrentTime();
    mouseDown (hookEvent (from, modifiers | leftButton, from, time, 1, false));
    // In 64 bits: a script may drag across the whole range of int.
    const auto between = [] (int a, int b, int i) { return (int) (a + ((int64_t) b - a) * i / 4); };
    for (int i = 1; i <= 4; ++i)
    {
        const juce::Point<int> step (between (from.x, to.x, i), between (from.y, to.y, i));
        mouseDrag (hookEvent (step, modifiers | leftButton, from, time, 1, true));
    }
    // The release keeps the press position and the dragged flag, as after a real drag.
    mouseUp (hookEvent (to, modifiers, from, time, 1, true));
}

juce::Point<int> TimelineView::clipGrabPoint (int clipIndex) const
{
    if (session == nullptr || clipIndex < 0 || (size_t) clipIndex >= session->edit.clips.size())
        return nowhere;

    // The line as placed, without drift: -1 (off to the left) when the Timed view leaves it out.
    const auto& clip = session->edit.clips[(size_t) clipIndex];
    const int64_t line = clipTimelineStart (clipIndex);
    // The line start is moved by where the audio sits inside the clip (audioStart - start) and
    // then converted to pixels. The grab point is 12 px right of that and 8 px below the lane's
    // top.
    const auto x = (int) std::lrint ((double) (line + clip.audioStart - clip.start - viewStart) / samplesPerPixel + headerWidth);
    return { x + 12, laneBounds (clip.track).getY() + 8 };
}

juce::Point<int> TimelineView::warpPointOnScreen (int clipIndex, int64_t sourcePosition) const
{
    if (session == nullptr || clipIndex < 0 || (size_t) clipIndex >= session->edit.clips.size())
        return nowhere;

    const auto& clip = session->edit.clips[(size_t) clipIndex];
    const int64_t left = clipTimelineStart (clipIndex) + clip.audioStart - clip.start;
    // d is where the source sample plays once warped, measured from the audio start, so left + d
    // is the moment on the timeline.
    const int64_t d = std::llrint (warpSourceToDest (clip.warp, (double) sourcePosition) - (double) clip.audioStart);
    const auto x = (int) std::lrint ((double) (left + d - viewStart) / samplesPerPixel + headerWidth);
    return { x, (int) clipBounds (clipIndex, laneBounds (clip.track)).getY() + 20 };
}

void TimelineView::setGridMs (int ms)
{
    gridMs = ms;
    // Zero or a negative value turns the grid off but keeps the last spacing for toggleGrid.
    if (ms > 0)
        rememberedGridMs = ms;
    repaint();
}

void TimelineView::adjustLaneHeight (int lane, int delta)
{
    if (session == nullptr || lane < 0 || (size_t) lane >= session->tracks.size())
        return;

    customiseLaneHeights();
    // Added in 64 bits: a script's delta may be any int. The view scales tall lanes down to fit.
    laneHeights[(size_t) lane] = (int) std::clamp<int64_t> ((int64_t) laneHeights[(size_t) lane] + delta, 40,
                                                            std::numeric_limits<int>::max());
    repaint();
}

} // namespace vl
