/*
 * Measures how the Timed layout changed the gaps between lines, and suggests timing rules from the
 * Original view. Both views are turned into one span per kept line, and lineGaps gives each line
 * its gap to the latest-ending line before it. computeTimingStats pairs those gaps by clip index
 * and counts pauses (same speaker) and replies (other speaker) that were shortened or lengthened,
 * plus overlaps that were fixed or kept. Percentiles of the original gaps then drive the
 * recommended rules.
 */
#include "TimingStats.h"

#include <algorithm>
#include <cmath>

namespace vl
{

// Interpolates linearly between sorted neighbours: {1, 2, 3, 4} at q 0.5 gives x 1.5, so 2.5. q is
// clamped to [0, 1], an empty vector gives 0, and only the by-value copy is sorted.
double percentile (std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;

    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    const double x = std::clamp (q, 0.0, 1.0) * (double) (n - 1);
    const size_t c = (size_t) x;
    const double f = x - (double) c;

    return c + 1 < n ? (1.0 - f) * v[c] + f * v[c + 1] : v[n - 1];
}

float roundToTwentieth (double x, double lo, double hi)
{
    const double y = x > hi ? hi : (x < lo ? lo : x);
    // Clamps first, then rounds to the nearest 0.05: 0.337 in [0.25, 0.5] gives 0.35.
    return (float) (std::round (y * 20.0) / 20.0);
}

std::map<int32_t, LineGap> lineGaps (std::vector<LineSpan> spans, const std::vector<Clip>& clips, double sampleRate)
{
    // Stable, so lines starting together are taken in clip order in both views.
    std::stable_sort (spans.begin(), spans.end(), [] (const LineSpan& a, const LineSpan& b) { return a.start < b.start; });

    std::map<int32_t, LineGap> gaps;
    // Stays -1 until a span ending at 0 or later is seen, so the first span gets no gap entry.
    int64_t latestEnd = -1;
    int32_t latestTrack = -1;

    for (const auto& span : spans)
    {
        // A clip index outside clips reads as track -1.
        const int32_t track = span.clip >= 0 && (size_t) span.clip < clips.size() ? clips[(size_t) span.clip].track : -1;

        if (latestEnd >= 0)
            gaps[span.clip] = { (double) (span.start - latestEnd) / sampleRate, latestTrack == track, true };

        // Only a later end moves the reference, together with the speaker whose line it is.
        if (span.end > latestEnd)
        {
            latestEnd = span.end;
            latestTrack = track;
        }
    }

    return gaps;
}

TimingStats computeTimingStats (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                                const TimingRules& rules, const TimedLayout& layout, int64_t originalLength,
                                double sampleRate, int32_t trackCount)
{
    TimingStats stats;
    stats.recommendedRules = rules;

    // A non-positive or NaN sample rate returns zeroed stats, with the given rules as the
    // recommendation.
    if (! (sampleRate > 0.0))
        return stats;

    stats.originalSeconds = (double) originalLength / sampleRate;
    stats.timedSeconds = (double) layout.length / sampleRate;
    // A negative trackCount gives no per-speaker entries; clips on tracks outside the range count
    // in the totals only.
    stats.perSpeaker.resize ((size_t) std::max (0, trackCount));

    std::vector<LineSpan> originalSpans, timedSpans;

    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& clip = clips[i];

        if (clip.struck)
        {
            ++stats.leftOut;
            continue;
        }

        ++stats.lines;
        if (clip.pinned)
            ++stats.anchored;

        if (clip.track >= 0 && clip.track < trackCount)
        {
            auto& speaker = stats.perSpeaker[(size_t) clip.track];
            ++speaker.lines;
            speaker.seconds += (double) (clip.end - clip.start) / sampleRate;
        }

        const auto index = (int32_t) i;
        originalSpans.push_back ({ index, syncedPosition (syncs, clip.track, clip.start),
                                   syncedPosition (syncs, clip.track, clip.end) });

        if (layout.isPlaced ((int64_t) i))
        {
            const int64_t start = layout.starts[i];
            // Timed spans keep the original length and start where the layout placed the line.
            timedSpans.push_back ({ index, start, start + (clip.end - clip.start) });
        }
    }

    const auto originalGaps = lineGaps (std::move (originalSpans), clips, sampleRate);
    const auto timedGaps = lineGaps (std::move (timedSpans), clips, sampleRate);

    std::vector<double> originalPauses, timedPauses, originalReplies, timedReplies, overlapDepths;
    constexpr double unchanged = 0.001;  // changes within 1 ms count as neither shortened nor lengthened

    for (const auto& [index, original] : originalGaps)
    {
        const auto timed = timedGaps.find (index);
        // Only lines that have a gap in both views are compared.
        if (timed == timedGaps.end() || ! original.valid || ! timed->second.valid)
            continue;

        const double w = original.seconds;
        const double t = timed->second.seconds;

        if (w < 0.0)
        {
            if (t >= 0.0)
                ++stats.overlapsFixed;
            else
                ++stats.overlapsKept;

            // Overlaps deeper than 0.6 s, the top of fixOverlap's recommended range, stay out of
            // the depth sample.
            if (-w <= 0.6)
                overlapDepths.push_back (-w);
            continue;
        }

        // Whether a gap is a pause or a reply is decided by the original view's speakers.
        auto& g = original.sameSpeaker ? stats.pauses : stats.replies;
        ++g.count;

        if (t < w - unchanged)
        {
            ++g.shortened;
            // A pause that became an overlap counts as shortened by its whole original length.
            g.shortenedSeconds += w - std::max (t, 0.0);
        }
        else if (t > w + unchanged)
        {
            ++g.lengthened;
            g.lengthenedSeconds += t - w;
        }

        g.maxOriginal = std::max (g.maxOriginal, w);
        g.maxTimed = std::max (g.maxTimed, t);

        (original.sameSpeaker ? originalPauses : originalReplies).push_back (w);
        (original.sameSpeaker ? timedPauses : timedReplies).push_back (std::max (t, 0.0));
    }

    stats.medianOriginalPause = percentile (originalPauses, 0.5);
    stats.medianTimedPause = percentile (timedPauses, 0.5);
    stats.medianOriginalReply = percentile (originalReplies, 0.5);
    stats.medianTimedReply = percentile (timedReplies, 0.5);

    // Recommendations need at least five pauses and five replies; a median pause of 0.62 s, for
    // example, gives maxPause 0.5.
    if (originalPauses.size() >= 5 && originalReplies.size() >= 5)
    {
        auto& r = stats.recommendedRules;
        stats.recommended = true;
        r.maxPause = roundToTwentieth (percentile (originalPauses, 0.5), 0.25, 0.5);
        r.minReply = roundToTwentieth (percentile (originalReplies, 0.15), 0.05, 0.15);
        // maxReply stays at least 0.1 s above the new minReply.
        r.maxReply = roundToTwentieth (percentile (originalReplies, 0.6), (double) r.minReply + 0.1, 0.45);

        if (overlapDepths.size() >= 3)
            r.fixOverlap = roundToTwentieth (percentile (overlapDepths, 0.75) + 0.05, 0.1, 0.6);
    }

    return stats;
}

} // namespace vl
