// Clips too narrow to be worth drawing shape by shape: at a whole-session zoom thousands of lines
// share each lane's columns, and the framework would take many frames to draw their rounded bodies,
// fades and outlines one by one. Here every layer a wide clip has (body, line tint, top bar,
// waveforms, bleed, fade shading and curves, outline) is handed to a column composer in the same
// order, over the lane's background and grid and, in the Original view, its bleed regions; with
// crossfades and no wide clip to come, the crossfade zones go in last. What the composer can't draw
// (a retake's dashed outline and arrow, handles) is drawn over the layer.
#include "TimelineView.h"

#include "timeline/TimelinePaintKit.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace palette = ui::palette;
using namespace paintkit;

namespace
{
using Scratch = paintkit::CompactScratch;

float bodyAlpha (bool selected, bool hovered)
{
    return selected ? 0.30f : (hovered ? 0.18f : 0.11f);
}

float topBarBlend (bool selected, bool hovered)
{
    return selected ? 0.55f : (hovered ? 0.42f : 0.28f);
}

/** The knots of a fade's shading: the area between the line above the wave area and the curve. */
void addFadeShading (ColumnComposer& composer, juce::Rectangle<float> C, const FadeGeometry& fade, bool fadeOut,
                     Scratch& scratch)
{
    auto& xs = scratch.xs;
    auto& tops = scratch.tops;
    auto& bottoms = scratch.bottoms;
    xs.clear();
    tops.clear();
    bottoms.clear();
    const auto knot = [&] (float x, float bottom)
    {
        if (! xs.empty() && x <= xs.back())
            return;
        xs.push_back (x);
        tops.push_back (fade.top);
        bottoms.push_back (std::max (fade.top, bottom));
    };

    if (! fadeOut)
    {
        knot (C.getX(), C.getBottom());
        for (const auto& p : fade.curve)
            knot (p.x, p.y);
    }
    else if (fade.end <= fade.edge)
    {
        for (const auto& p : fade.curve)
            knot (p.x, p.y);
        knot (C.getRight(), C.getBottom());
    }
    else
    {
        // A clip narrower than its fades' 5 px: the curve runs back from the fade's end to the edge,
        // and what it shades lies right of the clip, between the clip's edge and the fade's end.
        auto& curve = scratch.reversed;
        curve.assign (fade.curve.rbegin(), fade.curve.rend());
        const float from = C.getRight();
        for (size_t i = 1; i < curve.size(); ++i)
        {
            const auto a = curve[i - 1], b = curve[i];
            if (b.x <= from)
                continue;
            if (a.x < from && b.x > a.x)
                knot (from, a.y + (from - a.x) / (b.x - a.x) * (b.y - a.y));
            knot (std::max (a.x, from), a.x >= from ? a.y : b.y);
            knot (b.x, b.y);
        }
    }
    if (xs.size() >= 2)
        composer.addRegion (xs.data(), tops.data(), bottoms.data(), (int) xs.size());
}
} // namespace

void TimelineView::paintCompactClips (juce::Graphics& g, int track, juce::Rectangle<int> lane,
                                      const std::vector<int>& clips, bool withCrossfades)
{
    const int height = std::max (0, lane.getHeight() - 1);
    const auto region = g.getClipBounds().getIntersection (lane).withY (lane.getY()).withHeight (height);
    if (clips.empty() || region.isEmpty())
        return;

    const int x0 = region.getX(), width = region.getWidth();
    const auto& t = session->tracks[(size_t) track];
    const auto& syncs = session->edit.syncs;
    const int64_t offset = (size_t) track < syncs.size() ? syncs[(size_t) track].offset : 0;
    const auto colour = trackColour (track);
    const auto body = lane.withHeight (height);
    const juce::Rectangle<int> waves (lane.getX(), lane.getY() + 16, lane.getWidth(), std::max (0, lane.getHeight() - 18));

    // Under everything: the background and the grid's lines.
    std::vector<juce::Colour> base ((size_t) width, palette::bg);
    for (const auto& line : gridLines (lane))
        if (x0 <= line.x && line.x < x0 + width)
            base[(size_t) (line.x - x0)] = palette::bg.overlaidWith (line.colour);
    composer.begin (region, base);

    // A waveform as paintWaveform draws it: a bar a column.
    const float half = (float) waves.getHeight() * 0.46f;
    const float centre = (float) waves.getY() + (float) waves.getHeight() * 0.5f;
    const float floor = waveformDbFloor (t);
    const WaveScale scale { floor, -floor, waveformInDb };
    const auto addWaveform = [&] (int64_t source, int64_t at, int64_t length, juce::Colour waveColour,
                                  const ClipEnvelope* envelope, const std::vector<WarpMarker>* warp)
    {
        const auto span = spanColumns (*this, at, at + length);
        const int from = std::max ({ lane.getX(), span.getStart(), x0 });
        const int to = std::min ({ span.getEnd(), lane.getRight(), x0 + width });
        forEachWaveColumn (*this, t, source, at, length, from, to, warp, [&] (int i, WaveRange r, int64_t middle)
        {
            if (envelope != nullptr)
            {
                const float e = (*envelope) (middle);
                r.hi *= e;
                r.lo *= e;
            }
            const float top = centre - scale (r.hi) * half, bottom = centre - scale (r.lo) * half;
            composer.beginShape (waveColour);
            composer.addRectangle ({ (float) i, top, 1.0f, std::max (1.0f, bottom - top) });
        });
    };

    // The Original view's bleed regions lie under the clips.
    if (! timedView)
        for (const auto& r : t.bleedRegions)
        {
            const int64_t s = offset + r.start, e = offset + r.end;
            const double xs = sampleToX (s), xe = sampleToX (e);
            if (xe < x0 || xs > x0 + width)
                continue;
            const auto c = bleedSourceColour (track, s);
            composer.beginShape (c, 0.1f);
            composer.addRectangle ({ (float) xs, (float) body.getY(), (float) std::max (1.0, xe - xs), (float) body.getHeight() });
            addWaveform (r.start, s, r.end - r.start, c.withAlpha (0.75f), nullptr, nullptr);
        }

    if (compactScratch == nullptr)
        compactScratch = std::make_unique<Scratch>();
    auto& scratch = *compactScratch;
    std::vector<int> labelled;  // clips with a suggestion, whose dashed outline and arrow follow

    // The peaks of the clips a few ahead are fetched while one is drawn, so their waits overlap.
    const auto& levels = peakLevels (t);
    const auto prefetchPeaks = [&] (size_t n)
    {
        if (n >= clips.size() || samplesPerPixel < (double) rawColumnLimit)
            return;
        const auto& clip = session->edit.clips[(size_t) clips[n]];
        levels.prefetch (clip.audioStart / peakBlock, clip.audioEnd / peakBlock + 1);
    };
    constexpr size_t prefetchAhead = 4;
    for (size_t n = 0; n < prefetchAhead; ++n)
        prefetchPeaks (n);

    for (size_t n = 0; n < clips.size(); ++n)
    {
        prefetchPeaks (n + prefetchAhead);
        const int i = clips[n];
        const auto& clip = session->edit.clips[(size_t) i];
        const auto C = clipBounds (i, lane);
        if (C.getRight() + 6 < (float) x0 || C.getX() - 6 > (float) (x0 + width))
            continue;  // its shapes, fades included, reach no column here
        const int64_t t0 = clipTimelineStart (i);
        const int64_t a0 = t0 + clip.audioStart - clip.start;
        const bool selected = selectedClipIds.count (clip.id) > 0, hovered = i == hoveredClip;

        composer.beginShape (colour, bodyAlpha (selected, hovered));
        composer.addRoundedRectangle (C, 3.0f);
        composer.beginShape (colour, 0.06f);
        composer.addRectangle ({ (float) sampleToX (t0), C.getY(),
                                 (float) std::max (1.0, (double) (clip.end - clip.start) / samplesPerPixel), C.getHeight() });
        composer.beginShape (juce::Colours::black.interpolatedWith (colour, topBarBlend (selected, hovered)));
        composer.addRectangle ({ C.getX() + 1, C.getY() + 1, std::max (0.0f, C.getWidth() - 2), 13.0f });

        const auto wave = clipWave (i, a0);
        const auto* envelope = wave.enveloped ? &wave.envelope : nullptr;
        addWaveform (clip.audioStart, a0, clip.audioEnd - clip.audioStart, colour.withAlpha (0.45f), envelope, wave.warp);
        addWaveform (clip.start, t0, clip.end - clip.start, colour.withAlpha (0.95f), envelope, wave.warp);

        std::optional<juce::Colour> bleedColour;
        for (const auto& r : t.bleedRegions)
        {
            const int64_t lo = std::max (r.start, clip.audioStart), hi = std::min (r.end, clip.audioEnd);
            if (lo >= hi)
                continue;
            if (! bleedColour)
                bleedColour = bleedSourceColour (track, offset + clip.start);
            const int64_t at = lo + a0 - clip.audioStart;
            composer.beginShape (*bleedColour, 0.16f);
            composer.addRectangle ({ (float) sampleToX (at), C.getY() + 15, (float) ((double) (hi - lo) / samplesPerPixel),
                                     C.getHeight() - 15 });
            addWaveform (lo, at, hi - lo, *bleedColour, envelope, nullptr);
        }

        for (const bool fadeOut : { false, true })
        {
            const int64_t length = fadeOut ? wave.fadeOut : wave.fadeIn;
            if (length <= 0)
                continue;
            auto& fade = scratch.fade;
            fadeGeometry (fade, C, length, fadeOut, fadeOut ? clip.fadeOutCurve : clip.fadeInCurve,
                          fadeOut ? clip.fadeOutPivot : clip.fadeInPivot, samplesPerPixel);
            composer.beginShape (fadeShadeColour());
            addFadeShading (composer, C, fade, fadeOut, scratch);
            composer.beginShape (fadeLineColour());
            composer.addStroke (fade.curve, 1.2f);
        }

        const juce::Rectangle<float> outline (C.getX() + 0.5f, C.getY() + 0.5f, std::max (0.0f, C.getWidth() - 1),
                                              std::max (0.0f, C.getHeight() - 1));
        if (selected)
            composer.beginShape (palette::text);
        else
            composer.beginShape ((clip.bleed ? bleedSourceColour (track, offset + clip.start) : colour).withAlpha (0.55f));
        composer.addRoundedOutline (outline, 3.0f, selected ? 1.6f : 1.0f);

        if (std::any_of (session->retakes.begin(), session->retakes.end(),
                         [&clip] (const Retake& r) { return r.id == clip.id && ! r.dismissed; }))
            labelled.push_back (i);
    }

    if (withCrossfades)
    {
        const auto top = (float) (lane.getY() + 15), bottom = (float) body.getBottom();
        for (const auto& [xL, xR] : crossfadeZones (track))
        {
            if (xR < (float) x0 - 2 || xL > (float) (x0 + width) + 2)
                continue;
            composer.beginShape (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
            composer.addRectangle ({ xL, top, xR - xL, bottom - top });
            composer.beginShape (palette::text.withAlpha ((juce::uint8) 0xe6));
            for (const bool fadeIn : { false, true })
                composer.addStroke (crossfadeLine (xL, xR, top, bottom, fadeIn), 1.4f);
        }
    }

    if (compactLayer.getWidth() < width || compactLayer.getHeight() < height)
        compactLayer = juce::Image (juce::Image::RGB, std::max (width, compactLayer.getWidth()),
                                    std::max (height, compactLayer.getHeight()), false);
    {
        const juce::Image::BitmapData out (compactLayer, 0, 0, width, height, juce::Image::BitmapData::writeOnly);
        composer.finish (out);
    }
    g.drawImageAt (compactLayer.getClippedImage ({ 0, 0, width, height }), x0, region.getY());

    for (int i : labelled)
        paintClipLabels (g, i, clipBounds (i, lane));
}

} // namespace vl
