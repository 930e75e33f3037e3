#pragma once

#include "Session.h"
#include "TimingEngine.h"

#include <cstdint>
#include <map>
#include <vector>

namespace vl
{

/** What the timing rules did to the recording, and the rules its own pauses and replies recommend.
    Times are in seconds. A default value has no statistics and no recommendation. */
struct TimingStats
{
    /** The gaps of one kind (pauses or replies) that were not overlaps in the recording. */
    struct GapStats
    {
        int32_t count = 0;
        int32_t shortened = 0;
        int32_t lengthened = 0;
        double shortenedSeconds = 0.0;  // a gap that became an overlap counts as shortened to 0
        double lengthenedSeconds = 0.0;
        double maxOriginal = 0.0;
        double maxTimed = 0.0;
    };

    struct Speaker
    {
        int32_t lines = 0;     // kept lines
        double seconds = 0.0;  // their total spoken length
    };

    double originalSeconds = 0.0;
    double timedSeconds = 0.0;  // tail included
    int32_t lines = 0;          // not struck
    int32_t leftOut = 0;        // struck
    int32_t anchored = 0;       // not struck and pinned
    GapStats pauses;            // after the same speaker
    double medianOriginalPause = 0.0;
    double medianTimedPause = 0.0;
    GapStats replies;  // after another speaker
    double medianOriginalReply = 0.0;
    double medianTimedReply = 0.0;
    int32_t overlapsFixed = 0;  // overlaps in the recording that the Timed view no longer has
    int32_t overlapsKept = 0;
    std::vector<Speaker> perSpeaker;  // by track index
    bool recommended = false;         // enough pauses and replies to recommend rules
    TimingRules recommendedRules;     // the rules in force with the recommended values put in
};

/** A line's span in one view: clip index and its start and end in samples. */
struct LineSpan
{
    int32_t clip = 0;
    int64_t start = 0;
    int64_t end = 0;
};

/** A line's gap to the latest end of every line that started before it. */
struct LineGap
{
    double seconds = 0.0;  // negative for an overlap
    bool sameSpeaker = false;
    bool valid = false;
};

/** Gaps of the spans taken in start order; the first span has none. A short line inside a long one
    does not end the long one. */
std::map<int32_t, LineGap> lineGaps (std::vector<LineSpan> spans, const std::vector<Clip>& clips, double sampleRate);

/** The q-quantile (0..1) of v by linear interpolation; 0 for an empty vector. */
double percentile (std::vector<double> v, double q);

/** x limited to lo..hi (hi tested first) and rounded to the nearest 0.05, halves away from zero. */
float roundToTwentieth (double x, double lo, double hi);

/** Measures the gaps in the Original view (synced positions, drift included) and in the Timed
    layout, and recommends rules when the recording has at least 5 pauses and 5 replies.
    originalLength is the Original view's length in samples. Pure; message thread. */
TimingStats computeTimingStats (const std::vector<Clip>& clips, const std::vector<TrackSync>& syncs,
                                const TimingRules& rules, const TimedLayout& layout, int64_t originalLength,
                                double sampleRate, int32_t trackCount);

} // namespace vl
