#pragma once

#include "session/TimingEngine.h"

#include <juce_core/juce_core.h>

namespace vl
{

/** The Timing tool's note: how much shorter or longer the Timed view is than the recordings, to a
    tenth of a second ("12.3 s shorter"), or "as recorded" within 0.05 s. */
juce::String timingToolNote (double originalSeconds, double timedSeconds);

/** Whether the rules in force are the recommended ones: maximum pause, reply gap from and to and the
    overlap depth each within 0.005 s. */
bool rulesMatchRecommendation (const TimingRules& rules, const TimingRules& recommended);

/** The robot button's tooltip: the recommended rules and where they come from ("(in use)" when they
    are the rules in force), or what a recommendation needs. */
juce::String robotTooltip (bool recommended, const TimingRules& recommendedRules, bool inUse);

/** The status after the recommended rules were put in force. */
juce::String recommendedTimingText (const TimingRules& rules);

/** The Meter tool's note: the whole show's integrated loudness ("-16.2 LUFS"), or empty until it is
    measured. */
juce::String loudnessToolNote (bool measured, float integratedLufs);

} // namespace vl
