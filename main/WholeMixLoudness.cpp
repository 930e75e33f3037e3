#include "main/WholeMixLoudness.h"

#include "audio/LoudnessMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vl
{

bool measureWholeMix (const RenderPlan& plan, const std::function<bool()>& shouldStop, WholeMixLoudness& out)
{
    const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };

    juce::ScopedNoDenormals noDenormals;

    // The meter holds its histograms inline (tens of KB): on the heap, not on a pool thread's stack.
    auto meter = std::make_unique<LoudnessMeter>();
    if (! meter->prepare (plan.sampleRate))
    {
        // A rate no meter takes: nothing can be measured, which is still an answer.
        if (stopped())
            return false;
        out = {};
        return true;
    }

    std::vector<float> left ((size_t) wholeMixBlock), right ((size_t) wholeMixBlock), work ((size_t) wholeMixBlock);

    for (int64_t position = 0; position < plan.length; position += wholeMixBlock)
    {
        if (stopped())
            return false;

        const auto n = (int32_t) std::min<int64_t> (plan.length - position, wholeMixBlock);
        plan.render (position, n, left.data(), right.data(), work.data(), nullptr);
        meter->process (left.data(), right.data(), n);
    }
    meter->finish();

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
