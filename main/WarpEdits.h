#pragma once

#include "session/Session.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vl
{

/** Adds a marker (addWarpMarker) at every word start from the first at or above low while below high
    (wordStarts sorted, recording positions): where that sample plays now, so nothing moves. An empty
    list first gets the clip's end anchors; a word start near an existing marker on either axis adds
    nothing. Returns how many markers the list gained, end anchors included. */
int addWarpMarkersAtWordStarts (std::vector<WarpMarker>& markers, const std::vector<int64_t>& wordStarts, int64_t low,
                                int64_t high, int64_t audioStart, int64_t audioEnd);

/** What pulling one clip's markers onto the grid did. */
struct GridPull
{
    int moved = 0;  // markers put on their grid line
    int left = 0;   // markers whose move would stretch a neighbouring stretch beyond 0.5 to 2 times
    int tied = 0;   // markers that stayed because a nearer marker has the same grid line
};

/** Pulls the inner markers of one clip's list (sorted by destination; the first and the last are the
    end anchors and never move) onto the grid. offset is where the clip puts destination 0 on the
    timeline; snap maps a timeline position to its grid line. A marker stays when another marker is
    nearer the same grid line (at equal distance the earlier one moves), or when its move would make
    the speech before or after it play faster than twice or slower than half its recorded speed. The
    list is normalised afterwards. A list of fewer than three markers is left alone. */
GridPull pullWarpMarkersToGrid (std::vector<WarpMarker>& markers, int64_t audioStart, int64_t audioEnd, int64_t offset,
                                const std::function<int64_t (int64_t)>& snap);

} // namespace vl
