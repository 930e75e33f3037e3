#pragma once

#include "session/Session.h"
#include "session/TimingEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vl
{

/** A kept clip with a position on the timeline, in samples. */
struct KeptClip
{
    int64_t position = 0;
    int clip = 0;  // index in the session's clips
};

/** Every clip placed in the Timed layout and not left out, with its line's timed start, sorted by
    that start and then by index. The script's "line n" is entry n. */
std::vector<KeptClip> keptLinesInTimedOrder (const Session& session, const TimedLayout& layout);

/** The same clips with the timed position of each clip's left edge (the line's timed start less its
    head), sorted by that position and then by index. */
std::vector<KeptClip> keptClipsInTimelineOrder (const Session& session, const TimedLayout& layout);

/** label, then " track:left-right" for every entry (seconds, two decimals), "c" after a pasted copy,
    and a line break. */
std::string printClipList (const std::string& label, const Session& session, const std::vector<KeptClip>& clips);

} // namespace vl
