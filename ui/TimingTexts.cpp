/*
 * Turns a TimingStats into the strings the timing panel paints: lengths in minutes and seconds,
 * durations in seconds, and the label and value of each statistics row.
 */
#include "ui/TimingTexts.h"

#include <cmath>

namespace vl::ui
{
namespace
{
juce::String oneDecimal (double x)
{
    return juce::String (x, 1);
}

juce::String count (int32_t n)
{
    return juce::String (n);
}

// " (-1.2 s)" when seconds is above 0; sign is "-" or "+".
juce::String secondsInBrackets (const char* sign, double seconds)
{
    // Zero, negative or NaN seconds give an empty string, so nothing follows the count.
    return seconds > 0.0 ? " (" + juce::String (sign) + oneDecimal (seconds) + " s)" : juce::String();
}

const juce::String arrow { "  >  " };
} // namespace

juce::String formatSecondsS (double seconds)
{
    return juce::String (seconds, 2) + " s";
}

juce::String formatMinSec (double seconds)
{
    if (! std::isfinite (seconds))
        return "0:00.0";

    // Rounds the magnitude to tenths before splitting off minutes, e.g. 187.5 s is 1875 tenths: 3
    // minutes and 75 tenths, padded to "07.5", giving "3:07.5".
    const auto tenths = (int64_t) std::llround (std::abs (seconds) * 10.0);
    const auto minutes = tenths / 600;
    const auto rest = juce::String ((double) (tenths % 600) / 10.0, 1).paddedLeft ('0', 4);
    // The minus sign appears only when something survives the rounding, so -0.04 s reads "0:00.0".
    return (seconds < 0.0 && tenths > 0 ? "-" : "") + juce::String (minutes) + ":" + rest;
}

std::vector<TimingRow> timingRows (const TimingStats& s)
{
    std::vector<TimingRow> rows;

    // A difference of 0.05 s computed from sample counts may land a hair under 0.05.
    const double d = s.originalSeconds - s.timedSeconds;
    juce::String change;
    // Below 0.05 s the change is left out, since one decimal would show it as 0.0; e.g. 65.0 s
    // against 62.5 s adds "  (2.5 s shorter)".
    if (std::abs (d) >= 0.05 - 1e-9)
        change = "  (" + oneDecimal (std::abs (d)) + (d > 0.0 ? " s shorter)" : " s longer)");
    rows.push_back ({ "Length", formatMinSec (s.originalSeconds) + arrow + formatMinSec (s.timedSeconds) + change });

    rows.push_back ({ "Pauses", count (s.pauses.count) + ": " + count (s.pauses.shortened) + " shortened" +
                                    secondsInBrackets ("-", s.pauses.shortenedSeconds) });
    rows.push_back (
        { "typical", formatSecondsS (s.medianOriginalPause) + arrow + formatSecondsS (s.medianTimedPause), true });
    rows.push_back ({ "longest left", formatSecondsS (s.pauses.maxTimed), true });

    rows.push_back ({ "Replies", count (s.replies.count) + ": " + count (s.replies.shortened) + " quicker" +
                                     secondsInBrackets ("-", s.replies.shortenedSeconds) + ", " +
                                     count (s.replies.lengthened) + " slower" +
                                     secondsInBrackets ("+", s.replies.lengthenedSeconds) });
    rows.push_back (
        { "typical", formatSecondsS (s.medianOriginalReply) + arrow + formatSecondsS (s.medianTimedReply), true });

    rows.push_back (
        { "Overlaps", count (s.overlapsFixed) + " fixed, " + count (s.overlapsKept) + " kept as recorded" });

    juce::String lines = count (s.lines);
    // The bracket appears only when either count is positive, and then it shows both counts.
    if (s.leftOut > 0 || s.anchored > 0)
        lines << " (" << count (s.leftOut) << " left out, " << count (s.anchored) << " anchored)";
    rows.push_back ({ "Lines", lines });

    return rows;
}

juce::String speakerShareText (const TimingStats::Speaker& speaker)
{
    return count (speaker.lines) + " lines, " + formatMinSec (speaker.seconds) + " talking";
}

juce::String timingStatsTitle()
{
    return "WHAT THE RULES DID";
}

juce::String timingOffNote()
{
    return "Timing is off (the switch): these are what it does when it's on.";
}

} // namespace vl::ui
