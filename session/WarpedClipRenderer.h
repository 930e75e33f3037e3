#pragma once

#include "Progress.h"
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

/** renderWarpedClip asking cancelled (may be empty) every 8192 output samples, a few milliseconds of
    work: once it says true the render stops there and the result is empty. */
std::vector<float> renderWarpedClipCancellable (const float* recording, int64_t recordingLength, double sampleRate,
                                                const std::vector<WarpMarker>& markers, int64_t start, int64_t end,
                                                double semitones, const CancelCheck& cancelled);

/** The same range as renderWarpedClip, quickly, for hearing a warp marker while it is dragged: a
    plain overlap-add stretcher (30 ms frames, each placed within 4 ms of where the map puts it, where
    it best continues the frame before) in place of Rubber Band, and linear interpolation for the
    transposition. Speech renders at several hundred times real time, with the roughness of a simple
    stretcher (a slight echo on long stretches, some aliasing when transposed up); commit with
    renderWarpedClip. Same contract otherwise: the same length, silence outside the recording,
    unchanged stretches exactly the recording, bounded memory for a hostile map, any thread but the
    audio thread. */
std::vector<float> renderWarpedClipPreview (const float* recording, int64_t recordingLength, double sampleRate,
                                            const std::vector<WarpMarker>& markers, int64_t start, int64_t end,
                                            double semitones);

/** Which of the two renderers a prerender uses: the full one, or the preview while a drag is live. */
enum class WarpQuality
{
    full,
    preview
};

} // namespace vl
