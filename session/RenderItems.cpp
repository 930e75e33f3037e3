#include "RenderItems.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vl
{

float dbToGain (float dB) noexcept
{
    return dB == 0.0f ? 1.0f : std::pow (10.0f, dB / 20.0f);
}

double fadeCurve (double t, float curve, float pivot) noexcept
{
    // Written so that a NaN from a damaged session lands on a defined value, never in the audio.
    t = t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0;

    if (pivot != 0.5f && ! std::isnan (pivot))
    {
        const double p = std::clamp ((double) pivot, 0.02, 0.98);
        t = t / ((p / (1.0 - p)) * (1.0 - t) + t);
    }

    const double s = t * t * (3.0 - 2.0 * t);

    if (curve != 0.0f && std::isfinite (curve))
        return std::pow (s, std::exp2 (-2.0 * (double) curve));

    return s;
}

namespace
{
    int64_t alignmentOf (const RenderItem& item) noexcept { return item.destination - item.source; }
    int64_t endOf (const RenderItem& item) noexcept { return item.destination + item.length; }

    RenderItem itemForClip (const Clip& clip, int64_t timedStart, int64_t trackLength, int64_t minFade)
    {
        const int64_t a = std::clamp<int64_t> (clip.audioStart, 0, trackLength);
        const int64_t b = clip.audioEnd > trackLength ? trackLength : std::max (clip.audioEnd, a);

        RenderItem item;
        item.source = a;
        item.length = b - a;
        item.destination = timedStart + (a - clip.start);

        // The rule fade is a floor for both fades, never more than half the item; longer fades drawn
        // on the clip are kept. Negative fades from a damaged session count as none.
        const int64_t m = std::clamp<int64_t> (minFade, 0, item.length / 2);
        const int64_t fi = std::clamp<int64_t> (clip.fadeIn, 0, item.length);
        const int64_t fo = std::clamp<int64_t> (clip.fadeOut, 0, item.length - fi);
        item.fadeIn = std::max (m, fi);
        item.fadeOut = std::max (m, fo);

        item.fadeInCurve = clip.fadeInCurve;
        item.fadeOutCurve = clip.fadeOutCurve;
        item.fadeInPivot = clip.fadeInPivot;
        item.fadeOutPivot = clip.fadeOutPivot;
        item.gain = std::isfinite (clip.gainDb) ? dbToGain (clip.gainDb) : 1.0f;
        item.pitch = clip.pitch;
        item.warp = clip.warp;
        item.audioStart = a;
        item.audioEnd = b;
        return item;
    }

    bool earlierDestination (const RenderItem& a, const RenderItem& b) noexcept
    {
        return a.destination < b.destination;
    }

    /** Cuts the head of every item that overlaps an earlier item of the same alignment (the same
        recording at the same place, which would otherwise play twice). Compares with the latest end
        of all earlier items of that alignment, so a short or emptied item in between hides nothing.
        Returns true when any item was cut. */
    bool trimSameAlignment (std::vector<RenderItem>& items)
    {
        bool anyCut = false;
        std::unordered_map<int64_t, int64_t> latestEnd;  // by alignment

        for (auto& item : items)
        {
            if (item.length <= 0)
                continue;

            const auto [entry, added] = latestEnd.try_emplace (alignmentOf (item), endOf (item));
            if (added)
                continue;

            const int64_t overlap = entry->second - item.destination;
            if (overlap > 0)
            {
                const int64_t t = std::min (item.length, overlap);
                item.source += t;
                item.destination += t;
                item.length -= t;
                item.fadeIn = std::max<int64_t> (0, std::min (item.fadeIn - t, item.length / 2));
                item.fadeOut = std::min (item.fadeOut, item.length);
                anyCut = true;
            }

            // A cut keeps the item's end, so the latest end is right whatever the order of cuts.
            entry->second = std::max (entry->second, endOf (item));
        }

        return anyCut;
    }

    /** Gives every item that overlaps an earlier one of another alignment an equal-power crossfade
        with it: with the earlier item that sounds longest, which is the direct neighbour unless
        items are nested. Items must be sorted by destination. */
    void crossfadeOverlaps (std::vector<RenderItem>& items)
    {
        size_t latest = items.size();  // the earlier item with the latest end; none yet

        for (size_t k = 0; k < items.size(); ++k)
        {
            auto& item = items[k];
            if (item.length <= 0)
                continue;

            if (latest < items.size())
            {
                auto& previous = items[latest];
                const int64_t overlap = endOf (previous) - item.destination;

                if (overlap > 0 && alignmentOf (previous) != alignmentOf (item))
                {
                    const int64_t x = std::min ({ overlap, previous.length, item.length });
                    previous.fadeOut = x;
                    item.fadeIn = x;
                    previous.fadeOutCurve = 0.5f;
                    item.fadeInCurve = 0.5f;
                    previous.fadeOutPivot = 0.5f;
                    item.fadeInPivot = 0.5f;
                }
            }

            if (latest >= items.size() || endOf (item) >= endOf (items[latest]))
                latest = k;
        }
    }
} // namespace

std::vector<RenderItem> buildTimedItems (const std::vector<Clip>& clips, const std::vector<int64_t>& timedStarts,
                                         int32_t track, int64_t trackLength, int64_t minFade)
{
    std::vector<RenderItem> items;

    for (size_t i = 0; i < clips.size() && i < timedStarts.size(); ++i)
    {
        const auto& clip = clips[i];

        if (clip.track != track || timedStarts[i] < 0)
            continue;

        auto item = itemForClip (clip, timedStarts[i], trackLength, minFade);
        if (item.length > 0)
            items.push_back (std::move (item));
    }

    // Stable, so items at one destination keep clip order and the join sees them in that order.
    std::stable_sort (items.begin(), items.end(), earlierDestination);

    if (trimSameAlignment (items))
        std::stable_sort (items.begin(), items.end(), earlierDestination);

    crossfadeOverlaps (items);

    return items;
}

std::vector<RenderItem> buildTimedItems (const std::vector<Clip>& clips, const TimedLayout& layout,
                                         int32_t track, int64_t trackLength, int64_t minFade)
{
    return buildTimedItems (clips, layout.starts, track, trackLength, minFade);
}

std::vector<RenderItem> buildOriginalItems (int64_t offset, int64_t trackLength)
{
    if (trackLength <= 0)
        return {};

    RenderItem item;
    item.destination = offset;
    item.length = trackLength;
    return { std::move (item) };
}

} // namespace vl
