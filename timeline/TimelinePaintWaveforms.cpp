// Waveforms: one min/max bar per pixel column, from raw samples when a column covers few of them
// and from the recording's peak levels otherwise, scaled by a clip's envelope and mapped through its
// warp markers.
#include "TimelineView.h"

#include "timeline/TimelinePaintKit.h"

#include <algorithm>
#include <cmath>

namespace vl
{

using namespace paintkit;

namespace
{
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
    const auto span = spanColumns (*this, b, b + n);
    const int from = std::max ({ limits.getX(), span.getStart(), clip.getX() });
    const int to = std::min ({ span.getEnd(), limits.getRight(), clip.getRight() });
    if (from >= to)
        return;

    const float half = (float) area.getHeight() * 0.46f;
    const float centre = (float) area.getY() + (float) area.getHeight() * 0.5f;
    const float floor = waveformDbFloor (track);
    const WaveScale scale { floor, -floor, waveformInDb };
    g.setColour (colour);

    forEachWaveColumn (*this, track, a, b, n, from, to, warp, [&] (int i, WaveRange r, int64_t middle)
    {
        if (envelope != nullptr)
        {
            const float e = (*envelope) (middle);
            r.hi *= e;
            r.lo *= e;
        }
        const float top = centre - scale (r.hi) * half;
        const float bottom = centre - scale (r.lo) * half;
        g.fillRect (juce::Rectangle<float> ((float) i, top, 1.0f, std::max (1.0f, bottom - top)));
    });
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
        if (track.peakMin != unownedPeakMin || track.peakMax != unownedPeakMax)
        {
            unownedPeakMin = track.peakMin;
            unownedPeakMax = track.peakMax;
            unownedPeakLevels = PeakLevels (track.peakMin, track.peakMax);
        }
        return unownedPeakLevels;
    }

    // Peaks belong to their recording, which is never edited: its serial says whose they are,
    // wherever the track's vectors now live.
    const auto serial = track.audio->getSerial();
    if (const auto found = peakLevelCache.find (serial); found != peakLevelCache.end())
        return found->second;

    forgetReleased (peakLevelCache, session);
    return peakLevelCache[serial] = PeakLevels (track.peakMin, track.peakMax);
}

} // namespace vl
