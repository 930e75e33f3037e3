#pragma once

#include "session/RenderItems.h"
#include "session/RenderPlan.h"

#include <cmath>
#include <memory>

namespace vl::test
{

/** A plan of one centred track: a sine of `hz` at `peak`, `seconds` long at `rate`, played whole
    from timeline 0. */
inline std::shared_ptr<const RenderPlan> tonePlan (double hz, double rate, double seconds, float peak)
{
    auto plan = std::make_shared<RenderPlan>();
    plan->length = (int64_t) (seconds * rate);
    plan->sampleRate = rate;
    auto audio = std::make_shared<TrackAudio>();
    audio->samples.resize ((size_t) plan->length);
    for (size_t k = 0; k < audio->samples.size(); ++k)
        audio->samples[k] = peak * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) k / rate);

    RenderPlan::Track track;
    track.audio = audio;
    track.items = buildOriginalItems (0, plan->length);
    track.itemReach = itemReach (track.items);
    track.gain = 1.0f;
    plan->tracks.push_back (std::move (track));
    return plan;
}

} // namespace vl::test
