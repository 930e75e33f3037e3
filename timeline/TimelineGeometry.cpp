/*
 * Maps between samples and pixels and answers where things are in the view: lane rectangles,
 * header controls and clip rectangles, and which part of a clip, crossfade, marker, left-out mark
 * or loop lies under a point. Everything is computed from viewStart, samplesPerPixel, headerWidth,
 * lanesTop, laneHeights and the component size, so the answers follow scroll, zoom and resizing.
 * Clip lookups go through index()'s per-track span lists and clipLeft, clipRight and
 * clipTimelineStart. hitTestClip layers the finer tests in priority order on top of findClipAt.
 * Fades and crossfades only exist in the timed view.
 */
#include "TimelineView.h"

#include "session/RenderItems.h"
#include "session/WarpMap.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
constexpr int minAutoLane = 40, maxAutoLane = 900;  // lanes share the height, up to a dragged lane's limit

bool within (double value, double lo, double hi) noexcept
{
    return lo <= value && value <= hi;
}
} // namespace

//==============================================================================
int64_t TimelineView::roundToSample (double value) noexcept
{
    // The inverted test also catches NaN. NaN becomes 0, and magnitudes of 9e18 or more clamp to
    // INT64_MAX or INT64_MIN, so llround only sees values that fit in 64 bits.
    if (! (std::abs (value) < 9.0e18))
        return std::isnan (value) ? 0 : (value > 0 ? INT64_MAX : INT64_MIN);
    return std::llround (value);
}

double TimelineView::sampleToX (int64_t position) const noexcept
{
    // The inverse of xToSample up to rounding: with viewStart 1000, 10 samples per pixel and a 200
    // px header, sample 2000 sits at x 300.
    return ((double) position - viewStart) / samplesPerPixel + headerWidth;
}

int64_t TimelineView::xToSample (double x) const noexcept
{
    return roundToSample ((x - headerWidth) * samplesPerPixel + viewStart);
}

int TimelineView::pixelColumn (int64_t position) const noexcept
{
    // The tiny bias keeps a position that lands exactly on a column boundary from slipping into
    // the column before through float error. The clamp keeps far-off positions within int range.
    return (int) std::clamp (std::floor (sampleToX (position) + 0.000001), -1.0e6, 1.0e6);
}

//==============================================================================
juce::Rectangle<int> TimelineView::laneBounds (int track) const
{
    const int avail = std::max (0, getHeight() - lanesTop);
    const size_t n = std::max<size_t> (1, session != nullptr ? session->tracks.size() : 0);

    // Dragged heights apply only while there is exactly one per track; otherwise every lane shares
    // the height evenly.
    if (laneHeights.size() == n)
    {
        int64_t sum = 0;
        for (int h : laneHeights)
            sum += std::max (0, h);
        // Scaled down to fit, never up; each lane truncated by itself.
        const double scale = avail < sum ? (double) avail / (double) sum : 1.0;
        const auto scaled = [&] (size_t i) { return (int) ((double) std::max (0, laneHeights[i]) * scale); };

        int y = lanesTop;
        // The lanes above the track are summed with the same per-lane truncation, so consecutive
        // lanes tile without gaps or overlaps. A track outside 0..n-1 gets height 0, either at the
        // top (negative) or just below the last lane.
        const auto last = (size_t) std::clamp<int64_t> (track, 0, (int64_t) n);
        for (size_t i = 0; i < last; ++i)
            y += scaled (i);
        return { 0, y, getWidth(), track >= 0 && (size_t) track < n ? scaled ((size_t) track) : 0 };
    }

    // A lane beyond the tracks on either side (any int may be asked) stands next to them.
    const int h = std::clamp (avail / (int) n, minAutoLane, maxAutoLane);
    const auto t = std::clamp<int64_t> (track, -1, (int64_t) n);
    return { 0, (int) (lanesTop + t * h), getWidth(), h };
}

int TimelineView::laneHeight (int track) const
{
    return laneBounds (track).getHeight();
}

juce::Rectangle<int> TimelineView::lanesArea() const
{
    return { headerWidth, lanesTop, std::max (0, getWidth() - headerWidth), std::max (0, getHeight() - lanesTop) };
}

int TimelineView::trackAtY (int y) const
{
    if (session == nullptr)
        return -1;
    for (int t = 0; t < (int) session->tracks.size(); ++t)
    {
        const auto lane = laneBounds (t);
        // Half-open: a y on a lane's bottom edge belongs to the next lane, and zero-height lanes
        // never match.
        if (lane.getY() <= y && y < lane.getBottom())
            return t;
    }
    return -1;
}

int TimelineView::laneEdgeAt (juce::Point<int> point) const
{
    // Only points below the ruler count, and never a point over a clip in the lanes, so clips keep
    // their own hit zones. A point within 3 px of a lane's bottom picks that lane, the lowest
    // track when two bottoms are that close.
    if (session == nullptr || point.y <= lanesTop - 1)
        return -1;
    if (point.x >= headerWidth && clipAt (point) >= 0)
        return -1;
    for (int t = 0; t < (int) session->tracks.size(); ++t)
        if (std::abs (point.y - laneBounds (t).getBottom()) < 4)
            return t;
    return -1;
}

void TimelineView::resetLaneHeight (int track)
{
    const size_t n = session != nullptr ? session->tracks.size() : 0;
    if (track >= 0 && (size_t) track < n && laneHeights.size() == n)
    {
        // The reset uses the shared height. Once every lane equals it the list is cleared, so the
        // lanes share the height again and follow later size changes.
        const int automatic = std::clamp (std::max (0, getHeight() - lanesTop) / (int) n, minAutoLane, maxAutoLane);
        laneHeights[(size_t) track] = automatic;
        if (std::all_of (laneHeights.begin(), laneHeights.end(), [automatic] (int h) { return h == automatic; }))
            laneHeights.clear();
    }
    repaint();
}

//==============================================================================
juce::Rectangle<int> TimelineView::muteButtonBounds (int track) const
{
    // The header buttons sit on a row 26 px above each lane's bottom: mute, solo and arm at x 12,
    // 38 and 64, each 22 by 18 px.
    return { 12, laneBounds (track).getBottom() - 26, 22, 18 };
}

juce::Rectangle<int> TimelineView::soloButtonBounds (int track) const
{
    return { 38, laneBounds (track).getBottom() - 26, 22, 18 };
}

juce::Rectangle<int> TimelineView::armButtonBounds (int track) const
{
    return { 64, laneBounds (track).getBottom() - 26, 22, 18 };
}

juce::Rectangle<int> TimelineView::panSliderBounds (int track) const
{
    // Runs from x 94 to 18 px short of the header's right edge.
    return { 94, laneBounds (track).getBottom() - 26, headerWidth - 112, 18 };
}

juce::Rectangle<int> TimelineView::volumeSliderBounds (int track) const
{
    // The row above the buttons. hasVolumeSlider reports lanes over 95 px tall.
    return { 12, laneBounds (track).getBottom() - 50, headerWidth - 30, 18 };
}

juce::Rectangle<int> TimelineView::meterStripBounds (int track) const
{
    const auto lane = laneBounds (track);
    // A 5 px strip at the lane's left, 1 px shorter than the lane.
    return { 0, lane.getY(), 5, lane.getHeight() - 1 };
}

bool TimelineView::hasVolumeSlider (int track) const
{
    return laneHeight (track) > 95;
}

//==============================================================================
juce::Rectangle<float> TimelineView::clipBounds (int clip, juce::Rectangle<int> lane) const
{
    const bool known = session != nullptr && clip >= 0 && (size_t) clip < session->edit.clips.size();
    // An index outside the clip list gets a 2 px sliver at sample -1 instead of failing.
    const auto [x, width] = known ? clipSpanX (session->edit.clips[(size_t) clip], clipTimelineStart (clip))
                                  : std::pair { sampleToX (-1), 2.0 };
    return { (float) x, (float) lane.getY(), (float) width, (float) std::max (0, lane.getHeight() - 1) };
}

std::pair<double, double> TimelineView::clipSpanX (const Clip& c, int64_t line) const
{
    // line is the clip's line start on the timeline; its audio runs from audioStart - start to
    // audioEnd - start past that. The width is at least 2 px so a very short clip stays visible
    // and clickable.
    const double x = sampleToX (line + c.audioStart - c.start);
    return { x, std::max (2.0, sampleToX (line + c.audioEnd - c.start) - x) };
}

int TimelineView::clipAt (juce::Point<int> point) const
{
    return findClipAt (point, false);
}

int TimelineView::findClipAt (juce::Point<int> point, bool skipLeftOut) const
{
    if (session == nullptr || point.x < headerWidth)
        return -1;
    const int track = trackAtY (point.y);
    if (track < 0)
        return -1;

    const int64_t p = xToSample (point.x);
    // 3 px worth of samples, so a clip whose edge is a few pixels away still counts as near.
    const auto slack = (int64_t) (3.0 * samplesPerPixel);
    const auto& clips = session->edit.clips;

    // The first clip (in list order) that holds p exactly, else the last one within the slack.
    int exact = -1, near = -1;
    index().timelineSpans (track).forEachTouching (p - slack, p + slack, [&] (int i)
    {
        if (skipLeftOut && clips[(size_t) i].struck)
            return;
        const int64_t left = clipLeft (i), right = clipRight (i);
        if (left - slack <= p && p < right + slack)
            near = std::max (near, i);
        if (left <= p && p < right && (exact < 0 || i < exact))
            exact = i;
    });
    return exact >= 0 ? exact : near;
}

TimelineView::ClipHit TimelineView::hitTestClip (juce::Point<int> point) const
{
    ClipHit hit;
    {
        int edgeClip = -1;
        bool atEnd = false;
        // Crossfade edges are tested before any clip, so they win over the bodies they lie across.
        if (crossfadeEdgeAt (point, edgeClip, atEnd))
        {
            hit.clip = edgeClip;
            hit.part = atEnd ? ClipPart::endEdge : ClipPart::startEdge;
            return hit;
        }
    }

    // A left-out clip never answers, so one lying over a kept clip must not hide it.
    const int c = findClipAt (point, true);
    if (c < 0)
        return hit;

    const auto& clip = session->edit.clips[(size_t) c];
    const auto r = clipBounds (c, laneBounds (clip.track));
    const auto px = (float) point.x, py = (float) point.y;
    if (py < r.getY() - 2 || py > r.getBottom() + 2)
        return hit;

    hit.clip = c;
    const auto topOrBody = [&] { return py < r.getY() + 15 ? ClipPart::topBar : ClipPart::body; };
    // Clips under 14 px wide have no edges or handles, only the top 15 px bar or the body.
    if (r.getWidth() < 14)
    {
        hit.part = topOrBody();
        return hit;
    }

    const bool crossfadeAtStart = crossfadeOverlap (c, false) >= 1;
    const bool crossfadeAtEnd = crossfadeOverlap (c, true) >= 1;
    const float middle = r.getX() + r.getWidth() / 2;

    // The bottom squares are 14 px, reaching 2 px past the clip's corners. Each answers only on
    // its own half, so they can't both match on a narrow clip, and neither exists on a side that
    // is in a crossfade.
    if (! crossfadeAtStart && juce::Rectangle<float> (r.getX() - 2, r.getBottom() - 12, 14, 14).contains (px, py)
        && px < middle)
    {
        hit.part = ClipPart::bottomLeftSquare;
        return hit;
    }
    if (! crossfadeAtEnd && juce::Rectangle<float> (r.getRight() - 12, r.getBottom() - 12, 14, 14).contains (px, py)
        && px >= middle)
    {
        hit.part = ClipPart::bottomRightSquare;
        return hit;
    }

    const int64_t fadeIn = effectiveFadeLength (clip, false);
    const int64_t fadeOut = effectiveFadeLength (clip, true);
    const juce::Point<float> pointer (px, py);
    // The curve handles answer within 7 px of the point fadeCurveHandle places on the fade, and
    // are tried before the fade squares.
    if (fadeIn > 0 && pointer.getDistanceFrom (fadeCurveHandle (r, fadeIn, clip.fadeInCurve, clip.fadeInPivot, false)) <= 7)
    {
        hit.part = ClipPart::fadeInHandle;
        return hit;
    }
    if (fadeOut > 0
        && pointer.getDistanceFrom (fadeCurveHandle (r, fadeOut, clip.fadeOutCurve, clip.fadeOutPivot, true)) <= 7)
    {
        hit.part = ClipPart::fadeOutHandle;
        return hit;
    }

    // The fade-length squares answer in the band 13..27 px below the clip top, within 7 px of the
    // fade's end, and only on their own side of the middle.
    if (within (py, r.getY() + 13, r.getY() + 27))
    {
        const float a = fadeHandleX (r, fadeIn, false);
        const float b = fadeHandleX (r, fadeOut, true);
        if (! crossfadeAtStart && std::abs (px - a) <= 7 && a < middle)
        {
            hit.part = ClipPart::fadeInSquare;
            return hit;
        }
        if (! crossfadeAtEnd && std::abs (px - b) <= 7 && b > middle)
        {
            hit.part = ClipPart::fadeOutSquare;
            return hit;
        }
    }

    // Inside the warp strip in warp mode, the nearest warp marker within the clip's audio and
    // within 6 px wins; failing that, the nearest word start within 5 px.
    if (warpMode && timedView && isInWarpStrip (point, c))
    {
        // The timeline position of the clip's audio start, so a destination d sits at left + d -
        // audioStart.
        const int64_t left = clipLeft (c);

        // Nearest first; a later item must be strictly nearer.
        double best = 6.0;
        for (size_t k = 0; k < clip.warp.size(); ++k)
        {
            const auto destination = clip.warp[k].destination;
            if (destination < clip.audioStart || destination > clip.audioEnd)
                continue;
            const double d = std::abs (px - sampleToX (left + destination - clip.audioStart));
            if (d < best)
            {
                best = d;
                hit.warpMarker = (int) k;
            }
        }
        if (hit.warpMarker >= 0)
        {
            hit.part = ClipPart::warpMarker;
            return hit;
        }

        const auto& words = wordStartsForTrack (clip.track);
        // Word starts are in source time. The clip's audio range is mapped back to source to bound
        // the search, and each word is mapped forward to find its x.
        const int64_t from = roundToSample (warpDestToSource (clip.warp, (double) clip.audioStart));
        const int64_t to = roundToSample (warpDestToSource (clip.warp, (double) clip.audioEnd));
        best = 5.0;
        bool found = false;
        for (auto it = std::lower_bound (words.begin(), words.end(), from); it != words.end() && *it < to; ++it)
        {
            const double x = sampleToX (left + roundToSample (warpSourceToDest (clip.warp, (double) *it)) - clip.audioStart);
            const double d = std::abs (px - x);
            if (d < best)
            {
                best = d;
                hit.wordStart = *it;
                found = true;
            }
            else if (x > px + 5)
                break;  // the map rises, so every later word lies further right
        }
        if (found)
        {
            hit.part = ClipPart::wordStart;
            return hit;
        }
    }

    // The outer 5 px on each side are the edges; anything else is the top bar (top 15 px) or the
    // body.
    if (px <= r.getX() + 5)
        hit.part = ClipPart::startEdge;
    else if (px >= r.getRight() - 5)
        hit.part = ClipPart::endEdge;
    else
        hit.part = topOrBody();
    return hit;
}

bool TimelineView::isInWarpStrip (juce::Point<int> point, int clip) const
{
    if (session == nullptr || clip < 0 || (size_t) clip >= session->edit.clips.size())
        return false;
    const int track = session->edit.clips[(size_t) clip].track;
    if (track < 0 || (size_t) track >= session->tracks.size())
        return false;

    const auto r = clipBounds (clip, laneBounds (track));
    return within (point.y, r.getY() + 15, r.getY() + 29) && within (point.x, r.getX(), r.getRight());
}

//==============================================================================
int64_t TimelineView::crossfadeOverlap (int clip, bool atEnd, int* neighbour) const
{
    if (neighbour != nullptr)
        *neighbour = -1;
    // Without a timed layout, or for a clip with no timeline start, there is no crossfade.
    if (! timedView || session == nullptr || timedLayout == nullptr || clipTimelineStart (clip) < 0)
        return 0;

    const auto& clips = session->edit.clips;
    const auto& c = clips[(size_t) clip];
    const int64_t cl = clipLeft (clip), cr = clipRight (clip);
    const int64_t shift = clipTimelineStart (clip) - c.start;

    // Clips that continue each other in the recording (the same shift) are not crossfades.
    int64_t best = 0;
    int bestClip = -1;
    const auto consider = [&] (int o)
    {
        if (o == clip || clipTimelineStart (o) - clips[(size_t) o].start == shift)
            return;
        // At the start, only clips beginning earlier count, and the overlap runs from this clip's
        // left to the nearer right edge. At the end, it runs from a later clip's left to the
        // nearer right edge: this clip at 1000..3000 and another at 2500..4000 overlap by 500.
        const int64_t ol = clipLeft (o), right = std::min (clipRight (o), cr);
        if (! atEnd && ol >= cl)
            return;
        const int64_t overlap = right - (atEnd ? ol : cl);
        // The largest overlap wins, ties going to the lower index. An overlap of 0 or less never
        // counts, which leaves bestClip at -1.
        if (overlap > best || (overlap == best && overlap > 0 && o < bestClip))
        {
            best = overlap;
            bestClip = o;
        }
    };

    const auto& spans = index().timelineSpans (c.track);
    if (atEnd)
        spans.forEachStartingIn (cl, cr, consider);
    else
        spans.forEachTouching (cl, cl, consider);

    if (neighbour != nullptr)
        *neighbour = bestClip;
    return best;
}

bool TimelineView::crossfadeEdgeAt (juce::Point<int> point, int& clip, bool& atEnd) const
{
    if (! timedView || session == nullptr || timedLayout == nullptr || point.x < headerWidth)
        return false;
    const int track = trackAtY (point.y);
    if (track < 0)
        return false;

    const auto lane = laneBounds (track);
    const int top = lane.getY(), bottom = top + std::max (0, lane.getHeight() - 1);
    if (point.y < top + 13 || point.y > bottom)
        return false;
    // The tolerance is 7 px in the band 13..28 px below the lane top and 4 px further down.
    const double tolerance = point.y <= top + 28 ? 7.0 : 4.0;

    // Both edges of a crossfade lie within the earlier clip, so only clips near the pointer matter.
    const double p = (point.x - headerWidth) * samplesPerPixel + viewStart;
    const double reach = tolerance * samplesPerPixel;
    std::vector<int> candidates;
    index().timelineSpans (track).forEachTouching (roundToSample (std::floor (p - reach)) - 1,
                                                   roundToSample (std::ceil (p + reach)) + 1,
                                                   [&] (int i) { candidates.push_back (i); });
    // Sorted so the lowest-index clip's crossfade wins when two are within reach.
    std::sort (candidates.begin(), candidates.end());

    for (int i : candidates)
    {
        int n = -1;
        if (crossfadeOverlap (i, true, &n) <= 0)
            continue;
        // n is the later clip: its left is where the crossfade starts, reported as n's start edge.
        // The nearer of the two right edges is where it ends, reported as i's end edge.
        const int64_t nl = clipLeft (n);
        const int64_t e = std::min (clipRight (n), clipRight (i));
        if (std::abs (point.x - sampleToX (nl)) <= tolerance)
        {
            clip = n;
            atEnd = false;
            return true;
        }
        if (std::abs (point.x - sampleToX (e)) <= tolerance)
        {
            clip = i;
            atEnd = true;
            return true;
        }
    }
    return false;
}

int64_t TimelineView::effectiveFadeLength (const Clip& clip, bool fadeOut) const
{
    if (! timedView || session == nullptr)
        return 0;
    const int i = clipIndexOf (clip);
    // A side that is in a crossfade has no fade of its own.
    if (i >= 0 && crossfadeOverlap (i, fadeOut) > 0)
        return 0;

    const int64_t len = std::max<int64_t> (0, clip.audioEnd - clip.audioStart);
    const int64_t minimum = std::min (len / 2, ruleSamples (session->edit.rules.fade, session->sampleRate));
    const int64_t in = std::min (len, clip.fadeIn);
    const int64_t own = fadeOut ? std::min (len - in, clip.fadeOut) : in;
    // The fade-in is capped at the audio length and the fade-out at what the fade-in leaves;
    // either is then raised to the rule's minimum, which is at most half the audio. With audio
    // 1000, fadeIn 800, fadeOut 600 and a 100-sample rule, the fades are 800 in and 200 out.
    return std::max (own, minimum);
}

float TimelineView::fadeHandleX (juce::Rectangle<float> clip, int64_t length, bool fadeOut) const
{
    return fadeEndX (clip, length, fadeOut, samplesPerPixel);
}

float TimelineView::fadeEndX (juce::Rectangle<float> r, int64_t length, bool fadeOut, double samplesPerPixel)
{
    const double d = (double) length / samplesPerPixel;
    double x = fadeOut ? r.getRight() - d : r.getX() + d;
    // The fade's end stays at least 5 px inside both clip edges; on a clip under 10 px wide both
    // fades end at x + 5.
    x = std::max (x, (double) r.getX() + 5);
    x = std::min (x, (double) std::max (r.getRight() - 5, r.getX() + 5));
    return (float) x;
}

juce::Point<float> TimelineView::fadeCurveHandle (juce::Rectangle<float> r, int64_t length, float curve,
                                                  float pivot, bool fadeOut) const
{
    const float edge = fadeOut ? r.getRight() - 0.5f : r.getX() + 0.5f;
    const float end = fadeHandleX (r, length, fadeOut);
    // x is the pivot fraction along the fade (held in 0.02..0.98) and y is fadeCurve's value
    // there, in the same box dragFadeShape maps the pointer into.
    const float f = juce::jlimit (0.02f, 0.98f, pivot);
    const float base = r.getBottom() - 0.5f, top = r.getY() + 15.5f;
    return { edge + (end - edge) * f, base - (float) fadeCurve (f, curve, pivot) * (base - top) };
}

juce::Rectangle<float> TimelineView::bottomSquareBounds (juce::Rectangle<float> r, bool atEnd)
{
    const float centreX = atEnd ? r.getRight() - 5 : r.getX() + 5;
    // An 8 px square centred 5 px in from the edge, its bottom 1 px above the clip's.
    return { centreX - 4, r.getBottom() - 9, 8, 8 };
}

//==============================================================================
int TimelineView::markerAt (juce::Point<int> point) const
{
    // Markers are only hit in the strip from stripTop down to the lanes, right of the header.
    if (session == nullptr || point.y < stripTop || point.y > lanesTop - 1 || point.x < headerWidth)
        return -1;

    const auto& markers = session->edit.markers;
    // Later markers are tried first; each answers within 4 px of its line or over its 19 px tall
    // label.
    for (int m = (int) markers.size() - 1; m >= 0; --m)
    {
        const double x = sampleToX (markerTimelinePosition (markers[(size_t) m]));
        if (std::abs (point.x - x) <= 4
            || markerLabelBounds ((float) x, markers[(size_t) m].name, (float) stripTop, 19).contains (point.toFloat()))
            return m;
    }
    return -1;
}

juce::Rectangle<float> TimelineView::markerLabelBounds (float x, const juce::String& name, float y, float height)
{
    // The bold 12 pt text width plus 12 px, capped at 160.
    const float width = juce::Font (12.0f, juce::Font::bold).getStringWidthFloat (name) + 12;
    return { x, y, std::min (160.0f, width), height };
}

int TimelineView::leftOutMarkAt (juce::Point<int> point) const
{
    // Left-out marks answer from y 14 down to the ruler's bottom, within 6 px of their line.
    if (session == nullptr || (timedView && timedLayout == nullptr) || point.x < headerWidth || point.y < 14
        || point.y > rulerBottom)
        return -1;

    const double p = (point.x - headerWidth) * samplesPerPixel + viewStart;
    const double reach = 6.0 * samplesPerPixel;
    const auto& marks = index().leftOutMarks();
    // The marks are sorted by position, so the scan starts at the first one within reach and stops
    // past it. A second of -1 sorts before any clip index at the same position.
    const auto from = std::lower_bound (marks.begin(), marks.end(),
                                        std::make_pair (roundToSample (std::floor (p - reach)) - 1, -1));
    int found = -1;
    for (auto it = from; it != marks.end() && (double) it->first <= std::ceil (p + reach) + 1; ++it)
        if (std::abs (point.x - sampleToX (it->first)) <= 6 && (found < 0 || it->second < found))
            found = it->second;
    return found;
}

int64_t TimelineView::leftOutMarkPosition (int clip) const
{
    return session != nullptr ? index().leftOutMarkPosition (clip) : -1;
}

juce::Rectangle<float> TimelineView::loopTabBounds (bool& onLeft) const
{
    onLeft = false;
    if (loopStart >= loopEnd)
        return {};

    const double xs = sampleToX (loopStart), xe = sampleToX (loopEnd);
    const double left = headerWidth, right = headerWidth + std::max (0, getWidth() - headerWidth);
    // A tab appears only while the loop is wholly off screen: at the left when it ends before the
    // lanes, at the right when it starts past them. Its width is the loop's width in pixels, held
    // in 14..60. Otherwise the rectangle is empty.
    const auto width = (float) std::clamp (xe - xs, 14.0, 60.0);
    if (xe <= left)
    {
        onLeft = true;
        return { (float) left, 28, width, 17 };
    }
    if (xs >= right)
        return { (float) right - width, 28, width, 17 };
    return {};
}

int TimelineView::loopHandleAt (int x) const
{
    if (loopStart >= loopEnd)
        return 0;

    const double h = headerWidth;
    // 1 for the start handle, 2 for the end, 3 for inside, 0 otherwise. The loop is clipped to the
    // visible lanes first. Each handle reaches 5 px outward and inward up to 14 px or a third of
    // the visible loop, and the start wins where the two overlap.
    const double w = getWidth() - headerWidth >= 1 ? getWidth() : h;
    const double l = std::max (h, sampleToX (loopStart));
    const double m = std::min (w, sampleToX (loopEnd));
    const double handle = std::min (14.0, (m - l) / 3);
    if (within (x, l - 5, l + handle))
        return 1;
    if (within (x, m - handle, m + 5))
        return 2;
    if (l < x && x < m)
        return 3;
    return 0;
}

} // namespace vl
