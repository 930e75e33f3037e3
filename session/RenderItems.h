#pragma once

#include "Session.h"
#include "TimingEngine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vl
{

/** 10^(dB / 20) in single precision; exactly 0 dB gives exactly 1. */
float dbToGain (float dB) noexcept;

/** The one fade law: the gain of a fade at fraction t (clamped to 0..1) of its length.

    A pivot other than exactly 0.5 (clamped to 0.02..0.98) moves the fade's midpoint there; the shape
    is a smoothstep raised to 2^(-2 curve), so positive curves rise early and curve 0.5 is the square
    root of the smoothstep. A fade-in is evaluated at (i + 0.5) / fadeIn, a fade-out at
    (length - i - 0.5) / fadeOut; curve 0.5 with pivot 0.5 on both sides of an overlap is an
    equal-power crossfade. Pure; any thread.
*/
double fadeCurve (double t, float curve, float pivot) noexcept;

/** One piece of a track's recording placed on the timeline. All positions are in samples at the
    session rate. */
struct RenderItem
{
    int64_t source = 0;       // first sample in the track's frame (a warped clip's destination frame)
    int64_t destination = 0;  // timeline position of the first sample
    int64_t length = 0;       // 0 renders nothing
    int64_t fadeIn = 0;       // from the item's start
    int64_t fadeOut = 0;      // back from its end
    float fadeInCurve = 0.0f;
    float fadeOutCurve = 0.0f;
    float fadeInPivot = 0.5f;
    float fadeOutPivot = 0.5f;
    float gain = 1.0f;   // linear
    int32_t pitch = 0;   // cents
    std::vector<WarpMarker> warp;
    int64_t audioStart = 0;  // the clip's audio range clamped to the track: what a prerender covers
    int64_t audioEnd = 0;
    std::shared_ptr<const std::vector<float>> prerendered;  // replaces the recording when set; immutable
    int64_t prerenderStart = 0;  // source position of prerendered's first sample
};

/** One track's items in the Timed layout, sorted by destination.

    Every placed clip of `track` becomes one item covering its audio range clamped to 0..trackLength,
    placed so that the line's start lands on its Timed start. Both fades are at least
    min(minFade, length / 2); longer fades of the clip are kept. Overlapping neighbours are joined:
    at the same alignment (the same recording at the same place) the later item's head is cut, so
    nothing plays twice; at different alignments they get an equal-power crossfade over the overlap.
    Message thread or export preparation; allocates only the result.
*/
std::vector<RenderItem> buildTimedItems (const std::vector<Clip>& clips, const std::vector<int64_t>& timedStarts,
                                         int32_t track, int64_t trackLength, int64_t minFade);

std::vector<RenderItem> buildTimedItems (const std::vector<Clip>& clips, const TimedLayout& layout,
                                         int32_t track, int64_t trackLength, int64_t minFade);

/** The Original layout of one track: the whole recording at `offset`, with no fades, gain 1 and an
    empty audio range (so it is never prerendered). Empty when trackLength <= 0. */
std::vector<RenderItem> buildOriginalItems (int64_t offset, int64_t trackLength);

} // namespace vl
