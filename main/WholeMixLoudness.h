#pragma once

#include "session/RenderPlan.h"

#include <functional>

namespace vl
{

/** The loudness of a whole rendered mix. -100 stands for no value; the range for none is 0. */
struct WholeMixLoudness
{
    float integrated = -100.0f;    // LUFS
    float loudnessRange = 0.0f;    // LU
    float maxShortTerm = -100.0f;  // LUFS
    float maxMomentary = -100.0f;  // LUFS
    float truePeak = -100.0f;      // dBTP
};

/** Samples rendered and measured at a time. */
inline constexpr int wholeMixBlock = 32768;

/** Renders the plan from 0 to its length in blocks of wholeMixBlock samples and hands each block to
    take (left, right, sample count). shouldStop (may be empty) is asked before every block: when it
    says true the rendering ends there and false is returned. Allocates its buffers once, before the
    first block. Any thread (the plan is immutable). */
bool renderMixInBlocks (const RenderPlan& plan, const std::function<bool()>& shouldStop,
                        const std::function<void (const float* left, const float* right, int n)>& take);

/** Renders the plan from 0 to its length in blocks of wholeMixBlock samples and measures it as
    EBU R128 does. shouldStop is asked before every block and once more after the last: when it says
    true the measurement is abandoned and false returned, leaving out untouched. Allocates its
    buffers and its meter once, before the first block. A plan of length 0, or at a rate the meter
    refuses, gives the empty readings. Any thread (the plan is immutable). */
bool measureWholeMix (const RenderPlan& plan, const std::function<bool()>& shouldStop, WholeMixLoudness& out);

} // namespace vl
