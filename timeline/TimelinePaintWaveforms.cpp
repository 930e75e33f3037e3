// Waveforms: one min/max bar per pixel column, from raw samples when a column covers few of them
// and from the recording's peak levels otherwise, scaled by a clip's envelope and mapped through its
// warp markers.
#include "TimelineView.h"

#include "session/WarpMap.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
constexpr int64_t peakBlock = 256;
constexpr int64_t rawColumnLimit = 512;  // columns narrower than this read the samples

/** The column's min/max as paintWaveform reads it: raw samples below the limit, else whole blocks. */
WaveRange readColumn (const Track& track, const PeakLevels& levels, int64_t from, int64_t to)
{
    if (to - from < rawColumnLimit)
        return track.audio != nullptr ? sampleRange (track.audio->data(), track.audio->size(), from, to) : WaveRange();
    return levels.range (from / peakBlock, (to - 1) / peakBlock + 1);
}

/** Recordings whose caches may go: those the session no longer holds. */
template <typename Map>
void forgetReleased (Map& cache, const Session* session)
{
    if (session == nullptr)
        return;
    std::erase_if (cache, [session] (const auto& entry)
    {
        return std::none_of (session->tracks.begin(), session->tracks.end(), [&entry] (const Track& t)
        {
            return t.audio != nullptr && t.audio->getSerial() == entry.first;
        });
    });
}
} // namespace

void TimelineView::paintWaveform (juce::Graphics& g, const Track& track, int64_t a, int64_t b, int64_t n,
                                  juce::Rectangle<int> area, juce::Colour colour, juce::Rectangle<int> limits,
                                  const ClipEnvelope* envelope, const std::vector<WarpMarker>* warp)
{
    const auto clip = g.getClipBounds();
    const int from = std::max ({ limits.getX(), (int) std::floor (sampleToX (b)), clip.getX() });
    const int to = std::min ({ (int) std::ceil (sampleToX (b + n)), limits.getRight(), clip.getRight() });
    if (from >= to)
        return;

    const float half = (float) area.getHeight() * 0.46f;
    const float centre = (float) area.getY() + (float) area.getHeight() * 0.5f;
    const float floor = waveformDbFloor (track);
    const WaveScale scale { floor, -floor, waveformInDb };
    const auto& levels = peakLevels (track);
    g.setColour (colour);

    auto p1 = (int64_t) std::llrint ((double) (from - headerWidth) * samplesPerPixel + viewStart);
    for (int i = from; i < to; ++i)
    {
        const auto p0 = p1;
        p1 = (int64_t) std::llrint ((double) (i + 1 - headerWidth) * samplesPerPixel + viewStart);
        int64_t s0 = std::max (a, p0 + a - b), s1 = std::min (p1 + a - b, a + n);
        if (s0 >= s1)
            continue;
        if (warp != nullptr)
        {
            s0 = std::max<int64_t> (0, (int64_t) std::llrint (warpDestToSource (*warp, (double) s0)));
            s1 = std::max<int64_t> (s0 + 1, (int64_t) std::llrint (warpDestToSource (*warp, (double) s1)));
        }

        auto r = readColumn (track, levels, s0, s1);
        if (envelope != nullptr)
        {
            const float e = (*envelope) ((p0 + p1) / 2);
            r.hi *= e;
            r.lo *= e;
        }
        const float top = centre - scale (r.hi) * half;
        const float bottom = centre - scale (r.lo) * half;
        g.fillRect (juce::Rectangle<float> ((float) i, top, 1.0f, std::max (1.0f, bottom - top)));
    }
}

WaveRange TimelineView::waveformColumn (const Track& track, int64_t from, int64_t to) const
{
    return readColumn (track, peakLevels (track), from, to);
}

float TimelineView::waveformDbFloor (const Track& track) const
{
    if (track.audio == nullptr)
        return waveformDbFloorOf (track.peakMin, track.peakMax);

    const auto serial = track.audio->getSerial();
    if (const auto found = dbFloorCache.find (serial); found != dbFloorCache.end())
        return found->second;
    return dbFloorCache[serial] = waveformDbFloorOf (track.peakMin, track.peakMax);
}

const PeakLevels& TimelineView::peakLevels (const Track& track) const
{
    if (track.audio == nullptr)
    {
        if (! unownedPeakLevels.isFor (track.peakMin, track.peakMax))
            unownedPeakLevels = PeakLevels (track.peakMin, track.peakMax);
        return unownedPeakLevels;
    }

    const auto serial = track.audio->getSerial();
    if (const auto found = peakLevelCache.find (serial);
        found != peakLevelCache.end() && found->second.isFor (track.peakMin, track.peakMax))
        return found->second;

    forgetReleased (peakLevelCache, session);
    return peakLevelCache[serial] = PeakLevels (track.peakMin, track.peakMax);
}

} // namespace vl
