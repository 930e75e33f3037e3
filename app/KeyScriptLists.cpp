/*
 * Collects the clips that are neither struck nor unplaced in the timed layout, each with a
 * position in samples, and prints such lists as one text line. Both public list functions call one
 * helper. The only difference is whether the position is the line's timed start or its left edge.
 * printClipList looks up each entry's clip in the session by its index.
 */
#include "app/KeyScriptLists.h"

#include "app/ScriptText.h"

#include <algorithm>

namespace vl
{

namespace
{
std::vector<KeptClip> keptClips (const Session& session, const TimedLayout& layout, bool byLeftEdge)
{
    std::vector<KeptClip> list;
    const auto& clips = session.edit.clips;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        if (clips[i].struck || ! layout.isPlaced ((int64_t) i))
            continue;
        auto position = layout.starts[i];
        if (byLeftEdge)
            position -= clips[i].start - clips[i].audioStart;
        list.push_back ({ position, (int) i });
    }

    // Ties on position fall back to the clip index, so equal positions come out in a fixed order.
    std::sort (list.begin(), list.end(), [] (const KeptClip& a, const KeptClip& b)
               { return a.position != b.position ? a.position < b.position : a.clip < b.clip; });
    return list;
}
} // namespace

std::vector<KeptClip> keptLinesInTimedOrder (const Session& session, const TimedLayout& layout)
{
    return keptClips (session, layout, false);
}

std::vector<KeptClip> keptClipsInTimelineOrder (const Session& session, const TimedLayout& layout)
{
    return keptClips (session, layout, true);
}

std::string printClipList (const std::string& label, const Session& session, const std::vector<KeptClip>& clips)
{
    const double rate = session.sampleRate > 0.0 ? session.sampleRate : 48000.0;
    auto text = label;
    for (const auto& entry : clips)
    {
        const auto& clip = session.edit.clips[(size_t) entry.clip];
        const auto right = entry.position + clip.audioEnd - clip.audioStart;
        text += " " + script::integer (clip.track) + ":" + script::fixed ((double) entry.position / rate, 2) + "-"
              + script::fixed ((double) right / rate, 2) + (clip.pasted ? "c" : "");
    }
    return text + "\n";
}

} // namespace vl
