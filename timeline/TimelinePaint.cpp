// The frame of the view: background, ruler with the left-out marks, the loop and marker strip, the
// track-info toggle, and the overlays across the lanes (selection, loop, markers, return mark,
// playhead). Lanes and headers are painted by TimelinePaintLanes.cpp and TimelinePaintHeaders.cpp.
#include "TimelineView.h"

#include "timeline/RulerMarks.h"
#include "timeline/TimelinePaintKit.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace palette = ui::palette;
using namespace paintkit;

namespace
{
constexpr float rulerFontHeight = 13.5f;
constexpr float markerFontHeight = 12.0f;

juce::Path triangle (float x1, float y1, float x2, float y2, float x3, float y3)
{
    juce::Path p;
    p.addTriangle (x1, y1, x2, y2, x3, y3);
    return p;
}
} // namespace

// Empty when the pointer is not over the view, so the toggle is then drawn unlit.
std::optional<juce::Point<int>> TimelineView::pointerOverView() const
{
    if (! isMouseOver())
        return std::nullopt;
    return getMouseXYRelative();
}

void TimelineView::paint (juce::Graphics& g)
{
    g.fillAll (palette::bg);
    // Cleared at the start of each frame; if it is true by the end, another repaint of the lane
    // area is queued.
    composeLeft = false;
    if (session == nullptr || session->tracks.empty())
        return;

    const int width = getWidth(), height = getHeight();
    ++paintCount;
    // composeDeadline is set to composeBudget milliseconds from now, before any lane is composed.
    composeDeadline = juce::Time::getMillisecondCounterHiRes() + composeBudget;
    composedInPaint = false;
    composeCompactLanes (g);
    // The ruler runs from the header to the right edge and from the top down to lanesTop, so it
    // also takes in the loop strip.
    paintRuler (g, { headerWidth, 0, std::max (0, width - headerWidth), lanesTop });

    // The track-info toggle: points right while the info is shown.
    const auto pointer = pointerOverView();
    // This is the same rectangle helpTextAt tests, and it is drawn in the brighter text colour
    // while the pointer is on it.
    g.setColour (pointer && juce::Rectangle<int> (2, 6, 14, 15).contains (*pointer) ? palette::text : palette::dim);
    // The tip is at x 12, pointing right, while the info is shown, and at x 6, pointing left,
    // while it is hidden.
    if (headerWidth == infoShownWidth)
        g.fillPath (triangle (6.0f, 8.5f, 6.0f, 18.5f, 12.0f, 13.5f));
    else
        g.fillPath (triangle (12.0f, 8.5f, 12.0f, 18.5f, 6.0f, 13.5f));

    for (int t = 0; t < (int) session->tracks.size(); ++t)
    {
        const auto lane = laneBounds (t);
        // Lanes outside the area being repainted are skipped completely.
        if (! g.clipRegionIntersects (lane))
            continue;
        // The lane without its header part; the width becomes 0 when the view is narrower than the
        // header.
        paintLane (g, t, { headerWidth + lane.getX(), lane.getY(), std::max (0, lane.getWidth() - headerWidth),
                           lane.getHeight() });
        paintTrackHeader (g, t, { lane.getX(), lane.getY(), std::max (0, headerWidth), lane.getHeight() });
        // Every lane gets a separator line at its bottom except one that reaches the view's lower
        // edge.
        if (lane.getBottom() < height - 1)
        {
            g.setColour (palette::line);
            g.fillRect (0, lane.getBottom() - 1, width, 1);
        }
    }

    g.setColour (palette::line);
    g.fillRect (headerWidth - 1, 0, 1, height);

    // Drawn after the lanes and headers so the overlays sit on top.
    paintOverlays (g);

    // Columns left to compose: the lanes go on on the next frame.
    if (composeLeft)
        juce::MessageManager::callAsync ([view = juce::Component::SafePointer<TimelineView> (this)]
        {
            if (view != nullptr)
                view->repaint (view->headerWidth, lanesTop, std::max (0, view->getWidth() - view->headerWidth),
                               std::max (0, view->getHeight() - lanesTop));
        });
}

void TimelineView::paintOverlays (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const float lanesHeight = (float) std::max (0, height - lanesTop);

    if (selectionStart < selectionEnd && selectionLastLane >= selectionFirstLane)
    {
        // Clamped to the header and the right edge, so the selection never covers the track
        // headers.
        const double left = std::max (sampleToX (selectionStart), (double) headerWidth);
        const double right = std::min (sampleToX (selectionEnd), (double) width);
        if (right > left)
        {
            const auto top = (float) laneBounds (selectionFirstLane).getY();
            const auto bottom = (float) laneBounds (selectionLastLane).getBottom();
            const auto l = (float) left, r = (float) right;
            // A faint fill with two stronger 1 px lines at the selection's ends.
            g.setColour (palette::text.withAlpha ((juce::uint8) 0x29));
            g.fillRect (juce::Rectangle<float> (l, top, r - l, bottom - top));
            g.setColour (palette::text.withAlpha ((juce::uint8) 0x99));
            g.fillRect (juce::Rectangle<float> (l, top, 1.0f, bottom - top));
            g.fillRect (juce::Rectangle<float> (r - 1.0f, top, 1.0f, bottom - top));
        }
    }

    // The loop tint needs a non-empty loop, while the end lines are drawn whenever the loop is on
    // and an end is in view.
    if (loopOn)
    {
        if (loopStart < loopEnd)
        {
            const double left = std::max (sampleToX (loopStart), (double) headerWidth);
            const double right = std::min (sampleToX (loopEnd), (double) width);
            if (right > left)
            {
                g.setColour (palette::accent.withAlpha ((juce::uint8) 0x12));
                g.fillRect (juce::Rectangle<float> ((float) left, (float) lanesTop, (float) (right - left), lanesHeight));
            }
        }
        g.setColour (palette::accent.darker (0.9f));
        for (const double x : { sampleToX (loopStart), sampleToX (loopEnd) })
            if (headerWidth <= x && x < width)
                g.fillRect (juce::Rectangle<float> ((float) x - 0.5f, (float) lanesTop, 1.0f, lanesHeight));
    }

    g.setColour (palette::orange.withAlpha ((juce::uint8) 0xb2));
    for (const auto& marker : session->edit.markers)
    {
        // floor puts the line on the same pixel column as the marker's stem in paintMarkers.
        const double x = std::floor (sampleToX (markerTimelinePosition (marker)));
        if (headerWidth <= x && x < width)
            g.fillRect (juce::Rectangle<float> ((float) x, (float) lanesTop, 1.0f, lanesHeight));
    }

    // The return mark and playhead lines run from stripTop down, at least 19 px tall.
    const float below = (float) std::max (19, height - stripTop);
    // A negative returnMark means there is none to draw.
    if (returnMark >= 0)
    {
        const double x = sampleToX (returnMark);
        if (headerWidth <= x && x < width)
        {
            const auto fx = (float) x;
            g.setColour (palette::text.withAlpha ((juce::uint8) 0x8c));
            g.fillRect (juce::Rectangle<float> (fx - 0.5f, (float) stripTop, 1.0f, below));
            g.strokePath (triangle (fx - 5.0f, 18.0f, fx + 5.0f, 18.0f, fx, 26.0f), juce::PathStrokeType (1.2f));
        }
    }

    // The playhead is drawn last, so it sits above every other overlay.
    const auto x = pixelColumn (playhead);
    if (headerWidth <= x && x < width)
    {
        const float mid = (float) x + 0.5f;
        g.setColour (palette::text);
        g.fillRect (juce::Rectangle<float> ((float) x, (float) stripTop, 1.0f, below));
        g.fillPath (triangle (mid - 6.0f, 17.0f, mid + 6.0f, 17.0f, mid, 27.0f));
    }
}

//==============================================================================
void TimelineView::paintRuler (juce::Graphics& g, juce::Rectangle<int> ruler)
{
    g.setColour (palette::bg);
    g.fillRect (ruler);

    const double rate = session->sampleRate;
    const auto rx = (double) ruler.getX();
    g.setFont (juce::Font (rulerFontHeight));

    // One tick: a major line, three minor ones at its step's quarters, and the label.
    const auto tick = [&] (double x, double stepWidth, const juce::String& label)
    {
        g.setColour (palette::outline);
        g.fillRect (juce::Rectangle<float> ((float) x, 18.0f, 1.0f, 8.0f));
        for (int k = 1; k <= 3; ++k)
            g.fillRect (juce::Rectangle<float> ((float) (x + k / 4.0 * stepWidth), 22.0f, 1.0f, 4.0f));
        const juce::Rectangle<float> box ((float) x + 4.0f, (float) ruler.getY(), 86.0f, 21.0f);
        // The label is drawn only when its box touches the repainted area.
        if (g.clipRegionIntersects (touchedPixels (box)))
        {
            g.setColour (secondaryText);
            g.drawText (label, box, juce::Justification::centredLeft, true);
        }
    };

    // Tests the whole step plus one pixel, so a tick whose minor ticks reach into the repainted
    // area is drawn even when its major line lies outside it.
    const auto visible = [&] (double x, double stepWidth)
    {
        return g.clipRegionIntersects (touchedPixels ({ (float) x, (float) ruler.getY(), (float) stepWidth + 1.0f,
                                                        (float) ruler.getHeight() }));
    };

    if (tempoBpm <= 0.0)
    {
        // Example: at 48000 Hz and 480 samples per pixel this is 0.01 s per pixel, so a 1 s step
        // is 100 px wide.
        const double secondsPerPixel = samplesPerPixel / rate;
        const double step = rulerSecondsStep (secondsPerPixel);
        const double stepWidth = step / secondsPerPixel;
        const double left = viewStart / rate;
        const double last = left + secondsPerPixel * ruler.getWidth();
        // Counted in whole steps so that no rounding creeps in over a long ruler.
        const auto first = (int64_t) std::floor (left / step);
        for (int64_t k = first; (double) k * step <= last; ++k)
        {
            const double c = (double) k * step;
            // The tick time is rounded to a whole sample before it becomes x.
            const double x = ((double) std::llrint (rate * c) - viewStart) / samplesPerPixel + headerWidth;
            // Ticks left of the ruler, under the header, are skipped.
            if (x >= rx && visible (x, stepWidth))
                tick (x, stepWidth, rulerSecondsLabel (c, step));
        }
    }
    else
    {
        // One beat in samples: 24000 at 120 BPM and 48000 Hz.
        const double beat = rate * 60.0 / tempoBpm;
        const double step = rulerBeatsStep (beat / samplesPerPixel);
        const double stepWidth = beat * step / samplesPerPixel;
        // first and last are counted in beats from bar one, so ticks before bar one have a
        // negative k.
        const double last = (samplesPerPixel * ruler.getWidth() + viewStart - (double) barOnePosition) / beat;
        const auto first = (int64_t) std::floor ((viewStart - (double) barOnePosition) / beat / step);
        for (int64_t k = first; (double) k * step <= last; ++k)
        {
            const double f = (double) k * step;
            const double x = ((double) barOnePosition + (double) std::llrint (beat * f) - viewStart) / samplesPerPixel
                             + headerWidth;
            if (x >= rx && visible (x, stepWidth))
                tick (x, stepWidth, rulerBeatsLabel (f, step));
        }
    }

    // In the Timed view the marks need a layout to be placed.
    if (timedLayout != nullptr || ! timedView)
        paintLeftOutMarks (g, ruler);

    // The strip is painted over the ruler area, then the two dividing lines, and the markers come
    // last so they sit on top.
    paintStrip (g);

    g.setColour (palette::line);
    g.fillRect (ruler.getX(), rulerBottom, ruler.getWidth(), 1);
    g.fillRect (ruler.getX(), ruler.getBottom() - 1, ruler.getWidth(), 1);

    paintMarkers (g, ruler);
}

void TimelineView::paintLeftOutMarks (juce::Graphics& g, juce::Rectangle<int> ruler)
{
    const auto& marks = index().leftOutMarks();
    // Starts 9 px left of the ruler, so a mark whose centre is just out of view but whose triangle
    // (up to 6.5 px half-width) still shows is included.
    const auto lo = xToSample (ruler.getX() - 9);
    std::vector<int> shown;
    // The pair (lo, -1) finds the first mark at or after lo, and the walk stops once a mark lies
    // more than 8 px past the ruler's right edge.
    for (auto it = std::lower_bound (marks.begin(), marks.end(), std::make_pair (lo, -1)); it != marks.end(); ++it)
    {
        const double x = sampleToX (it->first);
        if (x > ruler.getRight() + 8)
            break;
        if (ruler.getX() - 8 <= x)
            shown.push_back (it->second);
    }
    std::sort (shown.begin(), shown.end());  // drawn in the session's order

    const auto& clips = session->edit.clips;
    const auto& syncs = session->edit.syncs;
    for (int i : shown)
    {
        const auto& clip = clips[(size_t) i];
        const auto x = (float) sampleToX (leftOutMarkPosition (i));
        const bool selected = selectedClipIds.count (clip.id) > 0;
        // A selected mark is drawn larger: 13 by 11 px instead of 10 by 9.
        const float half = selected ? 6.5f : 5.0f, markHeight = selected ? 11.0f : 9.0f;
        const auto bottom = (float) rulerBottom;
        if (! g.clipRegionIntersects (touchedPixels ({ x - half, bottom - markHeight, 2 * half, markHeight })))
            continue;

        juce::Colour c;
        // A bleed mark takes bleedSourceColour for its track at the Original position (sync offset
        // plus start); a cut mark is dim and any other is red.
        if (clip.bleed)
        {
            const int64_t offset = clip.track >= 0 && (size_t) clip.track < syncs.size() ? syncs[(size_t) clip.track].offset : 0;
            c = bleedSourceColour (clip.track, offset + clip.start);
        }
        else
            c = clip.cut ? palette::dim : palette::red;
        g.setColour (selected ? lightened (c, 1.35f) : c);
        g.fillPath (triangle (x - half, bottom - markHeight, x + half, bottom - markHeight, x, bottom));
    }
}

void TimelineView::paintStrip (juce::Graphics& g)
{
    const int width = getWidth();
    const juce::Rectangle<int> strip (headerWidth, stripTop, std::max (0, width - headerWidth), lanesTop - stripTop);
    // Restores the clip region on every return, including the early ones.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (strip);
    g.setColour (darkLabel);
    g.fillRect (strip);
    // The strip background is always filled; the brace needs a non-empty loop and some of the
    // strip in the repainted area.
    if (loopStart >= loopEnd || g.isClipEmpty())
        return;

    const double xs = sampleToX (loopStart), xe = sampleToX (loopEnd);
    const auto left = (double) headerWidth, right = (double) std::max (headerWidth, width);
    const auto arrowColour = loopOn ? palette::accent : palette::text;

    bool onLeft = false;
    const auto tab = loopTabBounds (onLeft);
    // The tab stands for a loop that is out of view. It is drawn at 0.75 strength with its hook on
    // the far side, and an arrow points the way the loop lies.
    if (! tab.isEmpty())
    {
        paintLoopBrace (g, tab, ! onLeft, onLeft, 0.75f);
        g.setColour (arrowColour.withAlpha ((juce::uint8) 0xbf));
        if (onLeft)
            g.fillPath (triangle (tab.getX() + 1, 36.5f, tab.getX() + 6, 32.5f, tab.getX() + 6, 40.5f));
        else
            g.fillPath (triangle (tab.getRight() - 1, 36.5f, tab.getRight() - 6, 32.5f, tab.getRight() - 6, 40.5f));
        return;
    }

    // Only the visible part of the loop gets a brace, and it is at least 2 px wide.
    const double from = std::max (xs, left), to = std::min (xe, right);
    const juce::Rectangle<float> brace ((float) from, 28.0f, (float) std::max (2.0, to - from), 17.0f);
    // An end that is in view gets a hook; an end out of view gets an arrow toward it instead.
    const bool startShown = xs >= left, endShown = xe <= right;
    paintLoopBrace (g, brace, startShown, endShown, 1.0f);

    g.setColour (loopOn ? palette::accent : palette::text.withAlpha (0.75f));
    if (! startShown)
        g.fillPath (triangle (brace.getX() + 3, 36.5f, brace.getX() + 10, 31.5f, brace.getX() + 10, 41.5f));
    if (! endShown)
    {
        const float e = brace.getRight();
        g.fillPath (triangle (e - 3, 36.5f, e - 10, 31.5f, e - 10, 41.5f));
    }
}

void TimelineView::paintLoopBrace (juce::Graphics& g, juce::Rectangle<float> area, bool startHook, bool endHook,
                                   float strength)
{
    const auto base = loopOn ? palette::accent : palette::text.withAlpha ((juce::uint8) 0xbf);
    const auto lineColour = ui::withAlphaTimes (base, strength);

    if (loopOn)
    {
        const float a = 0.28f * strength;
        // Example: strength 0.75 gives 0.21, and 0.21 * 255 rounds to 54; values outside 0 to 1
        // are clamped to 0 or 255.
        const auto alpha = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f));
        g.setColour (palette::accent.withAlpha ((juce::uint8) alpha));
        g.fillRect (area);
    }
    g.setColour (lineColour);
    g.drawRect (area, 1.0f);

    const float m = area.getHeight() - 4.0f;
    const float centre = area.getY() + area.getHeight() / 2.0f;
    // Hooks are skipped when one (0.75 * (height - 4) wide) would take more than half the width. A
    // 17 px brace gives 9.75 px hooks, so it needs a width of at least 19.5 px.
    if (0.75f * m > area.getWidth() / 2.0f)
        return;

    const auto hook = [&] (float t, float u)
    {
        const auto path = triangle (t, centre - m / 2, t, centre + m / 2, u, centre);
        // Filled while the loop is on and only outlined while it is off.
        if (loopOn)
            g.fillPath (path);
        else
            g.strokePath (path, juce::PathStrokeType (1.0f));
    };
    if (startHook)
        hook (area.getX() + 2.0f, area.getX() + 2.0f + 0.75f * m);
    if (endHook)
        hook (area.getRight() - 2.0f, area.getRight() - 2.0f - 0.75f * m);
}

void TimelineView::paintMarkers (juce::Graphics& g, juce::Rectangle<int> ruler)
{
    const juce::Font font (markerFontHeight, juce::Font::bold);
    for (const auto& marker : session->edit.markers)
    {
        // floor plus 0.5 centres the 1.5 px stem on the same column as the overlay line.
        const auto x = (float) (std::floor (sampleToX (markerTimelinePosition (marker))) + 0.5);
        const auto box = markerLabelBounds (x, marker.name, 29.0f, 15.0f);
        // Skips markers whose label ends left of the ruler or whose stem lies right of it.
        if (box.getRight() < (float) ruler.getX() || x > (float) ruler.getRight())
            continue;
        if (! g.clipRegionIntersects (touchedPixels (box.getUnion ({ x - 0.5f, (float) stripTop, 1.5f, 19.0f }))))
            continue;

        auto c = palette::orange;
        // The marker being dragged is drawn lighter.
        if (dragMode == DragMode::moveMarker && dragMarkerId == marker.id)
            c = lightened (c, 1.3f);

        g.setColour (c);
        g.fillRect (juce::Rectangle<float> (x - 0.5f, (float) stripTop, 1.5f, 19.0f));
        const juce::Rectangle<float> label (box.getX() + 1, box.getY(), std::max (0.0f, box.getWidth() - 1), box.getHeight());
        // A nearly opaque black under a faint tint in the marker's colour keeps the name readable
        // over the ticks.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xeb));
        g.fillRect (label);
        g.setColour (c.withAlpha ((juce::uint8) 0x40));
        g.fillRect (label);
        g.setColour (c);
        g.setFont (font);
        const float textX = box.getX() + 5;
        // The text is inset 5 px from the box's left edge and 3 px from its right, and it ends
        // with an ellipsis when it does not fit.
        g.drawText (marker.name, juce::Rectangle<float> (textX, box.getY(), std::max (0.0f, box.getRight() - textX - 3), box.getHeight()),
                    juce::Justification::centredLeft, true);
    }
}

} // namespace vl
