/*
 * Builds and caches the lookup tables the timeline's hit tests use. build first works out each
 * clip's line start on the shown timeline: from the layout in the Timed view, otherwise from the
 * track's sync offset plus the clip's start. It then collects per track the placed clips' audio
 * spans by timeline position and, without struck clips, by source position, and SpanList::assign
 * sorts each list. keyFor records the inputs (pointers, counts, a generation) so a caller can
 * compare keys and rebuild only when they differ. The left-out marks are made on first request and
 * dropped by clear, which build calls first.
 */
#include "TimelineIndex.h"

#include "session/TimeMaps.h"

namespace vl
{

void SpanList::assign (std::vector<Span> newSpans)
{
    // Sorted by start, then by index, so spans with equal starts always come out in the same
    // order.
    spans = std::move (newSpans);
    std::sort (spans.begin(), spans.end(),
               [] (const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.index < b.index; });

    // reach is the running maximum of the ends. Example: ends 50, 30, 80 give reach 50, 50, 80, so
    // forEachTouching can stop walking back once reach is no longer past lo.
    reach.resize (spans.size());
    // Starting at INT64_MIN lets the first span's end always win.
    int64_t latest = INT64_MIN;
    for (size_t i = 0; i < spans.size(); ++i)
        reach[i] = latest = std::max (latest, spans[i].end);
}

TimelineIndex::Key TimelineIndex::keyFor (const Session* session, const TimedLayout* layout, bool timed,
                                          uint64_t generation)
{
    Key key;
    key.session = session;
    key.layout = layout;
    key.timed = timed;
    key.generation = generation;
    if (session != nullptr)
    {
        // These pointers and counts change when the vectors grow or reallocate, so the key changes
        // too even when the session object is the same.
        key.clips = session->edit.clips.data();
        key.clipCount = session->edit.clips.size();
        key.trackCount = session->tracks.size();
        key.syncCount = session->edit.syncs.size();
    }
    if (layout != nullptr)
    {
        key.starts = layout->starts.data();
        key.startCount = layout->starts.size();
    }
    return key;
}

void TimelineIndex::clear()
{
    session = nullptr;
    layout = nullptr;
    starts.clear();
    byTimeline.clear();
    bySource.clear();
    marks.clear();
    marksMade = false;
}

void TimelineIndex::build (const Session& s, const TimedLayout* l, bool t)
{
    clear();
    session = &s;
    layout = l;
    timed = t;

    const auto& clips = s.edit.clips;
    const auto& syncs = s.edit.syncs;
    const size_t trackCount = s.tracks.size();

    // -1 means not placed, and such clips go into no span list.
    starts.assign (clips.size(), -1);
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& c = clips[i];
        if (timed)
        {
            // Without a layout, the Timed view places no clip.
            if (layout != nullptr && layout->isPlaced ((int64_t) i))
                starts[i] = layout->starts[i];
        }
        else
        {
            // A clip whose track has no sync entry takes offset 0.
            const int64_t offset = c.track >= 0 && (size_t) c.track < syncs.size() ? syncs[(size_t) c.track].offset : 0;
            starts[i] = offset + c.start;
        }
    }

    std::vector<std::vector<SpanList::Span>> timeline (trackCount), source (trackCount);
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& c = clips[i];
        if (c.track < 0 || (size_t) c.track >= trackCount || starts[i] < 0)
            continue;

        // Example: line start 10000, start 200, audioStart 500 and audioEnd 1500 give a timeline
        // span from 10300 to 11300 and a source span from 500 to 1500.
        const int64_t left = starts[i] + c.audioStart - c.start;
        timeline[(size_t) c.track].push_back ({ left, left + c.audioEnd - c.audioStart, (int) i });
        // Struck clips stay in the timeline spans but are left out of the source spans.
        if (! c.struck)
            source[(size_t) c.track].push_back ({ c.audioStart, c.audioEnd, (int) i });
    }

    byTimeline.resize (trackCount);
    bySource.resize (trackCount);
    for (size_t t = 0; t < trackCount; ++t)
    {
        byTimeline[t].assign (std::move (timeline[t]));
        bySource[t].assign (std::move (source[t]));
    }
}

const SpanList& TimelineIndex::timelineSpans (int track) const noexcept
{
    // A track out of range gets one shared empty list, so callers can iterate without checking.
    static const SpanList none;
    return track >= 0 && (size_t) track < byTimeline.size() ? byTimeline[(size_t) track] : none;
}

const SpanList& TimelineIndex::sourceSpans (int track) const noexcept
{
    static const SpanList none;
    return track >= 0 && (size_t) track < bySource.size() ? bySource[(size_t) track] : none;
}

int64_t TimelineIndex::leftOutMarkPosition (int clip) const
{
    if (session == nullptr || clip < 0 || (size_t) clip >= session->edit.clips.size())
        return -1;

    const auto& c = session->edit.clips[(size_t) clip];
    const auto& syncs = session->edit.syncs;
    const int64_t offset = c.track >= 0 && (size_t) c.track < syncs.size() ? syncs[(size_t) c.track].offset : 0;
    const int64_t original = offset + c.start;
    // In the Timed view the Original position is mapped through the layout; otherwise it is
    // returned as is.
    if (timed && layout != nullptr)
        return originalToTimed (session->edit.clips, syncs, *layout, original);
    return original;
}

const std::vector<std::pair<int64_t, int>>& TimelineIndex::leftOutMarks() const
{
    if (! marksMade && session != nullptr)
    {
        // Each Timed mark walks the layout once; only made when the ruler is asked.
        const auto& clips = session->edit.clips;
        // Each struck clip becomes a (position, index) pair. Sorting orders them by position, then
        // by index, which the lower_bound in paintLeftOutMarks relies on.
        for (size_t i = 0; i < clips.size(); ++i)
            if (clips[i].struck)
                marks.emplace_back (leftOutMarkPosition ((int) i), (int) i);
        std::sort (marks.begin(), marks.end());
    }
    // Set even when there is no session; clear, which build calls, resets it.
    marksMade = true;
    return marks;
}

} // namespace vl
