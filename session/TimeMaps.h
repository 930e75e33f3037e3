#pragma once

#include "Session.h"
#include "TimingEngine.h"

#include <cstdint>
#include <vector>

namespace vl
{

/** Maps an Original-view position (tracks at their sync offsets, drift not applied) into the Timed
    view. Inside a placed line's original span (the first such line in clip order wins) it lands the
    same distance into that line's timed span; elsewhere on the timed end of the placed line that
    ended last at or before the position; 0 when there is none. `starts` is the Timed layout's, by
    clip index (-1 = not placed; it may be shorter than the clips). A clip naming a track with no
    sync counts at offset 0. Pure; any thread. */
int64_t originalToTimed (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                         const std::vector<int64_t>& starts, int64_t position) noexcept;

int64_t originalToTimed (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                         const TimedLayout& layout, int64_t position) noexcept;

/** The mirror image: a Timed-view position back into the Original view. */
int64_t timedToOriginal (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                         const std::vector<int64_t>& starts, int64_t position) noexcept;

int64_t timedToOriginal (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                         const TimedLayout& layout, int64_t position) noexcept;

} // namespace vl
