// Clips too narrow for their details, drawn together column by column. At a whole-session zoom
// thousands of lines share each lane's columns, and drawing each as its own rounded, outlined, faded
// shape would take many frames to show what two pixels can't hold. Here each column's bodies, line
// tints, outlines and waveforms (all in the track's colour) are composed once into opaque spans over
// the lane's background and grid. Selected, bleed and retake clips then add their own colours.
#include "TimelineView.h"

#include "timeline/TimelinePaintKit.h"
#include "ui/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vl
{

namespace palette = ui::palette;
using namespace paintkit;

namespace
{
enum State : int
{
    empty = 0,
    plain,
    hovered,
    selected
};

constexpr float bodyAlpha[] = { 0.0f, 0.11f, 0.18f, 0.30f };
constexpr float topBarBlend[] = { 0.0f, 0.28f, 0.42f, 0.55f };
constexpr float lineAlpha = 0.06f, outlineAlpha = 0.55f, audioAlpha = 0.45f, spokenAlpha = 0.95f;

/** What the narrow clips put in one column of a lane. */
struct Column
{
    int state = empty;     // the strongest of the clips covering it
    int topBarState = empty;
    bool line = false;     // a spoken line covers it
    bool edge = false;     // a clip's outline runs down it
    bool audio = false, spoken = false;
    WaveRange audioRange, spokenRange;
};

void merge (WaveRange& into, WaveRange r)
{
    into.lo = std::min (into.lo, r.lo);
    into.hi = std::max (into.hi, r.hi);
}

/** Layers of one colour at these alphas, one over another, as one alpha. */
float combined (std::initializer_list<float> alphas)
{
    float through = 1.0f;
    for (float a : alphas)
        through *= 1.0f - a;
    return 1.0f - through;
}
} // namespace

void TimelineView::paintCompactClips (juce::Graphics& g, int track, juce::Rectangle<int> lane,
                                      const std::vector<int>& clips)
{
    const auto region = g.getClipBounds().getIntersection (lane);
    if (clips.empty() || region.isEmpty())
        return;

    const int x0 = region.getX(), width = region.getWidth();
    std::vector<Column> columns ((size_t) width);
    const auto at = [&] (int x) -> Column& { return columns[(size_t) (x - x0)]; };
    const auto visit = [&] (juce::Range<int> span, auto&& fn)
    {
        for (int x = std::max (span.getStart(), x0), end = std::min (span.getEnd(), x0 + width); x < end; ++x)
            fn (at (x));
    };

    const auto& t = session->tracks[(size_t) track];
    const auto& levels = peakLevels (t);
    const auto prefetchPeaks = [&] (size_t n)
    {
        if (n >= clips.size() || samplesPerPixel < (double) rawColumnLimit)
            return;
        const auto& clip = session->edit.clips[(size_t) clips[n]];
        levels.prefetch (clip.audioStart / peakBlock, clip.audioEnd / peakBlock + 1);
        levels.prefetch (clip.start / peakBlock, clip.end / peakBlock + 1);
    };
    constexpr size_t prefetchAhead = 4;  // clips whose peaks are on their way while one is drawn
    for (size_t n = 0; n < prefetchAhead; ++n)
        prefetchPeaks (n);

    std::vector<int> ownColours;  // clips that draw in colours of their own afterwards
    for (size_t n = 0; n < clips.size(); ++n)
    {
        prefetchPeaks (n + prefetchAhead);
        const int i = clips[n];
        const auto& clip = session->edit.clips[(size_t) i];
        const auto C = clipBounds (i, lane);
        const int64_t t0 = clipTimelineStart (i);
        const int64_t a0 = t0 + clip.audioStart - clip.start;
        const bool isSelected = selectedClipIds.count (clip.id) > 0;
        const int state = isSelected ? selected : (i == hoveredClip ? hovered : plain);

        const juce::Range<int> body ((int) std::floor (C.getX()), (int) std::ceil (C.getRight()));
        visit (body, [state] (Column& c) { c.state = std::max (c.state, state); });
        visit ({ (int) std::ceil (C.getX() + 1), (int) std::floor (C.getRight() - 1) },
               [state] (Column& c) { c.topBarState = std::max (c.topBarState, state); });
        if (! isSelected && ! clip.bleed)
            for (int x : { body.getStart(), body.getEnd() - 1 })
                visit ({ x, x + 1 }, [] (Column& c) { c.edge = true; });
        visit (spanColumns (*this, t0, t0 + std::max<int64_t> ((int64_t) std::ceil (samplesPerPixel), clip.end - clip.start)),
               [] (Column& c) { c.line = true; });

        const auto wave = clipWave (i, a0);
        const auto add = [&] (int64_t source, int64_t timeline, int64_t length, bool spoken)
        {
            const auto span = spanColumns (*this, timeline, timeline + length);
            forEachWaveColumn (*this, t, source, timeline, length, std::max (span.getStart(), x0),
                               std::min (span.getEnd(), x0 + width), wave.warp, [&] (int x, WaveRange r, int64_t middle)
            {
                if (wave.enveloped)
                {
                    const float e = wave.envelope (middle);
                    r.lo *= e;
                    r.hi *= e;
                }
                auto& c = at (x);
                merge (spoken ? c.spokenRange : c.audioRange, r);
                (spoken ? c.spoken : c.audio) = true;
            });
        };
        add (clip.audioStart, a0, clip.audioEnd - clip.audioStart, false);
        add (clip.start, t0, clip.end - clip.start, true);

        const bool hasBleed = std::any_of (t.bleedRegions.begin(), t.bleedRegions.end(), [&clip] (const SampleRange& r)
        {
            return r.start < clip.audioEnd && clip.audioStart < r.end;
        });
        const bool retake = std::any_of (session->retakes.begin(), session->retakes.end(),
                                         [&clip] (const Retake& r) { return r.id == clip.id && ! r.dismissed; });
        if (isSelected || clip.bleed || hasBleed || retake)
            ownColours.push_back (i);
    }

    // Under the clips: the background, and the grid's lines.
    std::vector<juce::Colour> base ((size_t) width, palette::bg);
    for (const auto& line : gridLines (lane))
        if (x0 <= line.x && line.x < x0 + width)
            base[(size_t) (line.x - x0)] = palette::bg.overlaidWith (line.colour);

    const auto colour = trackColour (track);
    const int top = lane.getY(), bottom = top + std::max (0, lane.getHeight() - 1);
    const int waveTop = top + 16, waveHeight = std::max (0, lane.getHeight() - 18);
    const float half = (float) waveHeight * 0.46f, centre = (float) waveTop + (float) waveHeight * 0.5f;
    const float floor = waveformDbFloor (t);
    const WaveScale scale { floor, -floor, waveformInDb };
    const auto rows = [&] (WaveRange r)
    {
        const int from = juce::roundToInt (centre - scale (r.hi) * half);
        return juce::Range<int> (from, std::max (from + 1, juce::roundToInt (centre - scale (r.lo) * half)));
    };

    // Every column of the region is written, the empty ones with what lies under them, so the layer
    // goes in opaque: a copy rather than a blend. Each column is worked out as runs of one colour,
    // top to bottom, and the layer is then written row by row.
    const int height = bottom - top;
    if (height <= 0)
        return;
    struct Run
    {
        int end;  // first row below the run
        juce::PixelRGB value;
    };
    constexpr size_t maxRuns = 9;  // as many as a column's cuts
    std::vector<Run> runs ((size_t) width * maxRuns);
    const auto pixelOf = [] (juce::Colour colour)
    {
        juce::PixelRGB value;
        value.set (colour.getPixelARGB());
        return value;
    };
    for (int x = x0; x < x0 + width; ++x)
    {
        const auto& c = at (x);
        auto* run = &runs[(size_t) (x - x0) * maxRuns];
        if (c.state == empty)
        {
            *run = { bottom, pixelOf (base[(size_t) (x - x0)]) };
            continue;
        }

        const auto audio = c.audio ? rows (c.audioRange) : juce::Range<int>();
        const auto spoken = c.spoken ? rows (c.spokenRange) : juce::Range<int>();
        const bool topBar = c.topBarState != empty;
        const float edge = c.edge ? outlineAlpha : 0.0f;
        const auto topBarColour = juce::Colours::black.interpolatedWith (colour, topBarBlend[c.topBarState])
                                      .overlaidWith (colour.withAlpha (edge));

        // Rows where a layer begins or ends; between two of them the column has one colour.
        std::array<int, maxRuns> cuts { top + 1, top + 14, bottom - 1, bottom, audio.getStart(), audio.getEnd(),
                                        spoken.getStart(), spoken.getEnd(), bottom };
        for (auto& y : cuts)
            y = std::clamp (y, top, bottom);
        std::sort (cuts.begin(), cuts.end());

        const auto colourOf = [&] (int y)
        {
            if (topBar && top < y && y < top + 14)
                return topBarColour;
            const bool outlineRow = (y == top || y == bottom - 1) && c.state != selected;
            const float alpha = combined ({ bodyAlpha[c.state], c.line ? lineAlpha : 0.0f, edge,
                                            outlineRow ? outlineAlpha : 0.0f, audio.contains (y) ? audioAlpha : 0.0f,
                                            spoken.contains (y) ? spokenAlpha : 0.0f });
            return base[(size_t) (x - x0)].overlaidWith (colour.withAlpha (alpha));
        };

        int from = top;
        for (int y : cuts)
            if (y > from)
            {
                *run++ = { y, pixelOf (colourOf (from)) };
                from = y;
            }
    }
    if (compactLayer.getWidth() < width || compactLayer.getHeight() < height)
        compactLayer = juce::Image (juce::Image::RGB, std::max (width, compactLayer.getWidth()),
                                    std::max (height, compactLayer.getHeight()), false);
    {
        const juce::Image::BitmapData pixels (compactLayer, 0, 0, width, height, juce::Image::BitmapData::writeOnly);
        // Each column's run at the current row, side by side so a row reads them in one sweep.
        struct Cursor
        {
            Run run;
            std::uint32_t index;
        };
        std::vector<Cursor> cursors ((size_t) width);
        for (size_t i = 0; i < cursors.size(); ++i)
            cursors[i] = { runs[i * maxRuns], 0 };
        for (int y = top; y < bottom; ++y)
        {
            auto* pixel = pixels.getLinePointer (y - top);
            for (size_t i = 0; i < cursors.size(); ++i, pixel += pixels.pixelStride)
            {
                auto& cursor = cursors[i];
                if (cursor.run.end <= y)
                    cursor.run = runs[i * maxRuns + ++cursor.index];
                *reinterpret_cast<juce::PixelRGB*> (pixel) = cursor.run.value;
            }
        }
    }
    g.drawImageAt (compactLayer.getClippedImage ({ 0, 0, width, height }), x0, top);

    // Outlines in their own colours, bleed within the clips and retake suggestions.
    const auto& syncs = session->edit.syncs;
    const int64_t offset = (size_t) track < syncs.size() ? syncs[(size_t) track].offset : 0;
    for (int i : ownColours)
    {
        const auto& clip = session->edit.clips[(size_t) i];
        const auto C = clipBounds (i, lane);
        const int left = (int) std::floor (C.getX()), right = (int) std::ceil (C.getRight());
        const int64_t a0 = clipTimelineStart (i) + clip.audioStart - clip.start;

        const auto clipColour = bleedSourceColour (track, offset + clip.start);
        for (const auto& region : t.bleedRegions)
        {
            const int64_t lo = std::max (region.start, clip.audioStart), hi = std::min (region.end, clip.audioEnd);
            if (lo >= hi)
                continue;
            const int64_t position = lo + a0 - clip.audioStart;
            g.setColour (clipColour.withAlpha (0.16f));
            g.fillRect (juce::Rectangle<float> ((float) sampleToX (position), C.getY() + 15,
                                                (float) ((double) (hi - lo) / samplesPerPixel), C.getHeight() - 15));
            const auto wave = clipWave (i, a0);
            paintWaveform (g, t, lo, position, hi - lo, { lane.getX(), waveTop, lane.getWidth(), waveHeight }, clipColour,
                           lane, wave.enveloped ? &wave.envelope : nullptr, nullptr);
        }

        const bool isSelected = selectedClipIds.count (clip.id) > 0;
        if (isSelected || clip.bleed)
        {
            g.setColour (isSelected ? palette::text : clipColour.withAlpha (outlineAlpha));
            g.fillRect (left, top, right - left, 1);
            g.fillRect (left, bottom - 1, right - left, 1);
            g.fillRect (left, top + 1, 1, bottom - top - 2);
            if (right - 1 > left)
                g.fillRect (right - 1, top + 1, 1, bottom - top - 2);
        }

        paintClipLabels (g, i, C);
    }
}

} // namespace vl
