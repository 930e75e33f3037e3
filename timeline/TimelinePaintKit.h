#pragma once

// What the timeline's painting sources share. Internal to timeline/.

#include "session/RenderItems.h"
#include "session/WarpMap.h"
#include "ui/Palette.h"
#include "timeline/TimelineView.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vl::paintkit
{

// Colours of the timeline besides the palette.
inline const juce::Colour secondaryText { 0xffc5cacf };  // ruler and header labels
inline const juce::Colour darkLabel { 0xff0b0d0e };      // strip background, text on a lit button
inline const juce::Colour soloBlue { 0xff4aa3ff };

/** Each colour channel c becomes 255 - (255 - c) / divisor, truncated; alpha kept. */
inline juce::Colour lightened (juce::Colour c, float divisor)
{
    const auto channel = [divisor] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - (float) v) / divisor); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

/** The nearest sample position, halves away from zero. */
inline int64_t nearestSample (double value)
{
    return (int64_t) std::llround (value);
}

/** A track's sync offset; 0 for a track without one. */
inline int64_t syncOffset (const Session& session, int track)
{
    const auto& syncs = session.edit.syncs;
    return track >= 0 && (size_t) track < syncs.size() ? syncs[(size_t) track].offset : 0;
}

/** The body of a lane (the bottom row is the separator's) and its wave area under the top bar. */
inline juce::Rectangle<int> laneBody (juce::Rectangle<int> lane)
{
    return lane.withHeight (std::max (0, lane.getHeight() - 1));
}

inline juce::Rectangle<int> waveArea (juce::Rectangle<int> lane)
{
    return { lane.getX(), lane.getY() + 16, lane.getWidth(), std::max (0, lane.getHeight() - 18) };
}

/** How strongly a clip's body and top bar show its track's colour. */
struct ClipLook
{
    float bodyAlpha, topBarBlend;
};

inline ClipLook clipLook (bool selected, bool hovered)
{
    if (selected)
        return { 0.30f, 0.55f };
    return hovered ? ClipLook { 0.18f, 0.42f } : ClipLook { 0.11f, 0.28f };
}

/** The whole pixels a float rectangle touches, for clip-region tests. */
inline juce::Rectangle<int> touchedPixels (juce::Rectangle<float> r)
{
    return r.getSmallestIntegerContainer();
}

constexpr int64_t peakBlock = 256;
constexpr int64_t rawColumnLimit = 512;  // columns narrower than this read the samples

/** A column's min/max: its samples below the limit, else the whole peak blocks it touches. */
inline WaveRange readColumn (const Track& track, const PeakLevels& levels, int64_t from, int64_t to)
{
    if (to - from < rawColumnLimit)
        return track.audio != nullptr ? sampleRange (track.audio->data(), track.audio->size(), from, to) : WaveRange();
    return levels.range (from / peakBlock, (to - 1) / peakBlock + 1);
}

/** The waveform columns [from, to) of source span [a, a + n) of a track's recording placed with its
    first sample at timeline position b: calls fn (column, range, middle) for each column the span
    reaches, middle being the column's central timeline position (where an envelope is read). With
    warp, each column's ends are mapped back into the recording first. */
template <typename Fn>
void forEachWaveColumn (const TimelineView& view, const Track& track, int64_t a, int64_t b, int64_t n, int from, int to,
                        const std::vector<WarpMarker>* warp, Fn&& fn)
{
    if (from >= to)
        return;
    const auto& levels = view.peakLevels (track);
    const auto position = [&view] (int column)
    {
        return (int64_t) std::llrint ((double) (column - view.headerWidth) * view.samplesPerPixel + view.viewStart);
    };

    auto p1 = position (from);
    for (int i = from; i < to; ++i)
    {
        const auto p0 = p1;
        p1 = position (i + 1);
        int64_t s0 = std::max (a, p0 + a - b), s1 = std::min (p1 + a - b, a + n);
        if (s0 >= s1)
            continue;
        if (warp != nullptr)
        {
            s0 = std::max<int64_t> (0, (int64_t) std::llrint (warpDestToSource (*warp, (double) s0)));
            s1 = std::max<int64_t> (s0 + 1, (int64_t) std::llrint (warpDestToSource (*warp, (double) s1)));
        }
        fn (i, readColumn (track, levels, s0, s1), (p0 + p1) / 2);
    }
}

/** Points of a fade between two x positions, at least two segments, about one every 3 px. */
inline int fadeSegments (float left, float right)
{
    const int k = (int) std::abs (right - left) / 3;
    return k < 3 ? 2 : k;
}

/** A clip's fade as drawn: its edge and end x, the line above the wave area (top) and the curve from
    left to right, from gain 0 at the bottom to gain 1 under the top bar. */
struct FadeGeometry
{
    float edge, end, top;
    std::vector<juce::Point<float>> curve;
};

/** Fills f (its curve's storage reused) with a fade's geometry. */
inline void fadeGeometry (FadeGeometry& f, juce::Rectangle<float> C, int64_t length, bool fadeOut, float curve,
                          float pivot, double samplesPerPixel)
{
    f.curve.clear();
    f.edge = fadeOut ? C.getRight() - 0.5f : C.getX() + 0.5f;
    f.end = TimelineView::fadeEndX (C, length, fadeOut, samplesPerPixel);
    f.top = C.getY() + 15.0f;
    const float y0 = C.getBottom() - 0.5f, y1 = C.getY() + 15.5f;
    const float left = fadeOut ? f.end : f.edge, right = fadeOut ? f.edge : f.end;
    const int k = fadeSegments (left, right);
    for (int i = 0; i <= k; ++i)
    {
        const double t = (double) i / k;
        f.curve.emplace_back ((float) (left + (right - left) * t),
                              (float) (y0 - fadeCurve (fadeOut ? 1.0 - t : t, curve, pivot) * (y0 - y1)));
    }
}

inline FadeGeometry fadeGeometry (juce::Rectangle<float> C, int64_t length, bool fadeOut, float curve, float pivot,
                                  double samplesPerPixel)
{
    FadeGeometry f;
    fadeGeometry (f, C, length, fadeOut, curve, pivot, samplesPerPixel);
    return f;
}

/** What the narrow clips' painting reuses from one clip to the next. */
struct CompactScratch
{
    std::vector<float> xs, tops, bottoms;
    std::vector<juce::Point<float>> reversed;
    FadeGeometry fade;
};

/** One lane's composed narrow clips, kept between paints: a column is composed again only when
    something it was composed from changed. */
struct CompactPicture
{
    juce::Image image;             // RGB, the lane's body
    juce::Rectangle<int> area;     // the lane's body
    static constexpr uint8_t composedColumn = 1, bareColumn = 2;  // else 0: what it shows is stale
    std::vector<uint8_t> composed; // per column of area
    // What the lane's columns were composed from, besides what every lane shares.
    bool withCrossfades = false;
    uint64_t recording = 0;        // the recording's serial: its peaks and samples never change
    float dbFloor = 0.0f;
    std::vector<juce::Colour> base;
    std::vector<SampleRange> bleedRegions;

    // How far past a clip's bounds its composed shapes reach: fades drawn 5 px in, outline, shading.
    static constexpr int clipReach = 7;

    /** Shows the columns of a range that are not composed as the bare lane (its background and
        grid), so that nothing stale shows until they are; pixels are the image's, opened for writing. */
    void showBare (juce::Range<int> columns, const juce::Image::BitmapData& pixels)
    {
        for (int x = columns.getStart(); x < columns.getEnd();)
        {
            if (composed[(size_t) x] != 0)
            {
                ++x;
                continue;
            }
            // A run of stale columns: its top row, copied down.
            int end = x;
            for (; end < columns.getEnd() && composed[(size_t) end] == 0; ++end)
            {
                composed[(size_t) end] = bareColumn;
                pixels.setPixelColour (end, 0, base[(size_t) end]);
            }
            const auto bytes = (size_t) ((end - x) * pixels.pixelStride);
            for (int y = 1; y < pixels.height; ++y)
                std::memcpy (pixels.getPixelPointer (x, y), pixels.getPixelPointer (x, 0), bytes);
            x = end;
        }
    }

    void forgetColumns (int from, int to)
    {
        from = std::max (from, 0);
        to = std::min (to, (int) composed.size());
        if (from < to)
            std::fill (composed.begin() + from, composed.begin() + to, uint8_t { 0 });
    }

    /** Forgets the columns a clip between x = left and right (component pixels) was composed into. */
    void forgetClip (double left, double right)
    {
        forgetColumns ((int) std::floor (left) - clipReach - area.getX(), (int) std::ceil (right) + clipReach - area.getX());
    }

    void markComposed (juce::Range<int> columns)
    {
        std::fill (composed.begin() + columns.getStart(), composed.begin() + columns.getEnd(), composedColumn);
    }
};

/** The session's lines as the lanes' columns were composed from them. */
struct CompactLines
{
    /** What a line's columns were composed from besides its clip and start. */
    struct Drawn
    {
        int64_t fadeIn = 0, fadeOut = 0;  // the fades drawn: a crossfade takes them away
        juce::uint32 bleedColour = 0;

        bool operator== (const Drawn&) const = default;
    };

    // Only what the view's place and zoom don't change, so that a zoom keeps it.
    std::vector<Clip> clips;
    std::vector<int64_t> starts;                                 // per clip: its line's start, -1 when not placed
    std::vector<Drawn> drawn;                                    // per clip
    std::vector<std::vector<std::pair<int64_t, int64_t>>> zones; // per track: its crossfades' spans
    std::vector<std::vector<juce::uint32>> regionColours;        // per track: its bleed regions' colours
};

/** The composed narrow clips of every lane, and what they share: the view's place and zoom and the
    session's lines as they were when the pictures were composed. */
struct CompactPictures
{
    static constexpr uint8_t unknownLook = 0xff;

    uint64_t checkedInPaint = 0;
    double samplesPerPixel = 0.0, viewStart = 0.0, sampleRate = 0.0;
    int headerWidth = -1, width = -1;
    bool timedView = false, warpMode = false, waveformInDb = false;
    float fadeRule = 0.0f;
    CompactLines lines;
    std::vector<int64_t> offsets;    // per track: its sync offset
    std::vector<juce::uint32> colours;
    std::vector<uint8_t> looks;      // per clip: the look (selected, hovered) its columns were composed with
    std::vector<uint8_t> wideShown;  // per track: a clip too wide to compose shows in its lane

    std::vector<CompactPicture> lanes;

    // A rasteriser and its scratch for each lane composed at once, kept for their buffers.
    struct Worker
    {
        ColumnComposer composer;
        CompactScratch scratch;
    };
    std::vector<std::unique_ptr<Worker>> workers;

    Worker& worker (size_t i)
    {
        while (workers.size() <= i)
            workers.push_back (std::make_unique<Worker>());
        return *workers[i];
    }
};

inline juce::Colour fadeShadeColour() { return juce::Colours::black.withAlpha ((juce::uint8) 0x9e); }
inline juce::Colour fadeLineColour() { return ui::palette::text.withAlpha ((juce::uint8) 0xcc); }

/** A crossfade's fade-in or fade-out line across its zone. */
inline std::vector<juce::Point<float>> crossfadeLine (float xL, float xR, float top, float bottom, bool fadeIn)
{
    const auto smooth = [] (double u)
    {
        u = std::clamp (u, 0.0, 1.0);
        return std::sqrt ((3.0 - 2.0 * u) * u * u);
    };
    const int n = fadeSegments (xL, xR);
    std::vector<juce::Point<float>> points;
    for (int j = 0; j <= n; ++j)
    {
        const double f = (double) j / n;
        points.emplace_back ((float) (xL + (xR - xL) * f), (float) (bottom - (bottom - top) * smooth (fadeIn ? f : 1.0 - f)));
    }
    return points;
}

/** The columns a span at timeline positions [start, end) touches: [floor x, ceil x). */
inline juce::Range<int> spanColumns (const TimelineView& view, int64_t start, int64_t end)
{
    return { (int) std::floor (view.sampleToX (start)), (int) std::ceil (view.sampleToX (end)) };
}

} // namespace vl::paintkit
