/*
 * Lays out the Timed view by placing each kept line in order of its synced start. Its start comes
 * from the silence between it and the chain (the line that last carried the timing), reshaped by
 * the rules: lead-in, pause cap, reply range and overlap fix. Track sync maps every track position
 * onto one timeline first, so ordering and gaps are measured in synced samples. Silence left by
 * struck, cut lines is taken out of a gap before the rules see it, using the spans from
 * findCutSpans. Locks and hold shifts then override the rule position, and each placed line
 * decides whether it becomes the new chain.
 */
#include "TimingEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace vl
{

int64_t applyTrackSync (const TrackSync& sync, int64_t t) noexcept
{
    // Drift scales with the distance from driftCentre and is rounded to whole samples; offset 100,
    // drift 0.001, driftCentre 0 and t 48000 give 48000 + 100 + 48 = 48148.
    return t + sync.offset + std::llrint ((double) (t - sync.driftCentre) * sync.drift);
}

int64_t syncedPosition (const std::vector<TrackSync>& syncs, int64_t track, int64_t t) noexcept
{
    // Negative or too-large track indices fall through to t, so clips on tracks without a sync
    // entry keep their own positions.
    return track >= 0 && track < (int64_t) syncs.size() ? applyTrackSync (syncs[(size_t) track], t) : t;
}

bool lessBySyncedStart::operator() (size_t i, size_t j) const noexcept
{
    const auto& a = clips[i];
    const auto& b = clips[j];
    const auto sa = syncedPosition (syncs, a.track, a.start);
    const auto sb = syncedPosition (syncs, b.track, b.start);
    // Equal synced starts break by track only, and equal tracks compare as equivalent, which is
    // why the header asks for a stable sort.
    return sa != sb ? sa < sb : a.track < b.track;
}

int64_t ruleSamples (double seconds, double sampleRate) noexcept
{
    // Negative seconds become 0, and NaN seconds or a non-positive or NaN sample rate make the
    // product fail the check below and give 0.
    const double samples = (seconds > 0.0 ? seconds : 0.0) * sampleRate;

    if (! (samples > 0.0))
        return 0;

    // Keeps absurd rule values from overflowing the positions they are added to.
    return std::llrint (std::min (samples, 1.0e15));
}

namespace
{
    // A piece of a struck, cut line's synced audio range that no other track's playing audio
    // covers, tagged with the cut line's track.
    struct CutSpan
    {
        int64_t start, end;
        int32_t track;
    };

    /** (synced start, track, index) sorts exactly as a stable sort by lessBySyncedStart. */
    struct LineKey
    {
        int64_t syncedStart;
        int32_t track;
        uint32_t index;
    };

    // The synced audio extent of one playing line, with its track and clip index.
    struct AudioRange
    {
        int64_t start, end;  // synced
        int32_t track;
        uint32_t index;
    };

    /** Sorts a nearly sorted vector by insertion, falling back to std::sort when it turns out not
        to be nearly sorted. */
    template <typename T, typename Less>
    void sortNearlySorted (std::vector<T>& v, Less less)
    {
        // Each shift of an element counts as a move; past 8 moves per element plus 64, the input
        // is treated as unsorted.
        size_t moves = 0;
        const size_t budget = 8 * v.size() + 64;

        for (size_t i = 1; i < v.size(); ++i)
        {
            T value = v[i];
            size_t j = i;
            for (; j > 0 && less (value, v[j - 1]); --j)
            {
                v[j] = v[j - 1];
                if (++moves > budget)
                {
                    // The shift just made left v[j - 1] duplicated in v[j] and value held nowhere,
                    // so value goes back into v[j - 1] to keep the vector a permutation before the
                    // full sort.
                    v[j - 1] = value;
                    std::sort (v.begin(), v.end(), less);
                    return;
                }
            }
            v[j] = value;
        }
    }

    /** Stretches of the Original view that were cut out and during which nobody else speaks,
        sorted by start, then end. `lineOrder` holds the clips that play, by synced start. */
    std::vector<CutSpan> findCutSpans (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                                       const std::vector<LineKey>& lineOrder)
    {
        std::vector<CutSpan> result;

        // Without a struck, cut clip there is nothing to subtract, so the common case skips
        // building the range index.
        const bool anyCut = std::any_of (clips.begin(), clips.end(), [] (const Clip& c) { return c.struck && c.cut; });
        if (! anyCut)
            return result;

        // The audio that still plays, sorted by start, with a running maximum of ends so that only
        // the ranges that can touch a cut clip are visited. Lines in synced order are nearly in
        // order of their audio starts already.
        std::vector<AudioRange> kept;
        kept.reserve (lineOrder.size());
        for (const auto& key : lineOrder)
        {
            const auto& o = clips[key.index];
            kept.push_back ({ syncedPosition (syncs, o.track, o.audioStart),
                              syncedPosition (syncs, o.track, o.audioEnd), o.track, key.index });
        }

        sortNearlySorted (kept, [] (const AudioRange& a, const AudioRange& b)
                          { return std::tie (a.start, a.index) < std::tie (b.start, b.index); });

        // maxEndSoFar never decreases, which lets upper_bound find the first range whose prefix
        // could reach past a cut clip's start.
        std::vector<int64_t> maxEndSoFar (kept.size());
        int64_t running = std::numeric_limits<int64_t>::min();
        for (size_t i = 0; i < kept.size(); ++i)
            maxEndSoFar[i] = running = std::max (running, kept[i].end);

        std::vector<const AudioRange*> touching;
        std::vector<std::pair<int64_t, int64_t>> spans, next;

        for (const auto& u : clips)
        {
            if (! (u.struck && u.cut))
                continue;

            const int64_t a = syncedPosition (syncs, u.track, u.audioStart);
            const int64_t b = syncedPosition (syncs, u.track, u.audioEnd);

            // Every piece stays inside [a, b), so only ranges starting before b and ending after a
            // can cut into it; they are applied in clip-index order.
            touching.clear();
            // Every range before first ends at or before a, so none of them can overlap [a, b).
            auto first = std::upper_bound (maxEndSoFar.begin(), maxEndSoFar.end(), a) - maxEndSoFar.begin();
            // Ranges on the cut clip's own track are skipped; only another track's playing audio
            // keeps a cut stretch from counting as removed silence.
            for (auto k = (size_t) first; k < kept.size() && kept[k].start < b; ++k)
                if (kept[k].end > a && kept[k].track != u.track)
                    touching.push_back (&kept[k]);

            std::sort (touching.begin(), touching.end(), [] (const AudioRange* x, const AudioRange* y)
                       { return x->index < y->index; });

            // Each touching range is subtracted from the pieces: [100, 500) minus [200, 300)
            // leaves [100, 200) and [300, 500), and a range covering a whole piece drops it.
            spans.assign (1, { a, b });
            for (const auto* o : touching)
            {
                next.clear();
                for (const auto& [sa, sb] : spans)
                {
                    if (o->end <= sa || o->start >= sb)
                    {
                        next.push_back ({ sa, sb });
                        continue;
                    }
                    if (o->start > sa)
                        next.push_back ({ sa, o->start });
                    if (o->end < sb)
                        next.push_back ({ o->end, sb });
                }
                spans.swap (next);
            }

            for (const auto& [sa, sb] : spans)
                result.push_back ({ sa, sb, u.track });
        }

        // Sorted by start, so computeTimedLayout can walk the spans with a running maximum of
        // ends, just as kept is walked here.
        std::sort (result.begin(), result.end(), [] (const CutSpan& x, const CutSpan& y)
                   { return std::tie (x.start, x.end) < std::tie (y.start, y.end); });
        return result;
    }
} // namespace

TimedLayout computeTimedLayout (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                                const TimingRules& rules, double sampleRate)
{
    TimedLayout layout;
    // Struck and empty clips keep -1, so TimedLayout::isPlaced reports them as unplaced.
    layout.starts.assign (clips.size(), -1);

    const int64_t minReplyS = ruleSamples (rules.minReply, sampleRate);
    // Raising maxReply to at least minReply keeps the std::clamp used for replies valid.
    const int64_t maxReplyS = std::max (minReplyS, ruleSamples (rules.maxReply, sampleRate));
    const int64_t fixS = ruleSamples (rules.fixOverlap, sampleRate);
    const int64_t leadInS = ruleSamples (rules.leadIn, sampleRate);
    const int64_t maxPauseS = ruleSamples (rules.maxPause, sampleRate);

    std::vector<LineKey> order;
    order.reserve (clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& c = clips[i];
        if (! c.struck && c.end > c.start)
            order.push_back ({ syncedPosition (syncs, c.track, c.start), c.track, (uint32_t) i });
    }

    if (order.empty())
        return layout;

    // This key order equals a stable sort by lessBySyncedStart, so lines starting together on one
    // track keep clip order.
    std::sort (order.begin(), order.end(), [] (const LineKey& a, const LineKey& b)
               { return std::tie (a.syncedStart, a.track, a.index) < std::tie (b.syncedStart, b.track, b.index); });

    const auto cutSpans = findCutSpans (clips, syncs, order);
    // Prefix maximum of span ends, used like maxEndSoFar in findCutSpans to skip spans that end
    // before the chain does.
    std::vector<int64_t> cutMaxEndSoFar (cutSpans.size());
    {
        int64_t running = std::numeric_limits<int64_t>::min();
        for (size_t i = 0; i < cutSpans.size(); ++i)
            cutMaxEndSoFar[i] = running = std::max (running, cutSpans[i].end);
    }

    // The chain is the line that last carried the timing: each next gap is measured from its
    // synced end, and its timed end and track decide how the rules apply.
    bool hasChain = false;
    int64_t chainOriginalEnd = 0, chainTimedEnd = 0;
    int32_t chainTrack = -1;
    int64_t maxEnd = 0;

    for (const auto& key : order)
    {
        const auto& c = clips[key.index];
        const int64_t y = key.syncedStart;
        const int64_t len = c.end - c.start;
        const int64_t syncedEnd = y + len;
        const int64_t head = c.headLength();

        int64_t l;
        if (! hasChain)
        {
            // The first line gets the lead-in, but never more than its original start: a lead-in
            // of 24000 with y 10000 gives 10000.
            l = std::min (leadInS, y);
        }
        else
        {
            // The original silence between the chain's end and this line; a negative value means
            // the line overlapped the chain.
            int64_t gap = y - chainOriginalEnd;

            if (gap > 0 && ! cutSpans.empty())
            {
                // Spans that end at or before the chain's end cannot take anything out; skip them.
                auto k = (size_t) (std::upper_bound (cutMaxEndSoFar.begin(), cutMaxEndSoFar.end(), chainOriginalEnd)
                                   - cutMaxEndSoFar.begin());
                // cursor keeps spans that overlap one another from being counted twice. With the
                // chain ending at 1000, y at 5000 and spans [2000, 3000) and [2500, 3500), sum is
                // 1000 + 500 and gap becomes 2500.
                int64_t cursor = chainOriginalEnd, sum = 0;

                for (; k < cutSpans.size() && cutSpans[k].start < y; ++k)
                {
                    const auto& span = cutSpans[k];
                    // Only silence cut from the chain's speaker or from this line's speaker
                    // shortens the gap.
                    if (span.track != chainTrack && span.track != c.track)
                        continue;

                    const int64_t lo = std::max (span.start, cursor);
                    const int64_t hi = std::min (span.end, y);
                    if (hi > lo)
                    {
                        sum += hi - lo;
                        cursor = hi;
                    }
                }

                gap -= sum;
            }

            if (gap < 0)
            {
                // An overlap is fixed only between different tracks, when its depth is within
                // fixOverlap and the line outlasts the chain. A fixed line starts minReply after
                // the chain; otherwise it keeps its original overlap depth against the chain's
                // timed end.
                const bool fixed = c.track != chainTrack && -gap <= fixS && syncedEnd > chainOriginalEnd;
                l = fixed ? chainTimedEnd + minReplyS : chainTimedEnd + gap;
            }
            else if (c.track == chainTrack)
            {
                int64_t pauseS = maxPauseS;
                // A track's non-negative maxPause overrides the global pause cap.
                if (c.track >= 0 && c.track < (int32_t) syncs.size() && syncs[(size_t) c.track].maxPause >= 0.0f)
                    pauseS = ruleSamples (syncs[(size_t) c.track].maxPause, sampleRate);
                // Same-speaker pauses are only shortened, never lengthened.
                l = chainTimedEnd + std::min (gap, pauseS);
            }
            else
            {
                // Replies are pulled into [minReply, maxReply] from both sides, so a gap of 0
                // becomes minReply.
                l = chainTimedEnd + std::clamp (gap, minReplyS, maxReplyS);
            }
        }

        // No line is placed before its headLength().
        const int64_t ruleStart = std::max (l, head);
        int64_t placed = ruleStart;
        // A lock wins over a hold shift, and a hold shift moves the line relative to where the
        // rules put it.
        if (c.locked)
            placed = std::max (c.lockedAt, head);
        else if (c.holdShift != 0)
            placed = std::max (ruleStart + c.holdShift, head);

        layout.starts[key.index] = placed;
        const int64_t placedEnd = placed + len;
        // Audio running past the line's end counts toward the view's length.
        maxEnd = std::max (maxEnd, placedEnd + (c.audioEnd - c.end));

        if (c.locked && c.detached)
        {
            // A locked, detached line extends the chain with the timed end the rules would have
            // given it, not its lock, so later lines keep the rule timing; pasted ones never move
            // the chain.
            if (! c.pasted && (! hasChain || syncedEnd > chainOriginalEnd))
            {
                hasChain = true;
                chainOriginalEnd = syncedEnd;
                chainTimedEnd = ruleStart + len;
                chainTrack = c.track;
            }
        }
        else
        {
            // Lines that end inside the chain in the original leave it alone, so a short
            // interjection during a long line does not reset the timing. A locked line carries
            // once its placed end reaches the chain's timed end.
            const bool carries = ! hasChain || (c.locked ? placedEnd >= chainTimedEnd : syncedEnd > chainOriginalEnd);
            if (carries)
            {
                hasChain = true;
                chainOriginalEnd = syncedEnd;
                chainTimedEnd = placedEnd;
                chainTrack = c.track;
            }
        }
    }

    // The tail is added after the last audio end; with no kept line the function has already
    // returned a length of 0.
    layout.length = maxEnd + ruleSamples (rules.tail, sampleRate);
    return layout;
}

} // namespace vl
