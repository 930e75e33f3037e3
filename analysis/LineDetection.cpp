/*
 * Turns one track's per-frame levels into clips. Each frame is first marked as speech or not, and
 * frames touched by bleed are cleared. Runs of speech then go through three steps in order: short
 * bursts are dropped, close runs are merged, and short lines are dropped. The surviving lines are
 * converted to sample positions. Finally each line's audio range is widened by pre- and post-roll,
 * bounded by its neighbours and by bleed.
 */
#include "LineDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vl
{

namespace
{
// A half-open range of frames; the merge gap is measured from one run's b to the next run's a.
struct FrameRun
{
    int64_t a = 0, b = 0; // frames a .. b - 1
};

/** A duration in milliseconds as a whole number of units of `unitSamples`, ties to even; negative
    durations count as 0. */
int64_t roundedCount (float ms, double rate, double unitSamples)
{
    // Example: 60 ms at 48000 Hz with a 480-sample hop gives 60 * 0.001 * 48000 / 480 = 6 units.
    // The result is capped at the int32 maximum.
    const double count = std::nearbyint (std::max (0.0, (double) ms) * 0.001 * rate / unitSamples);
    // A NaN fails every comparison, so it lands here.
    if (! (count >= 0.0)) // NaN
        return 0;
    return (int64_t) std::min (count, (double) std::numeric_limits<int32_t>::max());
}
} // namespace

std::vector<Clip> detectLines (const std::vector<float>& levelsDb, int32_t hop, int64_t numSamples, double rate,
                               float thresholdDb, const LineOptions& options, const std::vector<SampleRange>& bleed,
                               int32_t track, int32_t& nextId)
{
    std::vector<Clip> clips;
    if (hop <= 0 || levelsDb.empty() || ! (std::isfinite (rate) && rate > 0.0))
        return clips;

    const auto n = (int64_t) levelsDb.size();
    const int64_t total = std::max<int64_t> (0, numSamples);

    std::vector<uint8_t> speech ((size_t) n);
    for (int64_t i = 0; i < n; ++i)
        speech[(size_t) i] = levelsDb[(size_t) i] >= thresholdDb ? 1 : 0;

    // Every frame a bleed range touches; written without end + hop - 1 so no position can overflow.
    for (const auto& range : bleed)
    {
        const int64_t from = std::max<int64_t> (0, range.start / hop);
        // This is end / hop rounded up. For hop 480 and a range from 1000 to 1500, frames 2 and 3
        // are cleared.
        const int64_t past = range.end <= 0 ? 0 : range.end / hop + (range.end % hop != 0 ? 1 : 0);
        for (int64_t i = from; i < std::min (past, n); ++i)
            speech[(size_t) i] = 0;
    }

    const int64_t minBurst = std::max<int64_t> (1, roundedCount (options.minBurstMs, rate, hop));
    const int64_t mergeGap = roundedCount (options.mergeGapMs, rate, hop);
    const int64_t minLine = roundedCount (options.minLineMs, rate, hop);

    std::vector<FrameRun> merged;
    for (int64_t i = 0; i < n;)
    {
        if (speech[(size_t) i] == 0)
        {
            ++i;
            continue;
        }

        FrameRun run{ i, i };
        while (run.b < n && speech[(size_t) run.b] != 0)
            ++run.b;
        i = run.b;

        // Bursts are dropped before merging, so a lone click cannot bridge two lines.
        if (run.b - run.a < minBurst)
            continue;

        // With 10 ms frames the merge gap is 35 frames, so a pause of 20 frames joins this run to
        // the last one.
        if (! merged.empty() && run.a - merged.back().b < mergeGap)
            merged.back().b = run.b;
        else
            merged.push_back (run);
    }

    // Lines on frame boundaries, limited to the track. Levels reaching past the track (never from
    // the feature pass) would leave lines of no length there; those are not lines.
    struct Line
    {
        int64_t start, end;
    };
    std::vector<Line> lines;
    for (const auto& run : merged)
    {
        if (run.b - run.a < minLine)
            continue;
        const Line line{ std::min (total, run.a * hop), std::min (total, run.b * hop) };
        if (line.start < line.end)
            lines.push_back (line);
    }

    const int64_t preRoll = roundedCount (options.preRollMs, rate, 1.0);
    const int64_t postRoll = roundedCount (options.postRollMs, rate, 1.0);

    clips.reserve (lines.size());
    for (size_t j = 0; j < lines.size(); ++j)
    {
        const auto [start, end] = lines[j];

        int64_t lo = 0, hi = total;
        // Splitting at the midpoint keeps neighbouring clips' audio ranges from overlapping.
        if (j > 0)
            lo = std::max (lo, (start + lines[j - 1].end) / 2);
        if (j + 1 < lines.size())
            hi = std::min (hi, (end + lines[j + 1].start) / 2);
        // Every range is scanned. One that overlaps the line limits neither side.
        for (const auto& range : bleed)
        {
            if (range.end <= start)
                lo = std::max (lo, range.end);
            if (range.start >= end)
                hi = std::min (hi, range.start);
        }

        Clip clip;
        clip.id = nextId++;
        clip.track = track;
        clip.start = start;
        clip.end = end;
        // With start 48000, 80 ms pre-roll at 48 kHz (3840 samples) and lo at 46000, audioStart is
        // 46000.
        clip.audioStart = std::min (start, std::max (lo, start - preRoll));
        clip.audioEnd = std::max (end, std::min (end + postRoll, hi));
        clips.push_back (clip);
    }

    return clips;
}

} // namespace vl
