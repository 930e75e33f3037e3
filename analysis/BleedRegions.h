#pragma once

#include "LeakDetection.h"

#include "session/Session.h"

#include <cstdint>
#include <vector>

namespace vl
{

/** Stretches of a track where its microphone hears another speaker's leak and not its own speaker. */
struct BleedRegions
{
    int32_t hop = 0;                  // samples per frame the regions were computed with
    std::vector<SampleRange> regions; // track positions, sorted, not overlapping
};

struct BleedOptions
{
    float sensitivity = 50.0f; // 0..100; the own-voice margin is 4 + 0.12 x sensitivity dB
};

/** Turns a found leak's per-frame prediction into sample ranges: frames where the predicted leak
    stands 6 dB above the floor, less the frames (and a margin around them) where the track's own
    speaker is talking. Nothing for a leak that was not found, a hop or rate that is not positive. */
BleedRegions findBleedRegions (const LeakResult& leak, int32_t hop, int64_t trackLength, double rate,
                               const BleedOptions& options);

} // namespace vl
