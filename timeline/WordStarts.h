#pragma once

#include <cstdint>
#include <vector>

namespace vl
{

/** Where words start in samples [0, min(count, end)) of one recording at sampleRate: onsets where the
    4 ms frame energy (8 ms windows) rises at least 9 dB above the level of the 12 to 44 ms before,
    within 45 dB of the loudest frame, each moved back (at most 24 ms) to where the rise began, and at
    least 120 ms apart. Strictly increasing sample positions; empty for silence, fewer than 8 frames
    or an unusable rate. Costs one pass of squares over the samples plus a few over the frames.
    Any thread. */
std::vector<int64_t> detectWordStarts (const float* samples, int64_t count, double sampleRate, int64_t end);

} // namespace vl
