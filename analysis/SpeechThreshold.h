#pragma once

#include "session/Session.h"

#include <cstdint>
#include <vector>

namespace vl
{

/** The value at index floor ((n - 1) q), limited to 0 .. n - 1, of the levels in ascending order;
    -100 (silence) for no levels. */
float levelPercentile (std::vector<float> levels, double q);

/** A track's speech threshold in dB from its per-frame levels: 10th percentile plus a quarter of the
    spread to the 95th (at least 6 dB), no lower than 35 dB under the 95th, within -80 .. -6. Only
    levels above -99 count; with fewer than 10 of them, -45. */
float autoThreshold (const std::vector<float>& levels);

/** For a microphone that also hears another speaker: the valley between the two loudest modes of
    the level histogram (own voice and leak), when the histogram clearly has them; otherwise
    autoThreshold. */
float autoThresholdWithBleed (const std::vector<float>& levels);

/** The same where the leak's bleed regions are known (`bleed` in track samples, frames of `hop`
    samples): line detection already leaves those frames out, so the threshold need not sit above
    the leak, and a valley between voice and leak would cut the quiet ends of this speaker's own
    lines. The plain estimate over the frames outside the regions; with no region, the valley. */
float autoThresholdWithBleed (const std::vector<float>& levels, const std::vector<SampleRange>& bleed, int32_t hop);

} // namespace vl
