#include "TimeMaps.h"

#include <algorithm>

namespace vl
{

namespace
{
int64_t offsetOf (const std::vector<TrackSync>& syncs, int32_t track) noexcept
{
    return track >= 0 && (size_t) track < syncs.size() ? syncs[(size_t) track].offset : 0;
}

enum class Direction
{
    originalToTimed,
    timedToOriginal
};

// Both maps walk the placed lines once: a position inside a line's span on the "from" side maps to
// the same distance into its span on the other side (first line in clip order wins); otherwise to
// the other-side end of the line whose "from" end is the latest at or before the position.
int64_t mapPosition (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                     const std::vector<int64_t>& starts, int64_t a, Direction direction) noexcept
{
    int64_t best = -1;
    int64_t result = 0;
    const size_t placedCount = std::min (clips.size(), starts.size());

    for (size_t i = 0; i < placedCount; ++i)
    {
        if (starts[i] < 0)
            continue;

        const auto& clip = clips[i];
        const int64_t length = clip.end - clip.start;
        const int64_t original = offsetOf (syncs, clip.track) + clip.start;
        const int64_t timed = starts[i];

        const int64_t fromStart = direction == Direction::originalToTimed ? original : timed;
        const int64_t toStart = direction == Direction::originalToTimed ? timed : original;
        const int64_t fromEnd = fromStart + length;

        if (fromStart <= a && a < fromEnd)
            return toStart + (a - fromStart);

        if (a >= fromEnd && fromEnd > best)
        {
            best = fromEnd;
            result = toStart + length;
        }
    }

    return result;
}
} // namespace

int64_t originalToTimed (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                         const std::vector<int64_t>& starts, int64_t position) noexcept
{
    return mapPosition (clips, syncs, starts, position, Direction::originalToTimed);
}

int64_t originalToTimed (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                         const TimedLayout& layout, int64_t position) noexcept
{
    return originalToTimed (clips, syncs, layout.starts, position);
}

int64_t timedToOriginal (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                         const std::vector<int64_t>& starts, int64_t position) noexcept
{
    return mapPosition (clips, syncs, starts, position, Direction::timedToOriginal);
}

int64_t timedToOriginal (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                         const TimedLayout& layout, int64_t position) noexcept
{
    return timedToOriginal (clips, syncs, layout.starts, position);
}

} // namespace vl
