/*
 * Finds lines to set aside from a speech timeline: count-ins (a first run of short, evenly spaced
 * lines on a track) together with every line that ends before the latest count-in, and bleed lines
 * (stretches where a track's microphone mostly hears another speaker). trackOffsets places each
 * track's own sample positions on the shared timeline. Levels are per-frame dB values, one frame
 * every hop samples. findBleedLines picks a likely source track by per-frame votes, then accepts
 * the line only if maxEnvelopeCorrelation finds the two level envelopes alike within a small lag.
 */
#include "CountIns.h"
#include "Statistics.h"

#include <algorithm>
#include <cmath>

namespace vl
{

namespace
{
/** Rounds the quotient towards minus infinity; d > 0. */
int64_t floorDivide (int64_t n, int64_t d) noexcept
{
    // Integer division truncates towards zero, so a negative non-exact quotient is one too high: n
    // = -7, d = 2 gives q = -3 and remainder -1, so the result is -4.
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}
} // namespace

std::vector<int32_t> findCountIns (const std::vector<Clip>& lines, const std::vector<int64_t>& trackOffsets,
                                   double rate, const CountInOptions& options)
{
    std::vector<int32_t> result;
    if (! (std::isfinite (rate) && rate > 0.0))
        return result;

    const auto seconds = [rate] (int64_t samples) { return (double) samples / rate; };
    // At least one line is always needed, so a zero or negative option cannot make an empty run
    // count.
    const int32_t minLines = std::max (1, options.minLines);
    int64_t latest = -1; // timeline samples

    for (size_t t = 0; t < trackOffsets.size(); ++t)
    {
        std::vector<int32_t> list;
        // Only lines starting within withinSeconds of the track's own start are candidates; ties
        // in start keep their index order through the stable sort.
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].track == (int32_t) t && seconds (lines[i].start) < options.withinSeconds)
                list.push_back ((int32_t) i);
        std::stable_sort (list.begin(), list.end(),
                          [&] (int32_t p, int32_t q) { return lines[(size_t) p].start < lines[(size_t) q].start; });

        // Each k tries a run beginning there. The run grows while lines stay short and each
        // start-to-start spacing stays inside [minSpacing, maxSpacing] with the largest at most
        // maxSpacingRatio times the smallest. For example, spacings 0.5 s then 1.2 s with a ratio
        // of 2 stop the run before the 1.2 s line.
        for (size_t k = 0; k < list.size(); ++k)
        {
            double smallest = 1e9, largest = 0.0;
            size_t l = k;
            for (; l < list.size(); ++l)
            {
                const auto& line = lines[(size_t) list[l]];
                if (seconds (line.end - line.start) > options.maxLineSeconds)
                    break;
                if (l > k)
                {
                    const double spacing = seconds (line.start - lines[(size_t) list[l - 1]].start);
                    smallest = std::min (smallest, spacing);
                    largest = std::max (largest, spacing);
                    if (spacing < options.minSpacing || spacing > options.maxSpacing ||
                        largest > options.maxSpacingRatio * smallest)
                        break;
                }
            }

            if ((int64_t) (l - k) >= minLines)
            {
                // This inserts every listed line of the track from the first one up to the run's
                // end, not only the run from k; the first successful k ends the search for this
                // track.
                result.insert (result.end(), list.begin(), list.begin() + (std::ptrdiff_t) l);
                // latest is kept in timeline samples, so the count-in that ends last across all
                // tracks sets the cut-off.
                latest = std::max (latest, trackOffsets[t] + lines[(size_t) list[l - 1]].end);
                break;
            }
        }
    }

    // Without any count-in the result is empty.
    if (latest < 0)
        return {};

    std::vector<bool> listed (lines.size(), false);
    for (auto i : result)
        listed[(size_t) i] = true;
    // Any other line, on any valid track, whose timeline end falls at or before that cut-off is
    // added; lines with a track index outside trackOffsets are skipped.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto t = lines[i].track;
        if (! listed[i] && t >= 0 && (size_t) t < trackOffsets.size() &&
            lines[i].end + trackOffsets[(size_t) t] <= latest)
            result.push_back ((int32_t) i);
    }
    return result;
}

std::vector<int32_t> findBleedLines (const std::vector<Clip>& lines,
                                     const std::vector<const std::vector<float>*>& levels, int32_t hop,
                                     const std::vector<int64_t>& trackOffsets, const BleedLineOptions& options,
                                     const std::vector<bool>& hasBleed)
{
    std::vector<int32_t> result;
    const size_t n = levels.size();
    // At least two tracks are needed, and trackOffsets must cover every level vector.
    if (n < 2 || hop <= 0 || trackOffsets.size() < n)
        return result;

    struct Track
    {
        const std::vector<float>* levels = nullptr;
        std::vector<int64_t> starts, ends; // its lines, sorted by start
        float medianDb = 0.0f;             // usual level while its speaker talks
    };
    const std::vector<float> none;
    std::vector<Track> tracks (n);
    for (size_t t = 0; t < n; ++t)
    {
        auto& track = tracks[t];
        // A null level vector is treated as empty, so that track has no frames and never counts as
        // talking.
        track.levels = levels[t] != nullptr ? levels[t] : &none;

        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const auto& line : lines)
            if (line.track == (int32_t) t && line.start < line.end)
                ranges.push_back ({line.start, line.end});
        std::stable_sort (ranges.begin(), ranges.end(),
                          [] (const auto& p, const auto& q) { return p.first < q.first; });

        std::vector<float> values;
        const auto frames = (int64_t) track.levels->size();
        for (const auto& [start, end] : ranges)
        {
            track.starts.push_back (start);
            track.ends.push_back (end);
            // Only frames starting inside the line (start / hop up to end / hop, exclusive) feed
            // the track's usual level; medianDb stays 0 for a track with no such frames.
            for (int64_t f = std::max<int64_t> (0, start / hop); f < end / hop && f < frames; ++f)
                values.push_back ((*track.levels)[(size_t) f]);
        }
        track.medianDb = values.empty() ? 0.0f : upperMedian (std::move (values));
    }

    // Whether track o's speaker is talking at its position p: the last of its lines starting at or
    // before p ends after it.
    const auto talking = [&] (const Track& o, int64_t p)
    {
        const auto after = std::upper_bound (o.starts.begin(), o.starts.end(), p);
        if (after == o.starts.begin())
            return false;
        return o.ends[(size_t) (after - o.starts.begin() - 1)] > p;
    };

    std::vector<float> margins;
    std::vector<int32_t> votes (n);
    for (size_t x = 0; x < lines.size(); ++x)
    {
        const auto& line = lines[x];
        if (line.track < 0 || (size_t) line.track >= n || line.start >= line.end)
            continue;
        const auto t = (size_t) line.track;
        // An empty hasBleed checks every track; otherwise only tracks flagged true are examined.
        if (! hasBleed.empty() && (t >= hasBleed.size() || ! hasBleed[t]))
            continue;

        const auto& own = tracks[t];
        const auto& ownLevels = *own.levels;
        const int64_t firstFrame = std::max<int64_t> (0, line.start / hop);
        int32_t counted = 0;
        margins.clear();
        std::fill (votes.begin(), votes.end(), 0);

        for (int64_t f = firstFrame; f < line.end / hop && f < (int64_t) ownLevels.size(); ++f)
        {
            ++counted;
            const int64_t position = trackOffsets[t] + hop * f;
            const float ownMargin = ownLevels[(size_t) f] - own.medianDb;
            // The frame's vote goes to the speaker loudest against their usual level, the lowest
            // index on ties; a speaker beaten later in the same frame gets none.
            float best = -1e9f;
            size_t loudest = n;
            for (size_t o = 0; o < n; ++o)
            {
                if (o == t)
                    continue;
                const auto& other = tracks[o];
                // p is the same timeline moment expressed in track o's own samples.
                const int64_t p = position - trackOffsets[o];
                if (p < 0 || p / hop >= (int64_t) other.levels->size() || ! talking (other, p))
                    continue;
                const float margin = ((*other.levels)[(size_t) (p / hop)] - other.medianDb) - ownMargin;
                if (margin > best)
                {
                    best = margin;
                    loudest = o;
                }
            }
            // best stays at its start value only when no other speaker was talking in that frame,
            // and such a frame adds no margin or vote.
            if (best > -1e8f)
            {
                margins.push_back (best);
                ++votes[loudest];
            }
        }

        // A line is rejected unless enough of its frames had a talking other speaker and the
        // typical margin is loud enough. For example, 40 counted frames with minShare 0.5 need at
        // least 20 margins.
        if (counted == 0 || margins.empty() || options.minShare * (float) counted > (float) margins.size() ||
            upperMedian (margins) < options.minLouderDb)
            continue;

        // max_element returns the first maximum, so vote ties go to the lowest track index.
        const auto source = (size_t) (std::max_element (votes.begin(), votes.end()) - votes.begin());
        // This gives the source's frame at the line's first frame, floored so that it stays
        // correct before the source's start. Offsets 1000 and 3000, hop 480 and firstFrame 10 give
        // floor(2800 / 480) = 5.
        const int64_t aligned = floorDivide (trackOffsets[t] - trackOffsets[source] + hop * firstFrame, hop);
        if (maxEnvelopeCorrelation (ownLevels, firstFrame, *tracks[source].levels, aligned, counted,
                                    options.maxLagFrames) >= options.minCorrelation)
            result.push_back ((int32_t) x);
    }
    return result;
}

float maxEnvelopeCorrelation (const std::vector<float>& a, int64_t startA, const std::vector<float>& b, int64_t startB,
                              int32_t count, int32_t maxLag)
{
    // Fewer than 8 frames or a negative lag give no correlation (-1).
    if (count < 8 || maxLag < 0)
        return -1.0f;

    const auto sizeA = (int64_t) a.size(), sizeB = (int64_t) b.size();
    // At least three quarters of the frames must overlap at a lag: count 40 needs 30 pairs.
    const int64_t minPairs = 3 * (int64_t) count / 4;
    double best = -1.0;
    bool any = false;
    for (int64_t lag = -maxLag; lag <= maxLag; ++lag)
    {
        // The pairs inside both vectors form one run of i.
        const int64_t startOther = startB + lag;
        // i is limited so that both indices stay inside their vectors. For example, startOther =
        // -3 makes the run start at i = 3.
        const int64_t from = std::max ({(int64_t) 0, -startA, -startOther});
        const int64_t to = std::min ({(int64_t) count, sizeA - startA, sizeB - startOther});
        const int64_t pairs = to - from;
        if (pairs < minPairs || pairs <= 0)
            continue;

        double sa = 0.0, sb = 0.0, saa = 0.0, sbb = 0.0, sab = 0.0;
        for (int64_t i = from; i < to; ++i)
        {
            const double va = a[(size_t) (startA + i)], vb = b[(size_t) (startOther + i)];
            sa += va;
            sb += vb;
            saa += va * va;
            sbb += vb * vb;
            sab += va * vb;
        }
        const double varA = saa - sa * sa / (double) pairs, varB = sbb - sb * sb / (double) pairs;
        // Flat envelopes have no correlation to compare and are skipped rather than dividing by
        // near zero.
        if (! (varA > 1e-9 && varB > 1e-9))
            continue;
        const double correlation = (sab - sa * sb / (double) pairs) / std::sqrt (varA * varB);
        // The first finite correlation is always taken, even when it is below -1's start value,
        // and any larger one after it replaces it.
        if (std::isfinite (correlation) && (! any || correlation > best))
        {
            best = correlation;
            any = true;
        }
    }
    return any ? (float) best : -1.0f;
}

} // namespace vl
