#pragma once

#include "session/TimingStats.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vl::ui
{

/** Seconds with exactly two decimals and " s": "0.42 s". */
juce::String formatSecondsS (double seconds);

/** Minutes and seconds to a tenth: "3:07.5", "0:42.0", "12:00.0". Rounded to the tenth before the
    minutes are split off, so 59.96 s reads "1:00.0". */
juce::String formatMinSec (double seconds);

/** One line of the timing panel's statistics: a main row, or a sub row indented under it. */
struct TimingRow
{
    juce::String label;
    juce::String value;
    bool sub = false;

    bool operator== (const TimingRow&) const = default;
};

/** The rows under "WHAT THE RULES DID": length, pauses, replies, overlaps and lines, in that order. */
std::vector<TimingRow> timingRows (const TimingStats& stats);

/** A speaker's share: "12 lines, 1:04.2 talking". */
juce::String speakerShareText (const TimingStats::Speaker& speaker);

juce::String timingStatsTitle();
juce::String timingOffNote();

} // namespace vl::ui
