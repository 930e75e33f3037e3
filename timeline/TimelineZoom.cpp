/*
 * Keeps the timeline's horizontal view, where samplesPerPixel sets the zoom and viewStart is the
 * first sample shown. Zooming, fitting, playhead following and width changes each adjust those two
 * values. They then call updateScrollBar, which clamps viewStart to the content plus a short tail
 * and copies both into the scroll bar without notifications, before repainting. Every position
 * goes through the lane width, which is the component width less the header and any covered width.
 * A manual scroll sets userScrolled, which pauses playhead following until the playhead is back
 * inside the lanes.
 */
#include "TimelineView.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
// This is the lower bound for zoomAround; fitSamplesPerPixel is the upper bound.
constexpr double minSamplesPerPixel = 4.0;
}

int TimelineView::visibleLanesWidth() const noexcept
{
    return std::max (0, getWidth() - headerWidth - std::max (0, coveredWidth));
}

double TimelineView::fitSamplesPerPixel() const
{
    const double content = (double) std::max<int64_t> (1, contentLength());
    // Shows all content across the lanes less 10 px, using at least 100 px and never below 8
    // samples a pixel; e.g. 480000 samples over 1010 px of lanes gives 480000 / 1000 = 480.
    return std::max (8.0, content / std::max (100, visibleLanesWidth() - 10));
}

void TimelineView::zoomAround (double factor, double x)
{
    const double old = samplesPerPixel;
    samplesPerPixel = std::clamp (samplesPerPixel * factor, minSamplesPerPixel, fitSamplesPerPixel());
    // Keeps the sample under x fixed: it sat at viewStart + (x - headerWidth) * old and stays
    // there at the new scale; the clamp at 0 shifts the view instead near the start.
    viewStart = std::max (0.0, (x - headerWidth) * old + viewStart - (x - headerWidth) * samplesPerPixel);
    updateScrollBar();
    repaint();
}

void TimelineView::zoomToFit()
{
    const int lanes = visibleLanesWidth();
    // Divides by the lanes less 10 px, or by 90 px when the lanes are 100 px or narrower.
    const double across = lanes <= 100 ? 90.0 : lanes - 10.0;
    viewStart = 0.0;
    // Nothing to fit (every line left out, or none yet): the zoom stays, ready for when lines return.
    if (hasContentToFit())
        samplesPerPixel = std::max (8.0, (double) std::max<int64_t> (1, contentLength()) / across);
    updateScrollBar();
    repaint();
}

bool TimelineView::hasContentToFit() const
{
    // A live length counts as content even when there is no session.
    if (liveLength > 0)
        return true;
    if (session == nullptr || contentLength() <= 0)
        return false;
    // In a timed view, only clips that are not struck and have a timeline start of 0 or later
    // count.
    if (! timedView)
        return true;
    for (int i = 0; i < (int) session->edit.clips.size(); ++i)
        if (! session->edit.clips[(size_t) i].struck && clipTimelineStart (i) >= 0)
            return true;
    return false;
}

void TimelineView::updateScrollBar()
{
    // Both visible and content are in samples.
    const double visible = visibleLanesWidth() * samplesPerPixel;
    const auto content = (double) contentLength();

    // The content and 5 % of a screen of room after its end.
    const double total = std::max (visible, content + 0.05 * visible);
    // The tail is 5 % of the visible span; e.g. 1000 px at 100 samples a pixel shows 100000, so
    // content of 300000 gives a total of 305000 and viewStart at most 205000.
    viewStart = std::clamp (viewStart, 0.0, std::max (0.0, total - visible));
    // When everything fits, the view pins to the start.
    if (visible >= content)
        viewStart = 0.0;

    scrollBar.setRangeLimits (0.0, std::max (total, 0.0), juce::dontSendNotification);
    scrollBar.setCurrentRange (viewStart, visible, juce::dontSendNotification);
}

void TimelineView::ensureVisible (int64_t position)
{
    const int lanes = visibleLanesWidth();
    const double x = sampleToX (position);
    // Nothing moves while the position is at least 20 px inside both lane edges.
    if (headerWidth + 20 <= x && x <= headerWidth + lanes - 20)
        return;

    // Otherwise the position lands a quarter of the lanes from the left edge.
    viewStart = std::max (0.0, (double) position - lanes * 0.25 * samplesPerPixel);
    updateScrollBar();
    repaint();
}

void TimelineView::setPlayhead (int64_t position, bool follow)
{
    if (position == playhead)
        return;

    // The old column is taken before playhead changes, so both strips can be repainted.
    const int oldX = pixelColumn (playhead);
    playhead = position;

    if (follow && followPlayhead)
    {
        const int lanes = visibleLanesWidth();
        const double x = sampleToX (position);

        // After a manual scroll, follow waits until the playhead is back in the lanes.
        if (userScrolled && headerWidth <= x && x < headerWidth + lanes - 40)
            userScrolled = false;

        if (! userScrolled)
        {
            const int half = lanes / 2;
            // Pages when the playhead passes the middle of the lanes or is left of them; the new
            // start puts it at the middle, snapped down to a whole pixel of samples.
            if (x > headerWidth + half || x < headerWidth)
            {
                const double before = viewStart;
                viewStart = std::max (0.0, std::floor ((double) position / samplesPerPixel - half) * samplesPerPixel);
                updateScrollBar();
                // If clamping left viewStart unchanged, e.g. at the end of content, only the
                // playhead strips are repainted below.
                if (viewStart != before)
                {
                    repaint();
                    return;
                }
            }
        }
    }

    const int newX = pixelColumn (playhead);
    if (newX != oldX)
    {
        // Repaints just a 15 px strip around the old and new columns.
        repaint (oldX - 7, 0, 15, getHeight());
        repaint (newX - 7, 0, 15, getHeight());
    }
}

void TimelineView::setTrackInfoShown (bool shown)
{
    // Read before the width changes, since isZoomedIn depends on the lane width.
    const bool fitted = ! isZoomedIn();
    headerWidth = shown ? infoShownWidth : infoHiddenWidth;
    resized();
    if (fitted)
        zoomToFit();
    repaint();
}

void TimelineView::setCoveredWidth (int pixels)
{
    pixels = std::max (0, pixels);
    if (pixels == coveredWidth)
        return;
    const bool fitted = ! isZoomedIn();
    coveredWidth = pixels;
    resized();
    if (fitted)
        zoomToFit();
    repaint();
}

bool TimelineView::isZoomedIn() const
{
    // Zoomed in means scrolled past half a sample, or showing less than all the content.
    return viewStart > 0.5 || visibleLanesWidth() * samplesPerPixel < (double) contentLength();
}

void TimelineView::resized()
{
    // The scroll bar is an 8 px strip along the bottom, exactly as wide as the lanes.
    scrollBar.setBounds (headerWidth, getHeight() - 8, visibleLanesWidth(), 8);
    updateScrollBar();
}

void TimelineView::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    viewStart = newRangeStart;
    // This makes setPlayhead stop following until the playhead returns to the lanes.
    userScrolled = true;
    repaint();
}

} // namespace vl
