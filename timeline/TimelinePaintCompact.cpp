// Clips too narrow to be worth drawing shape by shape: at a whole-session zoom thousands of lines
// share each lane's columns, and the framework would take many frames to draw their rounded bodies,
// fades and outlines one by one. Here every layer a wide clip has (body, line tint, top bar,
// waveforms, bleed, fade shading and curves, outline) is handed to a column composer in the same
// order, over the lane's background and grid and, in the Original view, its bleed regions; with
// crossfades and no wide clip in the lane, the crossfade zones go in last. What the composer can't
// draw (a retake's dashed outline and arrow, handles) is drawn over the layer.
//
// Each lane's layer is kept between paints, column by column: a paint composes only the columns it
// lacks, a clip whose look changed (selected, hovered) or that was edited, moved, added or removed
// has the columns it was and is drawn in composed again, and any other change to what the lanes
// are drawn from (the view, a recording, a colour) starts them afresh. When several lanes lack many
// columns (the view moved or zoomed, an edit), they are composed side by side on threads.
#include "TimelineView.h"

#include "timeline/TimelinePaintKit.h"
#include "ui/Palette.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <system_error>
#include <thread>

#include <sched.h>

namespace vl
{

namespace palette = ui::palette;
using namespace paintkit;

namespace
{
using Scratch = paintkit::CompactScratch;

// Columns composed at a time, so that a budget is kept to within a piece's time.
constexpr int budgetPiece = 64;

/** Whether a line is drawn: on a track, not struck, placed. */
bool isDrawn (const Clip& clip, int64_t start, int tracks)
{
    return clip.track >= 0 && clip.track < tracks && ! clip.struck && start >= 0;
}

/** The processors this process may run on. */
size_t usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return (size_t) std::max (1, CPU_COUNT (&set));
    return std::max (1u, std::thread::hardware_concurrency());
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

void TimelineView::checkCompactPictures()
{
    if (compactPictures == nullptr)
        compactPictures = std::make_unique<CompactPictures>();
    auto& p = *compactPictures;
    if (p.checkedInPaint == paintCount && paintCount != 0)
        return;
    p.checkedInPaint = paintCount;

    const auto& clips = session->edit.clips;
    const int tracks = (int) session->tracks.size();
    std::vector<int64_t> offsets ((size_t) tracks, 0);
    std::vector<juce::uint32> colours ((size_t) tracks);
    for (int t = 0; t < tracks; ++t)
    {
        offsets[(size_t) t] = syncOffset (*session, t);
        colours[(size_t) t] = trackColour (t).getARGB();
    }

    // What the lines' look depends on besides the lines, and where the view is.
    const bool sameLook = p.timedView == timedView && p.warpMode == warpMode && p.waveformInDb == waveformInDb
                          && p.fadeRule == session->edit.rules.fade && p.sampleRate == session->sampleRate
                          && p.offsets == offsets && p.colours == colours && p.lanes.size() == (size_t) tracks;
    const bool samePlace = p.samplesPerPixel == samplesPerPixel && p.viewStart == viewStart
                           && p.headerWidth == headerWidth && p.width == getWidth();
    bool sameLines = p.lines.clips.size() == clips.size();
    for (size_t i = 0; sameLines && i < clips.size(); ++i)
        sameLines = p.lines.starts[i] == clipTimelineStart ((int) i) && sameClip (p.lines.clips[i], clips[i]);
    if (sameLook && samePlace && sameLines)
        return;

    // Lines changed in a view that did not: only their columns are composed again. A view that
    // only moved or zoomed keeps what it knows of the lines, which holds no place on screen.
    bool kept = false;
    if (! (sameLines && sameLook))
    {
        auto now = compactLines();
        kept = sameLook && samePlace && forgetChangedCompactColumns (p, now);
        p.lines = std::move (now);
    }
    if (! kept)
    {
        p.samplesPerPixel = samplesPerPixel;
        p.viewStart = viewStart;
        p.headerWidth = headerWidth;
        p.width = getWidth();
        p.timedView = timedView;
        p.warpMode = warpMode;
        p.waveformInDb = waveformInDb;
        p.fadeRule = session->edit.rules.fade;
        p.sampleRate = session->sampleRate;
        p.offsets = std::move (offsets);
        p.colours = std::move (colours);
        p.looks.assign (clips.size(), CompactPictures::unknownLook);
        p.lanes.assign ((size_t) tracks, {});
    }

    // A lane shows a wide clip when one is placed, kept and within the lanes' columns.
    p.wideShown.assign ((size_t) tracks, 0);
    const auto left = (double) headerWidth, right = (double) getWidth();
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& clip = clips[i];
        if (! isDrawn (clip, p.lines.starts[i], tracks))
            continue;
        const auto [x, width] = clipSpanX (clip, p.lines.starts[i]);
        if ((float) width >= compactClipWidth && x + width >= left && x <= right)
            p.wideShown[(size_t) clip.track] = 1;
    }
}

CompactLines TimelineView::compactLines() const
{
    CompactLines lines;
    const auto& clips = session->edit.clips;
    const int tracks = (int) session->tracks.size();
    lines.clips = clips;
    lines.starts.resize (clips.size());
    lines.drawn.resize (clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& clip = clips[i];
        lines.starts[i] = clipTimelineStart ((int) i);
        if (! isDrawn (clip, lines.starts[i], tracks))
            continue;
        auto& drawn = lines.drawn[i];
        drawn.fadeIn = effectiveFadeLength (clip, false);
        drawn.fadeOut = effectiveFadeLength (clip, true);
        drawn.bleedColour = bleedSourceColour (clip.track, syncOffset (*session, clip.track) + clip.start).getARGB();
    }

    lines.zones.resize ((size_t) tracks);
    lines.regionColours.resize ((size_t) tracks);
    for (int t = 0; t < tracks; ++t)
    {
        if (timedView)
            lines.zones[(size_t) t] = crossfadeSpans (t);
        else
            for (const auto& r : session->tracks[(size_t) t].bleedRegions)
                lines.regionColours[(size_t) t].push_back (bleedSourceColour (t, syncOffset (*session, t) + r.start).getARGB());
    }
    return lines;
}

bool TimelineView::forgetChangedCompactColumns (CompactPictures& p, const CompactLines& now)
{
    const auto& before = p.lines;
    const int tracks = (int) p.lanes.size();
    if (before.zones.size() != (size_t) tracks || before.regionColours.size() != (size_t) tracks)
        return false;  // nothing known of the lines the lanes were composed from
    const auto forget = [this, &p] (const CompactLines& lines, size_t i)
    {
        const auto [x, width] = clipSpanX (lines.clips[i], lines.starts[i]);
        p.lanes[(size_t) lines.clips[i].track].forgetClip (x, x + width);
    };
    const auto shown = [tracks] (const CompactLines& lines, size_t i)
    {
        return isDrawn (lines.clips[i], lines.starts[i], tracks);
    };

    // Each line is matched with the one of its id before; the unmatched and the changed have the
    // columns they were and are drawn in composed again.
    std::vector<std::pair<uint64_t, size_t>> ids;
    ids.reserve (before.clips.size());
    for (size_t o = 0; o < before.clips.size(); ++o)
        ids.push_back ({ (uint64_t) before.clips[o].id, o });
    std::sort (ids.begin(), ids.end());
    std::vector<uint8_t> matched (before.clips.size(), 0);
    std::vector<uint8_t> looks (now.clips.size(), CompactPictures::unknownLook);
    std::vector<ptrdiff_t> lastKept ((size_t) tracks, -1);
    for (size_t i = 0; i < now.clips.size(); ++i)
    {
        const auto& clip = now.clips[i];
        const auto found = std::lower_bound (ids.begin(), ids.end(), std::pair<uint64_t, size_t> { (uint64_t) clip.id, 0 });
        size_t o = before.clips.size();
        if (found != ids.end() && found->first == (uint64_t) clip.id && matched[found->second] == 0)
            o = found->second;
        if (o == before.clips.size())
        {
            if (shown (now, i))
                forget (now, i);
            continue;
        }
        matched[o] = 1;
        const bool wasShown = shown (before, o), isShown = shown (now, i);
        if (wasShown == isShown && (! isShown || (before.starts[o] == now.starts[i] && sameClip (before.clips[o], clip)
                                                  && before.drawn[o] == now.drawn[i])))
        {
            if (isShown)
            {
                // Lines that overlap are drawn in list order: a new order composes afresh.
                auto& last = lastKept[(size_t) clip.track];
                if ((ptrdiff_t) o < last)
                    return false;
                last = (ptrdiff_t) o;
            }
            looks[i] = p.looks[o];
            continue;
        }
        if (wasShown)
            forget (before, o);
        if (isShown)
            forget (now, i);
    }
    for (size_t o = 0; o < before.clips.size(); ++o)
        if (matched[o] == 0 && shown (before, o))
            forget (before, o);

    for (int t = 0; t < tracks; ++t)
    {
        // A crossfade that came or went, and a bleed region coloured by another track's lines.
        auto was = before.zones[(size_t) t], is = now.zones[(size_t) t];
        std::sort (was.begin(), was.end());
        std::sort (is.begin(), is.end());
        std::vector<std::pair<int64_t, int64_t>> changed;
        std::set_symmetric_difference (was.begin(), was.end(), is.begin(), is.end(), std::back_inserter (changed));
        for (const auto& [start, end] : changed)
            p.lanes[(size_t) t].forgetClip (sampleToX (start), sampleToX (end) + 2);
        if (before.regionColours[(size_t) t] != now.regionColours[(size_t) t])
            p.lanes[(size_t) t] = {};
    }
    p.looks = std::move (looks);
    return true;
}

uint8_t TimelineView::compactLook (int clip) const
{
    const bool selected = selectedClipIds.count (session->edit.clips[(size_t) clip].id) > 0;
    return (uint8_t) ((selected ? 1 : 0) | (clip == hoveredClip ? 2 : 0));
}

std::vector<juce::Range<int>> TimelineView::compactColumnsToCompose (int track, juce::Rectangle<int> lane,
                                                                     const std::vector<int>& clips, bool withCrossfades,
                                                                     juce::Rectangle<int> region)
{
    checkCompactPictures();
    auto& pictures = *compactPictures;
    auto& picture = pictures.lanes[(size_t) track];
    const auto body = laneBody (lane);

    // What this lane's columns were composed from: when any of it differs, none of them is kept.
    const auto& t = session->tracks[(size_t) track];
    std::vector<juce::Colour> base ((size_t) body.getWidth(), palette::bg);
    for (const auto& line : gridLines (lane))
        if (body.getX() <= line.x && line.x < body.getRight())
            base[(size_t) (line.x - body.getX())] = palette::bg.overlaidWith (line.colour);
    const uint64_t recording = t.audio != nullptr ? t.audio->getSerial() : 0;
    const float dbFloor = waveformDbFloor (t);
    if (picture.area != body || picture.withCrossfades != withCrossfades || recording == 0
        || picture.recording != recording || picture.dbFloor != dbFloor || picture.base != base
        || picture.bleedRegions != t.bleedRegions)
    {
        if (picture.image.getWidth() != body.getWidth() || picture.image.getHeight() != body.getHeight())
            picture.image = juce::Image (juce::Image::RGB, std::max (1, body.getWidth()), std::max (1, body.getHeight()), false);
        picture.area = body;
        picture.composed.assign ((size_t) body.getWidth(), 0);
        picture.withCrossfades = withCrossfades;
        picture.recording = recording;
        picture.dbFloor = dbFloor;
        picture.base = std::move (base);
        picture.bleedRegions = t.bleedRegions;
    }

    // A clip selected, hovered or left since its columns were composed has them composed again.
    for (int i : clips)
    {
        auto& drawn = pictures.looks[(size_t) i];
        const auto look = compactLook (i);
        if (drawn == look)
            continue;
        if (drawn != CompactPictures::unknownLook)
        {
            const auto C = clipBounds (i, lane);
            picture.forgetClip (C.getX(), C.getRight());
        }
        drawn = look;
    }

    std::vector<juce::Range<int>> runs;
    const int to = region.getRight() - body.getX();
    for (int c = std::max (0, region.getX() - body.getX()); c < to;)
    {
        if (picture.composed[(size_t) c] == CompactPicture::composedColumn)
        {
            ++c;
            continue;
        }
        int e = c;
        while (e < to && picture.composed[(size_t) e] != CompactPicture::composedColumn)
            ++e;
        runs.push_back ({ c, e });
        c = e;
    }
    return runs;
}

void TimelineView::composeCompactLanes (const juce::Graphics& g)
{
    struct Job
    {
        int track;
        juce::Rectangle<int> lane;
        std::vector<int> clips;
        std::vector<juce::Range<int>> runs;
    };
    std::vector<Job> jobs;
    int columns = 0;
    for (int t = 0; t < (int) session->tracks.size(); ++t)
    {
        const auto bounds = laneBounds (t);
        const juce::Rectangle<int> lane (headerWidth + bounds.getX(), bounds.getY(), std::max (0, bounds.getWidth() - headerWidth),
                                         bounds.getHeight());
        const auto region = g.getClipBounds().getIntersection (laneBody (lane));
        // A track without a recording keeps its peak levels in a cache that another such track
        // replaces: its lane is composed as it is painted.
        if (region.isEmpty() || session->tracks[(size_t) t].audio == nullptr
            || (recordingPeaks && recordingPeaks (t) != nullptr))
            continue;
        std::vector<int> narrow, wide;
        laneClips (g, t, lane, narrow, wide);
        if (narrow.empty())
            continue;
        auto runs = compactColumnsToCompose (t, lane, narrow, composesCrossfades (t, narrow), region);
        for (const auto& run : runs)
            columns += run.getLength();
        if (! runs.empty())
            jobs.push_back ({ t, lane, std::move (narrow), std::move (runs) });
    }

    // A few columns compose faster than threads start; the lanes paint them as they come. With a
    // budget, the lanes are composed here together, left to right, until it is spent.
    const bool budgeted = composeBudget > 0.0;
    const auto threads = std::max ((size_t) 1, std::min ((size_t) columns / 128, usableProcessors()));
    if (jobs.empty() || (threads < 2 && ! budgeted))
        return;

    // What composing reads through caches made on first use is made here, before the threads read it.
    if (session->tracks.size() > 2)
        bleedSourceColour (0, 0);
    for (const auto& job : jobs)
        peakLevels (session->tracks[(size_t) job.track]);

    // Pieces of about equal width, taken in turn by each thread with a rasteriser of its own.
    struct Piece
    {
        size_t job;
        juce::Range<int> columns;
    };
    std::vector<Piece> pieces;
    const int width = budgeted ? budgetPiece : std::max (budgetPiece, columns / (int) (threads * 4));
    for (size_t k = 0; k < jobs.size(); ++k)
        for (const auto& run : jobs[k].runs)
            for (int c = run.getStart(); c < run.getEnd(); c += width)
                pieces.push_back ({ k, { c, std::min (run.getEnd(), c + width) } });
    if (budgeted)
        std::stable_sort (pieces.begin(), pieces.end(),
                          [] (const Piece& a, const Piece& b) { return a.columns.getStart() < b.columns.getStart(); });
    std::vector<uint8_t> done (pieces.size(), 0);

    // Each lane's pixels are opened here, once: closing them tells the image's listeners, which
    // must not be done from several threads at once.
    auto& pictures = *compactPictures;
    std::vector<std::unique_ptr<juce::Image::BitmapData>> pixels;
    for (const auto& job : jobs)
        pixels.push_back (std::make_unique<juce::Image::BitmapData> (pictures.lanes[(size_t) job.track].image,
                                                                      juce::Image::BitmapData::readWrite));
    for (size_t i = 0; i < threads; ++i)
        pictures.worker (i);
    std::atomic<size_t> next { 0 };
    const auto work = [this, &jobs, &pieces, &pictures, &pixels, &next, &done] (size_t thread)
    {
        auto& worker = *pictures.workers[thread];
        for (size_t k; (k = next++) < pieces.size();)
        {
            if (k > 0 && composeOverdue())
                break;  // the first piece is always composed, so that every paint gets on
            const auto& job = jobs[pieces[k].job];
            composeCompactColumns (worker.composer, worker.scratch, job.track, job.lane, job.clips, pieces[k].columns,
                                   *pixels[pieces[k].job]);
            done[k] = 1;
        }
    };
    std::vector<std::thread> helpers;
    try
    {
        for (size_t i = 1; i < threads; ++i)
            helpers.emplace_back (work, i);
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the ones started, this one among them, take every piece.
    }
    work (0);
    for (auto& helper : helpers)
        helper.join();

    for (size_t k = 0; k < pieces.size(); ++k)
    {
        if (done[k] == 0)
            continue;
        composedInPaint = true;
        pictures.lanes[(size_t) jobs[pieces[k].job].track].markComposed (pieces[k].columns);
    }
}

bool TimelineView::composeOverdue() const
{
    return composeBudget > 0.0 && juce::Time::getMillisecondCounterHiRes() >= composeDeadline;
}

void TimelineView::paintCompactClips (juce::Graphics& g, int track, juce::Rectangle<int> lane,
                                      const std::vector<int>& clips, bool withCrossfades)
{
    const auto body = laneBody (lane);
    const auto region = g.getClipBounds().getIntersection (body);
    if (clips.empty() || region.isEmpty())
        return;

    const auto runs = compactColumnsToCompose (track, lane, clips, withCrossfades, region);
    auto& pictures = *compactPictures;
    auto& picture = pictures.lanes[(size_t) track];
    if (! runs.empty())
    {
        const juce::Image::BitmapData pixels (picture.image, juce::Image::BitmapData::readWrite);
        for (const auto& run : runs)
            for (int c = run.getStart(); c < run.getEnd(); c += budgetPiece)
            {
                const juce::Range<int> piece (c, std::min (run.getEnd(), c + budgetPiece));
                if (! (composedInPaint && composeOverdue()))
                {
                    auto& worker = pictures.worker (0);
                    composeCompactColumns (worker.composer, worker.scratch, track, lane, clips, piece, pixels);
                    picture.markComposed (piece);
                    composedInPaint = true;
                    continue;
                }

                // Left for the next frame: the bare lane, not what these columns showed before.
                composeLeft = true;
                picture.showBare (piece, pixels);
            }
    }
    g.drawImageAt (picture.image.getClippedImage (region - body.getPosition()), region.getX(), region.getY());

    // What the composer can't draw: a suggestion's dashed outline and arrow.
    for (int i : clips)
    {
        const auto C = clipBounds (i, lane);
        if (C.getRight() + 6 < (float) region.getX() || C.getX() - 6 > (float) region.getRight())
            continue;
        const auto id = session->edit.clips[(size_t) i].id;
        if (std::any_of (session->retakes.begin(), session->retakes.end(),
                         [id] (const Retake& r) { return r.id == id && ! r.dismissed; }))
            paintClipLabels (g, i, C);
    }
}

void TimelineView::composeCompactColumns (ColumnComposer& composer, CompactScratch& scratch, int track,
                                          juce::Rectangle<int> lane, const std::vector<int>& clips,
                                          juce::Range<int> columns, const juce::Image::BitmapData& pixels) const
{
    auto& picture = compactPictures->lanes[(size_t) track];  // only its columns are written
    const auto body = picture.area;
    const int x0 = body.getX() + columns.getStart(), x1 = body.getX() + columns.getEnd();
    const auto& t = session->tracks[(size_t) track];
    const int64_t offset = compactPictures->offsets[(size_t) track];
    const auto colour = trackColour (track);
    const auto waves = waveArea (lane);

    // Under everything: the background and the grid's lines.
    composer.begin (body, picture.base, columns);

    // A waveform as paintWaveform draws it: a bar a column.
    const float half = (float) waves.getHeight() * 0.46f;
    const float centre = (float) waves.getY() + (float) waves.getHeight() * 0.5f;
    const WaveScale scale { picture.dbFloor, -picture.dbFloor, waveformInDb };
    const auto addWaveform = [&] (int64_t source, int64_t at, int64_t length, juce::Colour waveColour,
                                  const ClipEnvelope* envelope, const std::vector<WarpMarker>* warp)
    {
        const auto span = spanColumns (*this, at, at + length);
        const int from = std::max (span.getStart(), x0);
        const int to = std::min (span.getEnd(), x1);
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
            if (xe < x0 || xs > x1)
                continue;
            const auto c = bleedSourceColour (track, s);
            composer.beginShape (c, 0.1f);
            composer.addRectangle ({ (float) xs, (float) body.getY(), (float) std::max (1.0, xe - xs), (float) body.getHeight() });
            addWaveform (r.start, s, r.end - r.start, c.withAlpha (0.75f), nullptr, nullptr);
        }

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
        if (C.getRight() + 6 < (float) x0 || C.getX() - 6 > (float) x1)
            continue;  // its shapes, fades included, reach no column here
        const int64_t t0 = clipTimelineStart (i);
        const int64_t a0 = t0 + clip.audioStart - clip.start;
        const auto look = compactLook (i);
        const bool selected = (look & 1) != 0, hovered = (look & 2) != 0;

        const auto clipColours = clipLook (selected, hovered);
        composer.beginShape (colour, clipColours.bodyAlpha);
        composer.addRoundedRectangle (C, 3.0f);
        composer.beginShape (colour, 0.06f);
        composer.addRectangle ({ (float) sampleToX (t0), C.getY(),
                                 (float) std::max (1.0, (double) (clip.end - clip.start) / samplesPerPixel), C.getHeight() });
        composer.beginShape (juce::Colours::black.interpolatedWith (colour, clipColours.topBarBlend));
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
    }

    if (picture.withCrossfades)
    {
        const auto top = (float) (lane.getY() + 15), bottom = (float) body.getBottom();
        for (const auto& [xL, xR] : crossfadeZones (track))
        {
            if (xR < (float) x0 - 2 || xL > (float) x1 + 2)
                continue;
            composer.beginShape (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
            composer.addRectangle ({ xL, top, xR - xL, bottom - top });
            composer.beginShape (palette::text.withAlpha ((juce::uint8) 0xe6));
            for (const bool fadeIn : { false, true })
                composer.addStroke (crossfadeLine (xL, xR, top, bottom, fadeIn), 1.4f);
        }
    }

    composer.finish (pixels);
}

} // namespace vl
