#include "EditHistory.h"

#include <unordered_map>

namespace vl
{

namespace
{
constexpr size_t longestRun = 128;

/** Whether a run ends after this clip: about one id in 32, scattered by a hash. */
bool endsRun (int32_t id) noexcept
{
    auto h = (uint32_t) id * 0x9e3779b1u;
    h ^= h >> 15;
    return (h & 31u) == 0;
}

bool sameRun (const std::vector<Clip>& a, const Clip* b, size_t count) noexcept
{
    if (a.size() != count)
        return false;

    for (size_t i = 0; i < count; ++i)
        if (! sameClip (a[i], b[i]))
            return false;

    return true;
}
} // namespace

SharedClips::SharedClips (const std::vector<Clip>& clips, const SharedClips* previous)
    : count (clips.size())
{
    // The previous step's runs by their first clip's id: an unchanged run starts with the same id.
    std::unordered_map<int32_t, const Run*> earlier;
    if (previous != nullptr)
        for (const auto& run : previous->runs)
            earlier.emplace (run->front().id, &run);

    size_t begin = 0;
    while (begin < clips.size())
    {
        size_t end = begin;
        while (end < clips.size())
        {
            ++end;
            if (end - begin == longestRun || endsRun (clips[end - 1].id))
                break;
        }

        const auto found = earlier.find (clips[begin].id);
        if (found != earlier.end() && sameRun (**found->second, clips.data() + begin, end - begin))
            runs.push_back (*found->second);
        else
            runs.push_back (std::make_shared<const std::vector<Clip>> (clips.begin() + (std::ptrdiff_t) begin,
                                                                       clips.begin() + (std::ptrdiff_t) end));
        begin = end;
    }
}

std::vector<Clip> SharedClips::toVector() const
{
    std::vector<Clip> clips;
    clips.reserve (count);
    for (const auto& run : runs)
        clips.insert (clips.end(), run->begin(), run->end());
    return clips;
}

bool SharedClips::equals (const std::vector<Clip>& clips) const noexcept
{
    if (clips.size() != count)
        return false;

    size_t at = 0;
    for (const auto& run : runs)
    {
        for (const auto& clip : *run)
            if (! sameClip (clip, clips[at++]))
                return false;
    }

    return true;
}

//==============================================================================
StoredEditState::StoredEditState (const EditState& state, const StoredEditState* previous)
    : clips (state.clips, previous != nullptr ? &previous->clips : nullptr),
      syncs (state.syncs),
      rules (state.rules),
      nextId (state.nextId),
      markers (state.markers)
{
}

EditState StoredEditState::toEditState() const
{
    EditState state;
    state.clips = clips.toVector();
    state.syncs = syncs;
    state.rules = rules;
    state.nextId = nextId;
    state.markers = markers;
    return state;
}

bool StoredEditState::operator== (const EditState& other) const noexcept
{
    // The rest compares as EditState does; the clips, the bulk, without making a copy.
    EditState rest;
    rest.syncs = syncs;
    rest.rules = rules;
    rest.markers = markers;

    EditState otherRest;
    otherRest.syncs = other.syncs;
    otherRest.rules = other.rules;
    otherRest.markers = other.markers;

    return clips.equals (other.clips) && rest == otherRest;
}

//==============================================================================
void EditHistory::reset (const EditState& state)
{
    entries.clear();
    entries.push_back ({ StoredEditState (state, nullptr), "Open" });
    current = 0;
}

void EditHistory::push (const EditState& state, const juce::String& label)
{
    const bool hasCurrent = ! entries.empty() && current >= 0 && current < (int32_t) entries.size();

    if (hasCurrent && entries[(size_t) current].state == state)
        return;

    StoredEditState stored (state, hasCurrent ? &entries[(size_t) current].state : nullptr);

    entries.resize ((size_t) juce::jmax (0, current) + 1);
    entries.push_back ({ std::move (stored), label });

    if (entries.size() > (size_t) maxEntries)
        entries.erase (entries.begin());

    current = (int32_t) entries.size() - 1;
}

juce::String EditHistory::undoLabel() const
{
    return current >= 1 && current < (int32_t) entries.size() ? entries[(size_t) current].label : juce::String();
}

juce::String EditHistory::redoLabel() const
{
    const auto next = (size_t) current + 1;
    return current >= 0 && next < entries.size() ? entries[next].label : juce::String();
}

} // namespace vl
