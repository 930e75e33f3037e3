/*
 * Handles the view's state: taking in a session and layout, switching views, meters and their
 * tooltips, content length, where clips and markers sit on the shown timeline, the loop, track
 * colours and the clip index. A generation counter is bumped by setSession, setTimedView and
 * refresh. index() builds a key that includes it and rebuilds the index only when that key
 * differs, so every clip and marker position here goes through that cache. Meter updates repaint
 * only narrow strips at each lane's left edge, and only for tracks whose reading changed.
 */
#include "TimelineView.h"

#include "timeline/TimelinePaintKit.h"

#include <cmath>

namespace vl
{

juce::String meterPeakText (float linear)
{
    // The negated test also sends NaN and anything at or below 1e-5 (-100 dB) to "-inf dB"; 0.5,
    // for example, gives 20 × log10 (0.5) ≈ -6.0 dB.
    if (! (linear > 0.00001f))
        return "-inf dB";
    return juce::String (std::max (-100.0, 20.0 * std::log10 ((double) linear)), 1) + " dB";
}

TimelineView::TimelineView()
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    addChildComponent (scrollBar);
}

TimelineView::~TimelineView()
{
    scrollBar.removeListener (this);
}

void TimelineView::setSession (Session* newSession, const TimedLayout* layout)
{
    // Heights survive only when both the old and the new session exist and the new one has one
    // track per height; otherwise the lanes go back to automatic heights.
    const bool keepHeights = session != nullptr && newSession != nullptr
                             && laneHeights.size() == newSession->tracks.size();
    if (! keepHeights)
        laneHeights.clear();

    session = newSession;
    timedLayout = layout;
    // The new generation makes the next index() call rebuild the clip index for this session and
    // layout.
    ++generation;
    updateScrollBar();
    repaint();
}

void TimelineView::setTimedView (bool timed)
{
    timedView = timed;
    selectionStart = selectionEnd = 0;
    selectionFirstLane = 0;
    selectionLastLane = -1;
    ++generation;
    updateScrollBar();
    repaint();
}

void TimelineView::setMeterLevels (const std::vector<float>& levels, const std::vector<float>& peaks)
{
    // Identical readings skip both the repaints and the copies.
    if (levels == meterLevels && peaks == meterPeaks)
        return;

    // Only the meters whose reading changed are repainted; a count that changed repaints them all.
    const bool sameCount = levels.size() == meterLevels.size() && peaks.size() == meterPeaks.size();
    const auto changed = [&] (size_t t)
    {
        // A missing entry reads as 0, so a track beyond a vector's end compares as silence.
        const auto at = [] (const std::vector<float>& v, size_t i) { return i < v.size() ? v[i] : 0.0f; };
        return ! sameCount || at (levels, t) != at (meterLevels, t) || at (peaks, t) != at (meterPeaks, t);
    };

    if (session != nullptr)
    {
        for (int t = 0; t < (int) session->tracks.size(); ++t)
        {
            if (! changed ((size_t) t))
                continue;
            const auto lane = laneBounds (t);
            // A strip 7 px wide from one pixel left of the lane's edge, and one pixel taller than
            // the lane.
            repaint (lane.getX() - 1, lane.getY() - 1, 7, lane.getHeight() + 1);
        }
    }

    meterLevels = levels;  // the same size as before: no allocation
    meterPeaks = peaks;
}

void TimelineView::setMeterPeaks (std::vector<float> peaks)
{
    meterPeakTips = std::move (peaks);
}

juce::String TimelineView::meterTooltipAt (juce::Point<int> point) const
{
    if (session == nullptr)
        return {};

    for (int t = 0; t < (int) session->tracks.size(); ++t)
    {
        const auto lane = laneBounds (t);
        // The lane's last row is left out, so a point on that row matches no track.
        const int bottom = lane.getY() + std::max (0, lane.getHeight() - 1);
        if (point.x < -6 || point.x > 10 || point.y < lane.getY() || point.y >= bottom)
            continue;

        const auto& audio = session->tracks[(size_t) t].audio;
        const float peak = (size_t) t < meterPeakTips.size() ? meterPeakTips[(size_t) t] : 0.0f;
        auto text = (audio != nullptr ? audio->name : juce::String()) + "   peak " + meterPeakText (peak);
        // 0.891 linear is about -1 dB.
        if (peak >= 0.891f)
            text += "  (near clipping)";
        return text;
    }
    return {};
}

juce::String TimelineView::meterTooltipForTrack (int track) const
{
    const auto lane = laneBounds (track);
    // x = 2 lies inside the band that meterTooltipAt accepts, and the y is the lane's vertical
    // middle.
    return meterTooltipAt ({ 2, lane.getY() + lane.getHeight() / 2 });
}

int64_t TimelineView::contentLength() const
{
    if (session == nullptr || session->tracks.empty())
        return 0;

    // The Timed view falls back to the Original length when no layout has been given.
    const int64_t length = timedView && timedLayout != nullptr ? timedLayout->length : session->originalLength();
    return std::max (length, liveLength);
}

int64_t TimelineView::clipTimelineStart (int clip) const
{
    return session != nullptr ? index().lineStart (clip) : -1;
}

int64_t TimelineView::clipLeft (int clip) const
{
    const auto& c = session->edit.clips[(size_t) clip];
    // The line start is where the clip's start sample lands. For example, a line at 1000, start
    // 200 and audioStart 250 give a left edge of 1050.
    return clipTimelineStart (clip) + c.audioStart - c.start;
}

int64_t TimelineView::clipRight (int clip) const
{
    const auto& c = session->edit.clips[(size_t) clip];
    return clipTimelineStart (clip) + c.audioEnd - c.start;
}

int64_t TimelineView::markerTimelinePosition (const Marker& marker) const
{
    if (session == nullptr)
        return -1;

    if (marker.track >= 0)
    {
        // The first clip holding the marker's source, those not pasted before the pasted ones.
        const auto& clips = session->edit.clips;
        int best = -1;
        index().sourceSpans (marker.track).forEachTouching (marker.src, marker.src, [&] (int i)
        {
            // Pairs compare pasted first, so an unpasted clip beats a pasted one; among equals the
            // lower index wins.
            if (best < 0 || std::make_pair (clips[(size_t) i].pasted, i) < std::make_pair (clips[(size_t) best].pasted, best))
                best = i;
        });
        if (best >= 0)
            return clipTimelineStart (best) + marker.src - clips[(size_t) best].start;
    }
    return marker.at;
}

void TimelineView::setLoop (int64_t start, int64_t end, bool on)
{
    // The clamps run in this order: setLoop (-50, -100, true) gives start 0 and end 0, and the
    // loop stays off.
    start = std::max<int64_t> (0, start);
    end = std::max (end, start);
    loopStart = start;
    loopEnd = end;
    loopOn = on && start < end;
    repaint();
    if (onLoopChanged)
        onLoopChanged();
}

juce::Colour TimelineView::trackColour (int track) const
{
    static constexpr juce::uint32 defaults[] = { 0xff4aa3ff, 0xff9566d6, 0xffe6c14a, 0xffe400f5,
                                                 0xff3ddc6a, 0xffff783e, 0xff7b6fe8 };
    if (session != nullptr && track >= 0 && (size_t) track < session->tracks.size()
        && session->tracks[(size_t) track].colour != 0)
        return juce::Colour (session->tracks[(size_t) track].colour);
    // The double modulo maps negative tracks into 0..6: track -1 gives ((-1 % 7) + 7) % 7 = 6.
    return juce::Colour (defaults[((track % 7) + 7) % 7]);
}

void TimelineView::refresh()
{
    ++generation;
    repaint();
}

const TimelineIndex& TimelineView::index() const
{
    const auto key = TimelineIndex::keyFor (session, timedLayout, timedView, generation);
    // The key covers the session, the layout, the view and the generation, and any change in them
    // forces a rebuild.
    if (! (key == clipIndexKey))
    {
        if (session != nullptr)
            clipIndex.build (*session, timedLayout, timedView);
        else
            clipIndex.clear();
        clipIndexKey = key;
    }
    return clipIndex;
}

int TimelineView::clipIndexOf (const Clip& clip) const
{
    if (session == nullptr)
        return -1;
    const auto& clips = session->edit.clips;
    // A reference into the clip vector gives its index by pointer arithmetic. Any other Clip, such
    // as a copy, is found by its id instead.
    if (! clips.empty() && &clip >= clips.data() && &clip < clips.data() + clips.size())
        return (int) (&clip - clips.data());
    if (const auto* found = findClip (clips, clip.id))
        return (int) (found - clips.data());
    return -1;
}

} // namespace vl
