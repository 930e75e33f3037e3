#pragma once

#include "session/Progress.h"
#include "session/TrackAudio.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace vl
{

/** Decodes several recordings at once through the cache of decoded audio, each file by
    loadTrackAudio with the framework's basic formats, on up to `threads` threads (0 = one per core).

    Reports "Reading " + the name of the first file still being read, with the mean fraction of all
    files, on the calling thread about every 40 ms; progress returning false cancels every decode.

    Returns "" when every file loaded, and `out` holds them in file order; otherwise the text of the
    first file in order that failed ("cancelled" after a cancel), and `out` holds the files before it.
    Blocks until every decode has stopped. */
juce::String loadTrackAudios (const juce::Array<juce::File>& files, double sessionRate,
                              std::vector<std::shared_ptr<TrackAudio>>& out, const ProgressCallback& progress,
                              int threads = 0);

} // namespace vl
