#include "main/WholeMixLoudness.h"

#include "audio/LoudnessMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vl
{

bool renderMixInBlocks (const RenderPlan& plan, const std::function<bool()>& shouldStop,
                        const std::function<void (const float* left, const float* right, int n)>& take)
{
    juce::ScopedNoDenormals noDenormals;
    std::vector<float> left ((size_t) wholeMixBlock), right ((size_t) wholeMixBlock), work ((size_t) wholeMixBlock);

    for (int64_t position = 0; position < plan.length; position += wholeMixBlock)
    {
        if (shouldStop && shouldStop())
            return false;

        const auto n = (int32_t) std::min<int64_t> (plan.length - position, wholeMixBlock);
        plan.render (position, n, left.data(), right.data(), work.data(), nullptr);
        take (left.data(), right.data(), n);
    }
    return true;
}

bool measureWholeMix (const RenderPlan& plan, const std::function<bool()>& shouldStop, WholeMixLoudness& out)
{
    const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };

    // The meter holds its histograms inline (tens of KB): on the heap, not on a pool thread's stack.
    auto meter = std::make_unique<LoudnessMeter>();
    if (meter->prepare (plan.sampleRate))
    {
        if (! renderMixInBlocks (plan, shouldStop, [&meter] (const float* left, const float* right, int n)
                                 { meter->process (left, right, n); }))
            return false;
        meter->finish();
    }
    else
    {
        // A rate no meter takes: nothing can be measured, which is still an answer.
        meter->reset();
    }

    // Asked once more: a job superseded during its last block reports nothing.
    if (stopped())
        return false;

    out.integrated = meter->getIntegrated();
    out.loudnessRange = meter->getLoudnessRange();
    out.maxShortTerm = meter->getMaxShortTerm();
    out.maxMomentary = meter->getMaxMomentary();
    out.truePeak = meter->getTruePeakDb();
    return true;
}

} // namespace vl
