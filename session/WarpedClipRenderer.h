#pragma once

#include "Session.h"

#include <cstdint>
#include <vector>

namespace vl
{

/** A warped clip's audio for destination positions start .. end - 1: the recording played through
    its warp map (Rubber Band stretches or squeezes it with the pitch kept) and transposed by
    `semitones` (clamped to the clip strip's +-24.5; NaN gives 0).

    Returns max(0, end - start) samples; sample i stands for destination start + i, and recording
    samples outside 0 .. recordingLength - 1 read as silence. Untransposed, the stretches the map leaves
    unchanged are the recording itself, sample for sample, blended with the stretcher's output over
    short linear ramps (8 ms) next to warped ones; a list whose markers all map to themselves gives
    the recording.

    A hostile map costs bounded memory and time: nothing is sized by the source span the markers
    cover, and no more than 64 input samples per output sample reach the stretcher (a steeper squeeze
    skips input). A range longer than 2^31 samples, or one whose memory can't be had, gives an empty
    result. Builds its own stretcher per call and keeps nothing, so any number of threads may call it
    at once; never the audio thread.
*/
std::vector<float> renderWarpedClip (const float* recording, int64_t recordingLength, double sampleRate,
                                     const std::vector<WarpMarker>& markers, int64_t start, int64_t end,
                                     double semitones);

} // namespace vl
