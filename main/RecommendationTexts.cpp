/*
 * Phrases the Timing and Meter tools' notes, the robot button's tooltip and the status shown after
 * the recommended timing is put in force. It also compares two rule sets with a small tolerance,
 * so rules that differ by float rounding still count as the recommendation.
 */
#include "main/RecommendationTexts.h"

#include <cmath>

namespace vl
{

namespace
{
juce::String twoDecimals (float seconds)
{
    return juce::String (seconds, 2);
}
} // namespace

juce::String timingToolNote (double originalSeconds, double timedSeconds)
{
    const double d = originalSeconds - timedSeconds;
    // The negated test also sends NaN to "as recorded". 120.0 against 119.96 differs by 0.04 and
    // reads "as recorded"; 120.0 against 117.7 reads "2.3 s shorter".
    if (! (std::abs (d) >= 0.05))
        return "as recorded";

    return juce::String (std::abs (d), 1) + (d > 0.0 ? " s shorter" : " s longer");
}

bool rulesMatchRecommendation (const TimingRules& rules, const TimingRules& recommended)
{
    // Each of the four rules is compared within 0.005 s rather than exactly.
    const auto near = [] (float a, float b) { return std::abs (a - b) <= 0.005f; };
    return near (rules.maxPause, recommended.maxPause) && near (rules.minReply, recommended.minReply)
        && near (rules.maxReply, recommended.maxReply) && near (rules.fixOverlap, recommended.fixOverlap);
}

juce::String robotTooltip (bool recommended, const TimingRules& r, bool inUse)
{
    if (! recommended)
        return "Recommended: needs a few pauses and replies to go on.";

    return juce::String ("Recommended for this recording") + (inUse ? " (in use)" : "") + ": max pause "
         + twoDecimals (r.maxPause) + " s, replies " + twoDecimals (r.minReply) + " to " + twoDecimals (r.maxReply)
         + " s, overlaps fixed up to " + twoDecimals (r.fixOverlap)
         + " s. From its own pauses and replies: the slow ones brought in, the quick ones left alone. Click to use "
           "them.";
}

juce::String recommendedTimingText (const TimingRules& r)
{
    return "The recommended timing for this recording: max pause " + twoDecimals (r.maxPause) + " s, replies "
         + twoDecimals (r.minReply) + " to " + twoDecimals (r.maxReply) + " s, overlaps up to "
         + twoDecimals (r.fixOverlap) + " s (Ctrl+Z puts yours back).";
}

juce::String loudnessToolNote (bool measured, float integratedLufs)
{
    // An unmeasured show gives an empty note, so the integrated value is ignored.
    if (! measured)
        return {};

    return juce::String (integratedLufs, 1) + " LUFS";
}

} // namespace vl
