// One track's lane: the tempo grid, the take being recorded, bleed regions (Original view), the
// clips with their waveforms, fades, warp strip, handles and labels, and the crossfade zones.
#include "TimelineView.h"

#include "session/RenderItems.h"
#include "session/WarpMap.h"
#include "timeline/TimelinePaintKit.h"
#include "timeline/TimelineTexts.h"
#include "ui/Icons.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace palette = ui::palette;
using namespace paintkit;

namespace
{
constexpr float labelFontHeight = 10.0f;

} // namespace

//==============================================================================
void TimelineView::paintLane (juce::Graphics& g, int track, juce::Rectangle<int> lane)
{
    // The saved state restores the clip region on return, so reducing it to the lane does not
    // limit later painting. A lane with nothing to repaint returns at once.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (lane);
    if (g.isClipEmpty())
        return;

    // The grid goes first so that everything else paints over it.
    paintTempoGrid (g, lane);

    // While recordingPeaks is set and returns peaks for this track, the lane shows only the grid
    // and the live take, and no clips.
    if (recordingPeaks)
        if (const auto* live = recordingPeaks (track))
        {
            paintLiveTake (g, track, lane, *live);
            return;
        }

    // Clips narrower than compactClipWidth go to paintCompactClips. Wide ones are painted one by
    // one afterwards, so they sit above the composed layer.
    std::vector<int> narrow, wide;
    laneClips (g, track, lane, narrow, wide);
    const bool crossfades = timedView && timedLayout != nullptr;
    const bool composedCrossfades = composesCrossfades (track, narrow);
    if (! narrow.empty())
        paintCompactClips (g, track, lane, narrow, composedCrossfades);
    else if (! timedView)
        paintBleedRegions (g, track, lane);

    for (int i : wide)
        paintClip (g, i, lane);

    // Crossfades come last so their zones and handles lie over the clips. composedCrossfades tells
    // paintCrossfades whether the shapes are already in the composed layer.
    if (crossfades)
        paintCrossfades (g, track, lane, composedCrossfades);
}

void TimelineView::laneClips (const juce::Graphics& g, int track, juce::Rectangle<int> lane, std::vector<int>& narrow,
                              std::vector<int>& wide) const
{
    // Struck clips, clips without a timeline start and clips whose bounds miss the lane
    // horizontally are dropped; the rest are split by on-screen width.
    for (int i : clipsToPaint (g, track, lane))
    {
        const auto& clip = session->edit.clips[(size_t) i];
        if (clip.struck || clipTimelineStart (i) < 0)
            continue;
        const auto C = clipBounds (i, lane);
        if (C.getRight() < (float) lane.getX() || C.getX() > (float) lane.getRight())
            continue;
        (C.getWidth() < compactClipWidth ? narrow : wide).push_back (i);
    }
}

bool TimelineView::composesCrossfades (int track, const std::vector<int>& narrow)
{
    // Narrow clips are composed in one layer with the bleed regions under them; the crossfades go
    // in too while no wide clip shows in the lane (anywhere, so that the layer's columns are the
    // same whatever part of the view is repainted).
    if (narrow.empty() || ! timedView || timedLayout == nullptr)
        return false;
    // checkCompactPictures runs before wideShown is read. The crossfades are composed only when
    // wideShown records no wide clip for this track.
    checkCompactPictures();
    return compactPictures->wideShown[(size_t) track] == 0;
}

void TimelineView::paintTempoGrid (juce::Graphics& g, juce::Rectangle<int> lane)
{
    for (const auto& line : gridLines (lane))
    {
        g.setColour (line.colour);
        g.fillRect (line.x, lane.getY(), 1, lane.getHeight());
    }
}

std::vector<TimelineView::GridLine> TimelineView::gridLines (juce::Rectangle<int> lane) const
{
    std::vector<GridLine> lines;
    // A gridMs below 1, or a step that is not positive (including NaN, through the negated test),
    // gives no lines.
    const double step = gridMs >= 1 ? gridStep() : 0.0;
    if (! (step > 0.0))
        return lines;

    // Without a tempo, lines count from position 0 and bar is 0, so none is strong. A bar is 240 /
    // bpm seconds; at 120 bpm and 48000 Hz that is 96000 samples.
    const double origin = tempoBpm > 0 ? (double) barOnePosition : 0.0;
    const double bar = tempoBpm > 0 ? 240.0 / tempoBpm * session->sampleRate : 0.0;
    // last is the position lane.getWidth() pixels past viewStart; the loop ends at the first line
    // beyond it.
    const double last = lane.getWidth() * samplesPerPixel + viewStart;
    const auto strong = palette::white.withAlpha ((juce::uint8) 66);
    const auto weak = palette::white.withAlpha ((juce::uint8) 33);

    // Counted in whole steps from the first line at or before the view, so no error accumulates.
    const double first = std::floor ((viewStart - origin) / step);
    for (double k = first;; k += 1.0)
    {
        const double p = k * step + origin;
        if (p > last)
            break;
        // The line's position is rounded to a whole sample before it becomes x. The 1e-6 keeps a
        // value a hair under a whole pixel, through float error, from flooring to the pixel before
        // it.
        const auto x = (int) std::floor (((double) std::llrint (p) - viewStart) / samplesPerPixel + headerWidth + 1e-6);
        // Lines that fall left of the lane, which the floored first step can produce, are skipped
        // rather than drawn over the header.
        if (x < lane.getX())
            continue;
        // A line is strong when it lies within one sample of a whole number of bars from origin,
        // and only when bars are longer than the step.
        const bool barLine = bar > 0 && bar > step && std::abs (std::fmod (p - origin, bar)) < 1.0;
        lines.push_back ({ x, barLine ? strong : weak });
    }
    return lines;
}

void TimelineView::paintLiveTake (juce::Graphics& g, int track, juce::Rectangle<int> lane,
                                  const std::vector<std::pair<float, float>>& peaks)
{
    const auto body = laneBody (lane);
    // Peaks scale to half the body height less 1 px about the body's centre row.
    const float half = (float) body.getHeight() * 0.5f - 1.0f;
    const float centre = (float) (lane.getY() + body.getHeight() / 2);
    // The take occupies timeline positions 0 to liveLength and gets a faint red tint across that
    // span.
    const double x0 = sampleToX (0), x1 = sampleToX (liveLength);

    g.setColour (palette::red.withAlpha (0.1f));
    g.fillRect (juce::Rectangle<float> ((float) x0, (float) lane.getY(), (float) std::max (0.0, x1 - x0),
                                        (float) body.getHeight()));

    const auto clip = g.getClipBounds();
    // Columns are limited to the lane, the take's span and the region being repainted.
    const int from = std::max ({ lane.getX(), (int) x0, clip.getX() });
    const int to = std::min ({ (int) std::ceil (x1), lane.getRight(), clip.getRight() });
    const auto pairs = (int64_t) peaks.size();
    g.setColour (trackColour (track));
    for (int i = from; i < to; ++i)
    {
        const auto p0 = (int64_t) std::llrint ((double) (i - headerWidth) * samplesPerPixel + viewStart);
        const auto p1 = (int64_t) std::llrint ((double) (i + 1 - headerWidth) * samplesPerPixel + viewStart);
        // Each column's positions become peak-block indices. k1 is at least k0 + 1, so a column
        // narrower than a block still reads one block, and k1 is capped at the number of pairs.
        // Example, with 256-sample blocks: p0 1000 and p1 1100 give k0 3 and k1 4, so one block is
        // read.
        const auto k0 = std::max<int64_t> (0, (int64_t) ((double) p0 / livePeakBlock));
        const auto k1 = std::min (pairs, std::max (k0 + 1, (int64_t) ((double) p1 / livePeakBlock)));
        if (k0 >= k1)
            continue;
        // lo and hi start at 0, so each bar includes the centre row, and it is at least 1 px tall.
        float lo = 0.0f, hi = 0.0f;
        for (auto k = k0; k < k1; ++k)
        {
            lo = std::min (lo, peaks[(size_t) k].first);
            hi = std::max (hi, peaks[(size_t) k].second);
        }
        g.fillRect (juce::Rectangle<float> ((float) i, centre - hi * half, 1.0f, std::max (1.0f, half * (hi - lo))));
    }
}

void TimelineView::paintBleedRegions (juce::Graphics& g, int track, juce::Rectangle<int> lane)
{
    const auto& t = session->tracks[(size_t) track];
    const int64_t offset = syncOffset (*session, track);
    const auto body = laneBody (lane);
    for (const auto& region : t.bleedRegions)
    {
        // Regions are recording positions; the track's sync offset moves them onto the timeline.
        const int64_t s = offset + region.start, e = offset + region.end;
        const double xs = sampleToX (s), xe = sampleToX (e);
        if (xe < lane.getX() || xs > lane.getRight())
            continue;
        // The shade is at least 1 px wide and is skipped when it lies outside the clip region.
        const juce::Rectangle<float> shade ((float) xs, (float) lane.getY(), (float) std::max (1.0, xe - xs),
                                            (float) body.getHeight());
        if (! g.clipRegionIntersects (touchedPixels (shade)))
            continue;
        const auto c = bleedSourceColour (track, s);
        g.setColour (c.withAlpha (0.1f));
        g.fillRect (shade);
        // The region's own samples are drawn at s, with no envelope and no warp.
        paintWaveform (g, t, region.start, s, region.end - region.start, body, c.withAlpha (0.75f), lane, nullptr, nullptr);
    }
}

std::vector<int> TimelineView::clipsToPaint (const juce::Graphics& g, int track, juce::Rectangle<int> lane) const
{
    // Warp flags and handle squares reach a few pixels past a clip's edges.
    const auto region = g.getClipBounds().getIntersection (lane).expanded (8, 0);
    std::vector<int> found;
    if (region.isEmpty())
        return found;

    // Widening by one sample each way keeps a clip whose edge rounds onto the region's boundary
    // from being missed.
    const int64_t lo = xToSample (region.getX()) - 1, hi = xToSample (region.getRight()) + 1;
    index().timelineSpans (track).forEachTouching (lo, hi, [&found] (int i) { found.push_back (i); });

    // A retake's arrow runs from its clip to the better take, possibly across the region.
    for (const auto& retake : session->retakes)
        if (! retake.dismissed && retake.better >= 0)
            if (const auto* c = findClip (session->edit.clips, retake.id); c != nullptr && c->track == track)
                found.push_back ((int) (c - session->edit.clips.data()));

    // Sorting and removing duplicates paints a clip found both ways only once, in index order.
    std::sort (found.begin(), found.end());
    found.erase (std::unique (found.begin(), found.end()), found.end());
    return found;
}

//==============================================================================
void TimelineView::paintClip (juce::Graphics& g, int i, juce::Rectangle<int> lane)
{
    // The struck, unplaced and off-lane checks repeat those in laneClips, so paintClip also works
    // when called on its own.
    const auto& clip = session->edit.clips[(size_t) i];
    const int64_t t0 = clipTimelineStart (i);
    if (clip.struck || t0 < 0)
        return;
    const auto C = clipBounds (i, lane);
    if (C.getRight() < (float) lane.getX() || C.getX() > (float) lane.getRight())
        return;

    const auto& track = session->tracks[(size_t) clip.track];
    const int64_t offset = syncOffset (*session, clip.track);
    // a0 is the timeline position of the recording's audioStart sample, that is, t0 moved back by
    // the span between audioStart and start. Example: t0 10000, start 5000 and audioStart 4000
    // give a0 9000.
    const int64_t a0 = t0 + clip.audioStart - clip.start;
    const auto colour = trackColour (clip.track);
    const bool selected = selectedClipIds.count (clip.id) > 0;
    const auto look = clipLook (selected, i == hoveredClip);
    const auto area = waveArea (lane);

    g.setColour (colour.withAlpha (look.bodyAlpha));
    g.fillRoundedRectangle (C, 3.0f);
    g.setColour (colour.withAlpha (0.06f));
    // A faint band marks the line's own span [t0, t0 + end - start), at least 1 px wide. The 13 px
    // top bar is then blended from black towards the track colour by the look.
    g.fillRect (juce::Rectangle<float> ((float) sampleToX (t0), C.getY(),
                                        (float) std::max (1.0, (double) (clip.end - clip.start) / samplesPerPixel),
                                        C.getHeight()));
    g.setColour (juce::Colours::black.interpolatedWith (colour, look.topBarBlend));
    g.fillRect (juce::Rectangle<float> (C.getX() + 1, C.getY() + 1, std::max (0.0f, C.getWidth() - 2), 13.0f));

    const auto wave = clipWave (i, a0);
    const auto* env = wave.enveloped ? &wave.envelope : nullptr;
    // The whole audio span is drawn faint first, then the line's span [start, end) strong on top.
    // Both share the envelope and warp.
    paintWaveform (g, track, clip.audioStart, a0, clip.audioEnd - clip.audioStart, area, colour.withAlpha (0.45f), lane,
                   env, wave.warp);
    paintWaveform (g, track, clip.start, t0, clip.end - clip.start, area, colour.withAlpha (0.95f), lane, env, wave.warp);

    // Bleed inside the clip, placed without the warp; one colour per clip, taken at its line.
    std::optional<juce::Colour> bleedColour;
    const auto& regions = track.bleedRegions;
    // With the predicate p < r.end, this finds the first region ending after audioStart.
    // upper_bound needs the regions sorted by position.
    auto region = std::upper_bound (regions.begin(), regions.end(), clip.audioStart,
                                    [] (int64_t p, const SampleRange& r) { return p < r.end; });
    for (; region != regions.end() && region->start < clip.audioEnd; ++region)
    {
        const int64_t lo = std::max (region->start, clip.audioStart), hi = std::min (region->end, clip.audioEnd);
        if (lo >= hi)
            continue;
        // The colour is computed once, on the first overlapping region, at the clip's line start
        // on the timeline.
        if (! bleedColour)
            bleedColour = bleedSourceColour (clip.track, offset + clip.start);
        // The overlap's start is moved onto the timeline through a0. The shade starts 15 px below
        // the clip's top, under the top bar.
        const int64_t at = lo + a0 - clip.audioStart;
        g.setColour (bleedColour->withAlpha (0.16f));
        g.fillRect (juce::Rectangle<float> ((float) sampleToX (at), C.getY() + 15,
                                            (float) ((double) (hi - lo) / samplesPerPixel), C.getHeight() - 15));
        paintWaveform (g, track, lo, at, hi - lo, area, *bleedColour, lane, env, nullptr);
    }

    // Fades, warp strip and handles come after the waveforms so they overlay them.
    paintFadeCurve (g, C, wave.fadeIn, false, clip.fadeInCurve, clip.fadeInPivot);
    paintFadeCurve (g, C, wave.fadeOut, true, clip.fadeOutCurve, clip.fadeOutPivot);
    paintWarpStrip (g, i, C, a0);
    paintClipHandles (g, i, C);

    // The outline is inset half a pixel. Selected clips get text colour at 1.6 px; bleed clips are
    // outlined in their bleed colour.
    const juce::Rectangle<float> outline (C.getX() + 0.5f, C.getY() + 0.5f, std::max (0.0f, C.getWidth() - 1),
                                          std::max (0.0f, C.getHeight() - 1));
    if (selected)
        g.setColour (palette::text);
    else
        g.setColour ((clip.bleed ? bleedSourceColour (clip.track, offset + clip.start) : colour).withAlpha (0.55f));
    g.drawRoundedRectangle (outline, 3.0f, selected ? 1.6f : 1.0f);

    paintClipLabels (g, i, C);
}

TimelineView::ClipEnvelope TimelineView::clipEnvelope (const Clip& clip, int64_t audioStartPosition, int64_t fadeIn,
                                                       int64_t fadeOut, float gain)
{
    ClipEnvelope e;
    e.audioStartPosition = audioStartPosition;
    // An inverted audio range gives length 0.
    e.length = std::max<int64_t> (0, clip.audioEnd - clip.audioStart);
    e.fadeIn = fadeIn;
    e.fadeOut = fadeOut;
    e.gain = gain;
    e.fadeInCurve = clip.fadeInCurve;
    e.fadeOutCurve = clip.fadeOutCurve;
    e.fadeInPivot = clip.fadeInPivot;
    e.fadeOutPivot = clip.fadeOutPivot;
    return e;
}

TimelineView::ClipWave TimelineView::clipWave (int i, int64_t audioStartPosition) const
{
    const auto& clip = session->edit.clips[(size_t) i];
    ClipWave w;
    w.fadeIn = effectiveFadeLength (clip, false);
    w.fadeOut = effectiveFadeLength (clip, true);
    // Clip gain is applied only in the timed view; otherwise the envelope's gain is 1.
    const float gain = timedView ? dbToGain (clip.gainDb) : 1.0f;
    w.envelope = clipEnvelope (clip, audioStartPosition, w.fadeIn, w.fadeOut, gain);
    // With no fade and unity gain the clip counts as not enveloped, and paintClip passes no
    // envelope.
    w.enveloped = w.fadeIn >= 1 || w.fadeOut >= 1 || gain != 1.0f;

    // Warp is applied only in warp mode in the timed view, and only when at least one marker's
    // source and destination differ.
    const bool warped = warpMode && timedView
                        && std::any_of (clip.warp.begin(), clip.warp.end(),
                                        [] (const WarpMarker& m) { return m.source != m.destination; });
    w.warp = warped ? &clip.warp : nullptr;
    return w;
}

float TimelineView::ClipEnvelope::operator() (int64_t position) const noexcept
{
    // d is the offset from the audio start. Inside the fade-in, the gain is scaled by fadeCurve(d
    // / fadeIn); within fadeOut of the end, by fadeCurve((length - d) / fadeOut). Both can apply
    // in a short clip. Example: length 1000, fadeOut 200 and d 900 give an argument of 0.5.
    const int64_t d = position - audioStartPosition;
    double g = gain;
    if (fadeIn > 0 && d < fadeIn)
        g *= fadeCurve ((double) d / (double) fadeIn, fadeInCurve, fadeInPivot);
    if (fadeOut > 0 && length - d < fadeOut)
        g *= fadeCurve ((double) (length - d) / (double) fadeOut, fadeOutCurve, fadeOutPivot);
    return (float) g;
}

void TimelineView::paintFadeCurve (juce::Graphics& g, juce::Rectangle<float> C, int64_t length, bool fadeOut,
                                   float curve, float pivot) const
{
    if (length <= 0)
        return;

    const auto fade = fadeGeometry (C, length, fadeOut, curve, pivot, samplesPerPixel);
    juce::Path line, shade;
    // The shade is the part of the fade above the curve. A fade-out starts at the fade's end on
    // the top line, follows the curve to the right edge, then goes to the bottom-right and
    // top-right corners. A fade-in starts at the bottom-left corner, follows the curve, then
    // returns along the top line.
    if (fadeOut)
        shade.startNewSubPath (fade.end, fade.top);
    else
        shade.startNewSubPath (C.getX(), C.getBottom());
    for (size_t i = 0; i < fade.curve.size(); ++i)
    {
        if (i == 0)
            line.startNewSubPath (fade.curve[i]);
        else
            line.lineTo (fade.curve[i]);
        shade.lineTo (fade.curve[i]);
    }
    if (fadeOut)
    {
        shade.lineTo (C.getRight(), C.getBottom());
        shade.lineTo (C.getRight(), fade.top);
    }
    else
    {
        shade.lineTo (fade.end, fade.top);
        shade.lineTo (C.getX(), fade.top);
    }
    shade.closeSubPath();

    g.setColour (fadeShadeColour());
    g.fillPath (shade);
    // The curve is stroked as a separate open path so the line does not run round the shade's
    // closing edges.
    g.setColour (fadeLineColour());
    g.strokePath (line, juce::PathStrokeType (1.2f));
}

void TimelineView::paintWarpStrip (juce::Graphics& g, int i, juce::Rectangle<float> C, int64_t a0)
{
    // The strip needs warp mode in the timed view and a clip at least 14 px wide.
    if (! warpMode || ! timedView || C.getWidth() < 14)
        return;

    const auto& clip = session->edit.clips[(size_t) i];
    const float T = C.getY() + 15;
    const bool hovered = i == hoveredClip;
    const bool dragged = i == dragClipIndex() && dragMode == DragMode::moveWarp;
    // sourceToX takes a position in the clip's audio coordinates, rounds its offset from
    // audioStart to a whole sample and places it relative to a0.
    const auto sourceToX = [&] (double position)
    {
        return (float) (((double) std::llrint (position - (double) clip.audioStart) + (double) a0 - viewStart)
                            / samplesPerPixel
                        + headerWidth);
    };
    const auto clipRegion = g.getClipBounds();

    // Word ticks show only on a hovered, dragged or selected clip. The clip's bounds are mapped
    // back to source positions to find the words, and each word is mapped forwards again for its
    // x. The hovered word gets a 2 px tick, 9 px tall.
    if (hovered || dragged || selectedClipIds.count (clip.id) > 0)
    {
        const auto& words = wordStartsForTrack (clip.track);
        const auto from = (int64_t) std::llrint (warpDestToSource (clip.warp, (double) clip.audioStart));
        const auto to = (int64_t) std::llrint (warpDestToSource (clip.warp, (double) clip.audioEnd));
        const auto dim = palette::dim.withAlpha (0.85f);
        for (auto w = std::lower_bound (words.begin(), words.end(), (int64_t) from); w != words.end() && *w < to; ++w)
        {
            const float x = std::floor (sourceToX (warpSourceToDest (clip.warp, (double) *w)));
            if (x > (float) clipRegion.getRight())
                break;  // word starts rise with x
            // The + 2 keeps a 2 px tick that straddles the region's left edge.
            if (x + 2 < (float) clipRegion.getX())
                continue;
            if (hovered && hoveredPart == ClipPart::wordStart && *w == hoveredWordStart)
            {
                g.setColour (palette::text);
                g.fillRect (juce::Rectangle<float> (x, T + 1, 2, 9));
            }
            else
            {
                g.setColour (dim);
                g.fillRect (juce::Rectangle<float> (x, T + 1, 1, 6));
            }
        }
    }

    // Markers whose destination lies outside [audioStart, audioEnd] are skipped. Each remaining
    // one gets a line down to the clip's bottom and a 9 px five-sided flag pointing down at x.
    for (int k = 0; k < (int) clip.warp.size(); ++k)
    {
        const auto destination = clip.warp[(size_t) k].destination;
        if (destination < clip.audioStart || destination > clip.audioEnd)
            continue;
        const float x = std::floor (sourceToX ((double) destination));
        const bool lit = (hovered && hoveredPart == ClipPart::warpMarker && k == hoveredWarpIndex)
                         || (dragged && k == dragWarpIndex);
        g.setColour (palette::amber.withAlpha (lit ? 0.95f : 0.5f));
        g.fillRect (juce::Rectangle<float> (x, T, 1, C.getBottom() - T - 1));

        juce::Path flag;
        flag.startNewSubPath (x - 4, T + 1);
        flag.lineTo (x + 5, T + 1);
        flag.lineTo (x + 5, T + 6);
        flag.lineTo (x + 0.5f, T + 11);
        flag.lineTo (x - 4, T + 6);
        flag.closeSubPath();
        g.setColour (lit ? palette::amber.brighter (0.5f) : palette::amber);
        g.fillPath (flag);
    }
}

void TimelineView::paintClipHandles (juce::Graphics& g, int i, juce::Rectangle<float> C)
{
    const bool hovered = i == hoveredClip;
    // The range test relies on the order of DragMode's members from trimStartKeepFade to
    // fadeOutShape.
    const bool dragging = i == dragClipIndex()
                          && (dragMode == DragMode::fadeInLength || dragMode == DragMode::fadeOutLength
                              || (dragMode >= DragMode::trimStartKeepFade && dragMode <= DragMode::fadeOutShape));
    if (C.getWidth() < 14 || ! (hovered || dragging))
        return;

    // The side is chosen by the drag mode, or else by the hovered part. Failing both, it is the
    // pointer's side: a pointer at or right of the clip's centre picks the fade-out.
    bool out;
    if (dragging)
        out = dragMode == DragMode::fadeOutLength || dragMode == DragMode::trimEndKeepFade || dragMode == DragMode::fadeOutShape;
    else if (hoveredPart == ClipPart::fadeOutSquare || hoveredPart == ClipPart::bottomRightSquare
             || hoveredPart == ClipPart::fadeOutHandle)
        out = true;
    else if (hoveredPart == ClipPart::fadeInSquare || hoveredPart == ClipPart::bottomLeftSquare
             || hoveredPart == ClipPart::fadeInHandle)
        out = false;
    else
        out = C.getX() + C.getWidth() / 2 <= (float) lastMouseX;

    if (crossfadeOverlap (i, out) >= 1)
        return;  // the crossfade's own handles serve instead

    const auto& clip = session->edit.clips[(size_t) i];
    const int64_t length = effectiveFadeLength (clip, out);
    const auto litBy = [&] (ClipPart in, ClipPart outPart, DragMode dragIn, DragMode dragOut)
    {
        return (hovered && hoveredPart == (out ? outPart : in)) || (dragging && dragMode == (out ? dragOut : dragIn));
    };

    // The fade square sits at fadeHandleX, 16 px below the clip's top. The curve handle appears
    // only once the fade is at least 12 px on screen; for example, 1200 samples at 100 samples per
    // pixel just qualifies.
    const float x = fadeHandleX (C, length, out);
    paintHandleSquare (g, { x - 4, C.getY() + 16, 8, 8 },
                       litBy (ClipPart::fadeInSquare, ClipPart::fadeOutSquare, DragMode::fadeInLength, DragMode::fadeOutLength));
    paintHandleSquare (g, bottomSquareBounds (C, out),
                       litBy (ClipPart::bottomLeftSquare, ClipPart::bottomRightSquare, DragMode::trimStartKeepFade,
                              DragMode::trimEndKeepFade));

    if (length >= 1 && (double) length / samplesPerPixel >= 12.0)
    {
        const auto p = fadeCurveHandle (C, length, out ? clip.fadeOutCurve : clip.fadeInCurve,
                                        out ? clip.fadeOutPivot : clip.fadeInPivot, out);
        const juce::Rectangle<float> circle (p.x - 4.5f, p.y - 4.5f, 9, 9);
        const bool lit = litBy (ClipPart::fadeInHandle, ClipPart::fadeOutHandle, DragMode::fadeInShape, DragMode::fadeOutShape);
        g.setColour (lit ? palette::text : palette::text.withAlpha (0.75f));
        g.fillEllipse (circle);
        g.setColour (juce::Colours::black);
        g.drawEllipse (circle, 1.0f);
    }
}

void TimelineView::paintHandleSquare (juce::Graphics& g, juce::Rectangle<float> square, bool active)
{
    g.setColour (active ? palette::text : palette::text.withAlpha ((juce::uint8) 0xb2));
    g.fillRect (square);
    g.setColour (juce::Colours::black);
    g.drawRect (square, 1.0f);
}

void TimelineView::paintClipLabels (juce::Graphics& g, int i, juce::Rectangle<float> C)
{
    const auto& clip = session->edit.clips[(size_t) i];
    // The first undismissed retake with the clip's id is used.
    const Retake* retake = nullptr;
    for (const auto& r : session->retakes)
        if (r.id == clip.id && ! r.dismissed)
        {
            retake = &r;
            break;
        }

    // A clip is marked when it is pinned, or both locked and detached. Without a mark, gain or
    // retake there is nothing to draw.
    const bool marked = (clip.locked && clip.detached) || clip.pinned;
    if (! marked && clip.gainDb == 0.0f && retake == nullptr)
        return;

    const juce::Font font (labelFontHeight, juce::Font::bold);
    g.setFont (font);
    // Labels run left to right from 6 px in. Each one shrinks room and needs its own minimum: 24
    // px for the mark, 40 px for the gain and 54 px for the retake text.
    float x = C.getX() + 6, room = std::max (0.0f, C.getWidth() - 12);
    const auto advance = [&] (float by)
    {
        x += by;
        room -= by;
    };
    const auto label = [&] (const juce::String& text)
    {
        g.drawText (text, juce::Rectangle<float> (x, C.getY(), room, 15), juce::Justification::centredLeft, false);
    };

    if (marked && room > 24)
    {
        if (clip.pinned)
        {
            // The icon is loaded at most once; anchorIconTried stops a failed load from being
            // retried on every paint.
            if (! anchorIconTried)
            {
                anchorIconTried = true;
                anchorIcon = ui::loadIcon ("anchor.svg", palette::text, false);
            }
            if (anchorIcon != nullptr)
                anchorIcon->drawWithin (g, { x, C.getY() + 1.5f, 12, 12 }, juce::RectanglePlacement::centred, 1.0f);
            // Advancing by at most room keeps room from going negative.
            advance (std::min (room, 18.0f));
        }
        else
        {
            g.setColour (palette::text.withAlpha (0.85f));
            label (movedText);
            advance (std::min (room, 44.0f));
        }
    }

    if (clip.gainDb != 0.0f && room > 40)
    {
        const auto text = clipGainText (clip.gainDb);
        g.setColour (palette::text.withAlpha (0.85f));
        label (text);
        advance (std::min (room, 6 + font.getStringWidthFloat (text)));
    }

    if (retake == nullptr)
        return;

    // A retake gets a 2 px dashed orange outline inset 1.5 px, with countInText when it has no
    // better take and retakeText otherwise.
    juce::Path outline, dashed;
    outline.addRoundedRectangle (C.getX() + 1.5f, C.getY() + 1.5f, std::max (0.0f, C.getWidth() - 3),
                                 std::max (0.0f, C.getHeight() - 3), 3.0f);
    const float dashes[] = { 5.0f, 3.0f };
    juce::PathStrokeType (2.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (palette::orange);
    g.fillPath (dashed);

    if (room > 54)
        label (retake->better < 0 ? countInText : retakeText);

    if (retake->better >= 0)
        if (const auto* better = findClip (session->edit.clips, retake->better))
        {
            const int b = (int) (better - session->edit.clips.data());
            const int64_t start = clipTimelineStart (b);
            if (start >= 0)
            {
                const float from = C.getRight() + 2, y = C.getBottom() - 10;
                // The arrow runs from 2 px right of this clip to 2 px before the better clip's
                // audio start on the timeline, found as in paintClip's a0. It is drawn only when
                // that gap exceeds 8 px, so it always points right.
                const auto to = (float) sampleToX (start + better->audioStart - better->start) - 2;
                if (to > from + 8)
                {
                    juce::Path arrow;
                    arrow.addArrow ({ from, y, to, y }, 1.2f, 7.0f, 6.0f);
                    g.setColour (palette::orange.withAlpha (0.7f));
                    g.fillPath (arrow);
                }
            }
        }
}

//==============================================================================
std::vector<std::pair<float, float>> TimelineView::crossfadeZones (int track) const
{
    std::vector<std::pair<float, float>> zones;
    for (const auto& [start, end] : crossfadeSpans (track))
    {
        const auto xL = (float) sampleToX (start);
        // Each zone is at least 2 px wide.
        zones.emplace_back (xL, std::max (xL + 2, (float) sampleToX (end)));
    }
    return zones;
}

std::vector<std::pair<int64_t, int64_t>> TimelineView::crossfadeSpans (int track) const
{
    struct Entry
    {
        int64_t start, end, shift;
    };
    std::vector<std::pair<int64_t, int64_t>> spans;
    if (session == nullptr || timedLayout == nullptr)
        return spans;

    const auto& clips = session->edit.clips;
    const auto& starts = timedLayout->starts;
    std::vector<Entry> entries;
    for (size_t i = 0; i < clips.size() && i < starts.size(); ++i)
    {
        const auto& c = clips[i];
        if (c.track != track || starts[i] < 0)
            continue;
        // shift is how far the layout moves the clip. Each clip's audio span is placed on the
        // timeline by it, so clips of one placement share a shift.
        const int64_t shift = starts[i] - c.start;
        entries.push_back ({ shift + c.audioStart, shift + c.audioEnd, shift });
    }
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.start < b.start; });

    // Only neighbours in start order are compared. An overlap becomes a span [e.start, min of
    // ends) unless both share a shift. Example: [0, 1000) with shift 0 and [800, 1500) with shift
    // 300 give [800, 1000).
    for (size_t k = 1; k < entries.size(); ++k)
    {
        const auto& before = entries[k - 1];
        const auto& e = entries[k];
        const int64_t m = std::min (before.end, e.end);
        if (! (e.start < m) || e.shift == before.shift)
            continue;
        spans.emplace_back (e.start, m);
    }
    return spans;
}

void TimelineView::paintCrossfades (juce::Graphics& g, int track, juce::Rectangle<int> lane, bool shapesComposed)
{
    const auto body = laneBody (lane);
    const auto top = (float) (lane.getY() + 15), bottom = (float) body.getBottom();
    const auto pointer = pointerOverView();
    const bool pointerOnTrack = pointer && trackAtY (pointer->y) == track;
    // While a trim inside a crossfade runs on this track, every zone's handles show.
    const bool trimming = trimInCrossfade && (dragMode == DragMode::trimStart || dragMode == DragMode::trimEnd) && dragTrack == track;
    const auto lineColour = palette::text.withAlpha ((juce::uint8) 0xe6);

    for (const auto& [xL, xR] : crossfadeZones (track))
    {
        if (xR < (float) lane.getX() || xL > (float) lane.getRight())
            continue;
        if (! g.clipRegionIntersects (touchedPixels ({ xL - 5, top, xR - xL + 10, bottom - top })))
            continue;

        // When the shapes are composed into the lane's layer, only the handles are drawn here.
        if (! shapesComposed)
        {
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
            g.fillRect (juce::Rectangle<float> (xL, top, xR - xL, bottom - top));

            g.setColour (lineColour);
            for (const bool fadeIn : { false, true })
            {
                juce::Path line;
                const auto points = crossfadeLine (xL, xR, top, bottom, fadeIn);
                line.startNewSubPath (points.front());
                for (size_t j = 1; j < points.size(); ++j)
                    line.lineTo (points[j]);
                g.strokePath (line, juce::PathStrokeType (1.4f));
            }

            g.setFont (juce::Font (labelFontHeight, juce::Font::bold));
            // The label needs a zone wider than 44 px.
            if (xR - xL > 44)
                g.drawText (crossfadeText, juce::Rectangle<float> (xL, (float) lane.getY() + 26, xR - xL, 12),
                            juce::Justification::centred, true);
        }

        // Handles show when the pointer is on this track within 10 px of the zone.
        const bool near = pointerOnTrack && (int) xL - 10 <= lastMouseX && lastMouseX <= (int) xR + 10;
        if (near || trimming)
            for (const float x : { xL, xR })
                paintHandleSquare (g, { x - 4, top + 1, 8, 8 }, true);
    }
}

juce::Colour TimelineView::bleedSourceColour (int track, int64_t position) const
{
    const int n = session != nullptr ? (int) session->tracks.size() : 0;
    // With exactly two tracks, the bleed colour is the other track's. Tracks outside 0 and 1 are
    // clamped first.
    if (n == 2)
        return trackColour (1 - std::clamp (track, 0, 1));

    if (n > 0)
    {
        const auto key = TimelineIndex::keyFor (session, nullptr, false, generation);
        // The per-track Original lines are rebuilt only when the key from keyFor (with generation)
        // changes, and are reused between calls otherwise.
        if (! (key == originalLinesKey))
        {
            // Each track's lines at their Original places, left-out ones too.
            const auto& clips = session->edit.clips;
            const auto& syncs = session->edit.syncs;
            std::vector<std::vector<SpanList::Span>> spans ((size_t) n);
            for (size_t i = 0; i < clips.size(); ++i)
            {
                const auto& c = clips[i];
                // Clips with a track outside [0, n) are left out. A track without a sync entry is
                // placed with offset 0.
                if (c.track < 0 || c.track >= n)
                    continue;
                const int64_t offset = (size_t) c.track < syncs.size() ? syncs[(size_t) c.track].offset : 0;
                spans[(size_t) c.track].push_back ({ offset + c.start, offset + c.end, (int) i });
            }
            originalLines.assign ((size_t) n, {});
            for (int t = 0; t < n; ++t)
                originalLines[(size_t) t].assign (std::move (spans[(size_t) t]));
            originalLinesKey = key;
        }

        // The colour comes from the first other track, in index order, whose Original lines
        // forEachTouching reports at position.
        for (int t = 0; t < n; ++t)
        {
            if (t == track)
                continue;
            bool heard = false;
            originalLines[(size_t) t].forEachTouching (position, position, [&heard] (int) { heard = true; });
            if (heard)
                return trackColour (t);
        }
    }
    // With no match, the next track's colour is used, wrapping round. Example: with n 3 and track
    // 2, it is track 0's colour.
    return trackColour ((track + 1) % std::max (1, n));
}

} // namespace vl
