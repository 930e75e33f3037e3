/*
 * A strip that draws every track's clips across the whole session in miniature, with a box that
 * marks the span the timeline shows. The mouse can move or resize the box, scroll, zoom and change
 * the strip's own height. paint, paintLines, boxBounds and refreshIfViewChanged all map a sample
 * to x as header + sample / totalSamples * laneWidth, so the box, playhead and clips line up.
 * Changes go straight into the view's samplesPerPixel and viewStart through applyRange, which
 * clamps the zoom and repaints both components. refreshIfViewChanged compares the view with values
 * cached at the last refresh, so it repaints only what moved.
 */
#include "Overview.h"

#include "timeline/TimelineTexts.h"
#include "ui/HiddenDrag.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace palette = ui::palette;

namespace
{
constexpr int handleHeight = 5;     // the bottom rows resize the strip
constexpr float endReach = 4.0f;    // px either side of a box end that grab it
// Boxes narrower than this are widened about their centre.
constexpr float smallestBox = 6.0f;
constexpr float waveLaneHeight = 14.0f;  // lanes this tall show waveforms
// applyRange never zooms in further than this.
constexpr double minSamplesPerPixel = 4.0;
const juce::Colour idleBox { 0xffc5cacf };
} // namespace

Overview::Overview (TimelineView& viewToShow) : view (viewToShow)
{
    setTooltip (overviewHelpText);
}

Overview::~Overview() = default;

// Drawing the clips and every drag need a session with at least one track.
bool Overview::hasTracks() const
{
    return view.session != nullptr && ! view.session->tracks.empty();
}

float Overview::laneWidth() const
{
    // The part of the strip the timeline's lanes leave uncovered: the strip runs under the same dock.
    return (float) std::max (0, getWidth() - view.headerWidth - std::max (0, view.coveredWidth) - 2);
}

float Overview::innerHeight() const
{
    // One row is kept for the bottom border line; a strip under 2 px tall has no inner area.
    return getHeight() >= 2 ? (float) (getHeight() - 1) : 0.0f;
}

bool Overview::onHeightHandle (juce::Point<int> point) const
{
    return point.y >= getHeight() - handleHeight;
}

// The samples the timeline's lanes show: their width, at least 1 px, times samplesPerPixel.
double Overview::visibleSpan() const
{
    return std::max (1, view.visibleLanesWidth()) * view.samplesPerPixel;
}

double Overview::totalSamples() const
{
    // At least the visible span, so the box is never wider than the lanes, and at least 1, so
    // dividing by it is always defined.
    return std::max ({ (double) view.contentLength(), visibleSpan(), 1.0 });
}

juce::Rectangle<float> Overview::boxBounds() const
{
    const double total = totalSamples();
    const float header = (float) view.headerWidth, laneW = laneWidth();
    auto w = (float) (visibleSpan() / total * laneW);
    auto x = header + (float) (view.viewStart / total * laneW);
    if (w < smallestBox)
    {
        x -= (smallestBox - w) / 2;
        w = smallestBox;
    }
    x = std::clamp (x, header, std::max (header, header + laneW - w));
    return { x, 0.5f, std::min (laneW, w), innerHeight() - 1.0f };
}

//==============================================================================
void Overview::setHeight (int newHeight, bool final)
{
    // Clamped to the allowed heights before the callback hears of it.
    height = std::clamp (newHeight, minHeight, maxHeight);
    if (onHeightChanged)
        onHeightChanged (height, final);
}

void Overview::showSeconds (double from, double to)
{
    // Without a session there is no sample rate, so nothing changes.
    if (view.session != nullptr)
        showRange (from * view.session->sampleRate, (to - from) * view.session->sampleRate);
}

void Overview::showRange (double start, double length)
{
    applyRange (start, length, false);
}

// Sets the zoom to length over the lane width f. It is capped at fit, the zoom at which the
// content fills the lanes less 10 px (lanes counted as at least 100 px, and at least 8 samples a
// pixel), and floored at minSamplesPerPixel. With 1,000 px lanes, a length of 2,000 gives 2
// samples a pixel, which is raised to 4.
void Overview::applyRange (double start, double length, bool keepEnd)
{
    double f = view.visibleLanesWidth();
    if (f < 2)
        f = 1;
    const double fit = std::max (8.0, (double) std::max<int64_t> (1, view.contentLength()) / std::max (100.0, f - 10));

    double spp = length / f;
    if (spp > fit)
        spp = fit;
    if (spp < minSamplesPerPixel)
        spp = minSamplesPerPixel;

    view.samplesPerPixel = spp;
    // With keepEnd, the start moves so that the range's end stays put: start 10,000, length 2,000,
    // 4 samples a pixel and f 1,000 give 8,000. The start never falls before 0.
    view.viewStart = std::max (0.0, keepEnd ? start + length - spp * f : start);
    view.userScrolled = true;
    view.updateScrollBar();
    view.repaint();
    repaint();
}

// Returns whether it repainted anything. A change to the header, the covered width, the content
// length, the zoom or the view's start repaints everything.
bool Overview::refreshIfViewChanged()
{
    const int header = view.headerWidth;
    const int64_t content = view.contentLength();
    const bool moved = header != drawnHeaderWidth || view.coveredWidth != drawnCoveredWidth || content != drawnContentLength
                       || view.samplesPerPixel != drawnSamplesPerPixel || view.viewStart != drawnViewStart;
    if (! moved && view.playhead == drawnPlayhead)
        return false;

    // Read before the cache is updated, because the old playhead's column needs repainting too.
    const int64_t before = drawnPlayhead;
    drawnPlayhead = view.playhead;
    drawnHeaderWidth = header;
    drawnCoveredWidth = view.coveredWidth;
    drawnContentLength = content;
    drawnSamplesPerPixel = view.samplesPerPixel;
    drawnViewStart = view.viewStart;

    if (moved)
    {
        repaint();
        return true;
    }

    // Only the playhead moved: its old and new columns (a fractional x touches two).
    const double total = totalSamples();
    for (const auto position : { before, drawnPlayhead })
    {
        const auto x = (int) std::floor (header + (double) position / total * laneWidth());
        // From x - 1 to x + 1, which covers both pixels a fractional position can touch.
        repaint (x - 1, 0, 3, getHeight());
    }
    return true;
}

//==============================================================================
void Overview::paint (juce::Graphics& g)
{
    // The background and the bottom border are drawn even when there are no tracks.
    g.fillAll (palette::bg);
    g.setColour (palette::line);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    const float laneW = laneWidth();
    if (! hasTracks() || laneW <= 0)
        return;

    const auto n = (float) view.session->tracks.size();
    // Each track gets an equal share of the inner height less 4 px; paintLines starts the lanes 2
    // px down.
    paintLines (g, (innerHeight() - 4) / n);

    const auto total = totalSamples();
    g.setColour (palette::text.withAlpha ((juce::uint8) 0xcc));
    g.fillRect (juce::Rectangle<float> ((float) (view.headerWidth + (double) view.playhead / total * laneW), 0.0f, 1.0f,
                                        innerHeight()));

    // mouseEnter and mouseExit repaint so that this colour follows the pointer.
    g.setColour (isMouseOver() ? palette::text : idleBox);
    g.drawRect (boxBounds(), 1.0f);
}

// u is one track's lane height. Lanes at least waveLaneHeight tall show each clip as a faint block
// with its waveform in it, and shorter lanes show a solid block. Struck clips, clips on no
// existing track, clips with a negative timeline start and clips wholly outside the clip bounds
// are skipped.
void Overview::paintLines (juce::Graphics& g, float u)
{
    const auto& session = *view.session;
    const auto n = (int) session.tracks.size();
    const double total = totalSamples();
    const auto header = (double) view.headerWidth, laneW = (double) laneWidth();
    const bool waves = u >= waveLaneHeight;
    const auto clip = g.getClipBounds();

    // Each track's loudest block sets its waveform's scale.
    std::vector<float> scales ((size_t) n, 1.0f);
    if (waves)
        for (int t = 0; t < n; ++t)
        {
            const auto loudest = view.peakLevels (session.tracks[(size_t) t]).whole();
            const float peak = std::max (loudest.hi, -loudest.lo);
            // Near-silent tracks keep a scale of 1 rather than dividing by almost nothing.
            scales[(size_t) t] = peak > 1e-4f ? peak : 1.0f;
        }

    const auto& clips = session.edit.clips;
    for (int i = 0; i < (int) clips.size(); ++i)
    {
        const auto& c = clips[(size_t) i];
        if (c.struck || c.track < 0 || c.track >= n)
            continue;
        const int64_t start = view.clipTimelineStart (i);
        if (start < 0)
            continue;

        // Only the audio part [audioStart, audioEnd) is drawn, placed at the clip's timeline start
        // shifted by audioStart - start.
        const auto s = (double) (start + c.audioStart - c.start);
        const auto length = (double) (c.audioEnd - c.audioStart);
        const double x0 = header + s / total * laneW, x1 = header + (s + length) / total * laneW;
        // At least 1 px wide, so tiny clips still show.
        const double w = std::max (x1 - x0, 1.0);
        if (x0 + w < clip.getX() || x0 > clip.getRight())
            continue;

        // h leaves a 1 px gap between lanes but is never under 1 px.
        const float y = 2.0f + (float) c.track * u, h = std::max (u - 1.0f, 1.0f);
        const auto colour = view.trackColour (c.track);
        if (! waves)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
            g.fillRect (juce::Rectangle<float> ((float) x0, y, (float) w, h));
            continue;
        }

        g.setColour (colour.withAlpha ((juce::uint8) 0x38));
        g.fillRect (juce::Rectangle<float> ((float) x0, y, (float) w, h));
        g.setColour (colour);

        const auto& track = session.tracks[(size_t) c.track];
        const auto& levels = view.peakLevels (track);
        // k maps the track's loudest peak to half the lane less a pixel, so its waveform fills the
        // lane without touching the edges.
        const float half = h / 2, centre = y + half, k = (half - 1.0f) / scales[(size_t) c.track];
        const auto first = std::max ((int) std::floor (x0), clip.getX());
        const auto end = std::min ((int) std::ceil (x1), clip.getRight());
        // For each pixel, the sample positions at its left and right edges, divided by 256, give
        // blocks b0..b1. b1 is at least b0 + 1 but no more than the block count, so a column past
        // the last block is skipped.
        for (int col = first; col < end; ++col)
        {
            const auto b0 = (int64_t) std::max (0.0, ((col - x0) / w * length + (double) c.audioStart) / 256.0);
            const auto b1 = std::min (levels.blockCount(),
                                      std::max (b0 + 1, (int64_t) std::ceil (std::max (0.0, ((col + 1 - x0) / w * length
                                                                                           + (double) c.audioStart) / 256.0))));
            if (b0 >= b1)
                continue;
            const auto r = levels.range (b0, b1);
            // A 1 px wide bar from the range's high to its low, at least 1 px tall; y grows
            // downward, so hi is subtracted from the centre.
            g.fillRect (juce::Rectangle<float> ((float) col, centre - r.hi * k, 1.0f, std::max ((r.hi - r.lo) * k, 1.0f)));
        }
    }
}

//==============================================================================
void Overview::chooseCursor (juce::Point<int> point)
{
    // Tested in the same order as in mouseDown: the height handle, then either box end within
    // endReach, then the inside of the box.
    if (onHeightHandle (point))
    {
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        return;
    }
    const auto box = boxBounds();
    const auto x = (float) point.x;
    if (std::abs (x - box.getX()) <= endReach || std::abs (x - box.getRight()) <= endReach)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (box.getX() <= x && x < box.getRight())
        setMouseCursor (ui::dragHandCursor());
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void Overview::mouseMove (const juce::MouseEvent& e)
{
    chooseCursor (e.getPosition());
}

void Overview::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void Overview::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void Overview::mouseDown (const juce::MouseEvent& e)
{
    if (! hasTracks())
        return;

    if (onHeightHandle (e.getPosition()))
    {
        dragStartHeight = height;
        dragMode = resize;
        return;
    }

    // Drags are offsets from these values taken at the press, so rounding does not build up as the
    // pointer moves.
    dragStartViewStart = view.viewStart;
    dragStartSpan = visibleSpan();
    const auto box = boxBounds();
    const auto x = (float) e.x;
    // Where both ends are within reach, as on a box narrower than 2 * endReach, the left end wins.
    if (std::abs (x - box.getX()) <= endReach)
        dragMode = leftEnd;
    else if (std::abs (x - box.getRight()) <= endReach)
        dragMode = rightEnd;
    else
    {
        dragMode = moveBox;
        setMouseCursor (ui::dragHandCursor());
        if (x < box.getX() || x >= box.getRight())
        {
            // Centre the box on the press; the drag goes on from there.
            showRange (totalSamples() * (e.x - view.headerWidth) / std::max (1.0f, laneWidth()) - dragStartSpan / 2,
                       dragStartSpan);
            // Read again after showRange has moved the view, so the drag continues from the
            // centred box.
            dragStartViewStart = view.viewStart;
        }
    }
}

void Overview::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == resize)
    {
        // Follows the pointer's vertical offset from the press; final stays false until mouseUp.
        height = std::clamp (dragStartHeight + juce::roundToInt (e.position.y - e.mouseDownPosition.y), minHeight,
                             maxHeight);
        if (onHeightChanged)
            onHeightChanged (height, false);
        return;
    }
    if (dragMode == none || ! hasTracks())
        return;

    // Whole strip pixels moved, in samples.
    const float laneW = std::max (1.0f, laneWidth());
    // For example, a drag of 10 px over 500 px lanes with 1,000,000 samples in total moves 20,000
    // samples.
    const double d = juce::roundToInt (e.position.x - e.mouseDownPosition.x) * totalSamples() / laneW;
    // Dragging an end can't make the range shorter than 4 samples per strip pixel.
    const double minimumSpan = 4.0 * laneW;

    if (dragMode == moveBox)
        showRange (dragStartViewStart + d, dragStartSpan);
    else if (dragMode == leftEnd)
    {
        // The right end stays: the start goes no further left than the session's start, and the
        // zoom limits move the start, never the end.
        const double end = dragStartViewStart + dragStartSpan;
        const double start = std::max (0.0, std::min (end - minimumSpan, dragStartViewStart + d));
        applyRange (start, end - start, true);
    }
    else if (dragMode == rightEnd)
        showRange (dragStartViewStart, std::max (dragStartSpan + d, minimumSpan));
}

void Overview::mouseUp (const juce::MouseEvent& e)
{
    if (dragMode == resize)
    {
        // Reports the height once more, with final true.
        height = std::clamp (height, minHeight, maxHeight);
        if (onHeightChanged)
            onHeightChanged (height, true);
    }
    // Reset on every button release, so a later drag that didn't start with a press here does
    // nothing.
    dragMode = none;
    chooseCursor (e.getPosition());
}

void Overview::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onHeightHandle (e.getPosition()))
    {
        // Double-clicking the handle restores the smallest height; anywhere else calls the view's
        // zoomToFit.
        height = minHeight;
        if (onHeightChanged)
            onHeightChanged (height, true);
        return;
    }
    view.zoomToFit();
    repaint();
}

void Overview::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A step without movement (some devices send them) changes nothing, rather than zooming out.
    if (! hasTracks() || (wheel.deltaX == 0.0f && wheel.deltaY == 0.0f))
        return;

    // A horizontal or shift-held wheel scrolls by delta * 400 view pixels' worth of samples; a
    // plain vertical wheel zooms.
    const bool horizontal = std::abs (wheel.deltaX) > std::abs (wheel.deltaY);
    if (e.mods.isShiftDown() || horizontal)
    {
        const float delta = horizontal ? wheel.deltaX : wheel.deltaY;
        view.userScrolled = true;
        view.viewStart = std::max (0.0, view.viewStart - delta * 400.0 * view.samplesPerPixel);
        view.updateScrollBar();
        view.repaint();
        return;
    }

    const float x = view.getLocalPoint (this, e.position).x;
    // The pointer, converted into the view's coordinates and kept right of its header, is where
    // the zoom is anchored; deltaY > 0 passes 0.8, anything else 1.25.
    view.zoomAround (wheel.deltaY > 0 ? 0.8 : 1.25, std::max (x, (float) view.headerWidth));
    view.userScrolled = true;
}

} // namespace vl
