#pragma once

#include "session/Session.h"

#include <cstdint>
#include <vector>

namespace vl
{

/** Root mean square of `count` values, the sum of squares in double; 0 for no values. */
double rmsOf (const float* values, int64_t count);

/** Captures one speaker's room tone from the pauses between that speaker's lines (the audio ranges
    of the `lines` whose track is `track`): quarter-second pieces at least 0.1 s clear of every line
    and of every bleed range, the longest unbroken stretch of pieces near the quiet level (the lower
    quartile of their RMS, within 0.5 .. 1.41 of it; the earliest of equally long stretches), made
    into a seamless loop of at most `maxSeconds` with an equal-power crossfade at the seam.
    Returns no loop (level -200) when the track is shorter than a second, the pauses give fewer than
    four pieces, or they are digital silence. `samples` may be null. */
RoomTone makeRoomTone (const float* samples, int64_t numSamples, double rate, const std::vector<Clip>& lines,
                       int32_t track, std::vector<SampleRange> bleed, double maxSeconds);

} // namespace vl
