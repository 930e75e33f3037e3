#pragma once

#include "session/Session.h"
#include "session/TimingEngine.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vl
{

/** Spans [start, end) of sample positions, each naming an index, sorted by start so that the spans
    near a position are found without visiting the others. */
class SpanList
{
public:
    struct Span
    {
        int64_t start = 0, end = 0;
        int index = -1;
    };

    void assign (std::vector<Span> newSpans);
    bool empty() const noexcept { return spans.empty(); }

    /** Calls fn (index) for every span with start <= hi and end > lo, in no particular order. */
    template <typename Fn>
    void forEachTouching (int64_t lo, int64_t hi, Fn&& fn) const
    {
        auto i = (size_t) (std::upper_bound (spans.begin(), spans.end(), hi,
                                             [] (int64_t v, const Span& s) { return v < s.start; })
                           - spans.begin());
        // reach[i] is the latest end among spans 0..i, so nothing further back can end after lo.
        while (i > 0 && reach[i - 1] > lo)
        {
            --i;
            if (spans[i].end > lo)
                fn (spans[i].index);
        }
    }

    /** Calls fn (index) for every span with lo < start < hi. */
    template <typename Fn>
    void forEachStartingIn (int64_t lo, int64_t hi, Fn&& fn) const
    {
        auto it = std::upper_bound (spans.begin(), spans.end(), lo,
                                    [] (int64_t v, const Span& s) { return v < s.start; });
        for (; it != spans.end() && it->start < hi; ++it)
            fn (it->index);
    }

private:
    std::vector<Span> spans;
    std::vector<int64_t> reach;
};

/** What the timeline's hit tests look clips up in, built once per shown layout: each clip's line
    start on the shown timeline, per track the placed clips' audio on the timeline, and per track the
    audio spans that track-tied markers follow. Building costs O(n log n) in the clips. */
class TimelineIndex
{
public:
    /** What the index was built from; a different key means it is stale. */
    struct Key
    {
        const Session* session = nullptr;
        const TimedLayout* layout = nullptr;
        bool timed = false;
        uint64_t generation = 0;
        const Clip* clips = nullptr;
        size_t clipCount = 0, trackCount = 0, syncCount = 0;
        const int64_t* starts = nullptr;
        size_t startCount = 0;

        bool operator== (const Key&) const = default;
    };

    static Key keyFor (const Session* session, const TimedLayout* layout, bool timed, uint64_t generation);

    /** Rebuilds for this session and view. In the Timed view a missing layout places nothing. */
    void build (const Session& session, const TimedLayout* layout, bool timed);
    void clear();

    /** The line start on the shown timeline; -1 when the clip isn't placed or doesn't exist. */
    int64_t lineStart (int clip) const noexcept
    {
        return clip >= 0 && (size_t) clip < starts.size() ? starts[(size_t) clip] : -1;
    }

    /** Placed clips (left-out ones included) by their audio on the shown timeline. */
    const SpanList& timelineSpans (int track) const noexcept;
    /** Placed clips that are not left out, by their audio in the track's own positions. */
    const SpanList& sourceSpans (int track) const noexcept;

    /** Left-out clips by where their mark stands on the shown timeline, sorted; made on first use. */
    const std::vector<std::pair<int64_t, int>>& leftOutMarks() const;
    /** Where a left-out clip's mark stands: its Original line start, mapped into the Timed view
        when there is a layout. -1 for no such clip. */
    int64_t leftOutMarkPosition (int clip) const;

private:
    const Session* session = nullptr;
    const TimedLayout* layout = nullptr;
    bool timed = false;
    std::vector<int64_t> starts;
    std::vector<SpanList> byTimeline, bySource;
    mutable std::vector<std::pair<int64_t, int>> marks;
    mutable bool marksMade = false;
};

} // namespace vl
