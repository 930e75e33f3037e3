#include "main/WarpEdits.h"

#include "session/WarpMap.h"

#include <algorithm>
#include <cstdlib>

namespace vl
{

int addWarpMarkersAtWordStarts (std::vector<WarpMarker>& markers, const std::vector<int64_t>& wordStarts, int64_t low,
                                int64_t high, int64_t audioStart, int64_t audioEnd)
{
    const auto before = markers.size();

    for (auto w = std::lower_bound (wordStarts.begin(), wordStarts.end(), low); w != wordStarts.end() && *w < high; ++w)
        addWarpMarker (markers, *w, audioStart, audioEnd);

    return (int) (markers.size() - before);
}

GridPull pullWarpMarkersToGrid (std::vector<WarpMarker>& markers, int64_t audioStart, int64_t audioEnd, int64_t offset,
                                const std::function<int64_t (int64_t)>& snap)
{
    GridPull pull;
    const size_t n = markers.size();
    if (n < 3)
        return pull;

    // Every target from the destinations as they were: on the timeline, snapped, and back.
    std::vector<int64_t> target (n);
    for (size_t k = 0; k < n; ++k)
        target[k] = snap (markers[k].destination + offset) - offset;

    const auto distance = [&] (size_t k) { return std::abs (target[k] - markers[k].destination); };

    for (size_t k = 1; k + 1 < n; ++k)
    {
        const auto& m = markers[k];
        if (m.destination <= audioStart || m.destination >= audioEnd || target[k] == m.destination)
            continue;

        // Two markers bound for one grid line: the nearer one goes, the earlier one at equal distance.
        // The earlier marker's distance is measured from where this pass may already have put it.
        if ((k >= 2 && target[k - 1] == target[k] && distance (k - 1) <= distance (k))
            || (k + 2 < n && target[k + 1] == target[k] && distance (k + 1) < distance (k)))
        {
            ++pull.tied;
            continue;
        }

        // Beyond twice or half the recorded speed on either side the stretch no longer sounds clean;
        // a target at or past a neighbour would also reverse the speech.
        const auto& previous = markers[k - 1];
        const auto& next = markers[k + 1];
        const auto sourceBefore = m.source - previous.source, sourceAfter = next.source - m.source;
        if (sourceBefore <= 0 || sourceAfter <= 0)
        {
            ++pull.left;
            continue;
        }

        const double before = (double) (target[k] - previous.destination) / (double) sourceBefore;
        const double after = (double) (next.destination - target[k]) / (double) sourceAfter;
        if (before < 0.5 || before > 2.0 || after < 0.5 || after > 2.0)
        {
            ++pull.left;
            continue;
        }

        markers[k].destination = target[k];
        ++pull.moved;
    }

    normaliseWarpMarkers (markers);
    return pull;
}

} // namespace vl
