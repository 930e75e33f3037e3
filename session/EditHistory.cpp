/*
 * Keeps undo steps cheap by sharing the unchanged parts of the clip and marker lists between them.
 * SharedRuns cuts a list into runs, each ending after an item whose hashed id says so or at 128
 * items, and for each run reuses the previous step's run that starts with the same id when its
 * items are all equal, copying only the others. StoredEditState holds an EditState's clips and
 * markers that way and the rest as plain copies. EditHistory builds each new entry against the
 * current one, so the sharing carries on from step to step.
 */
#include "EditHistory.h"

#include <unordered_map>

namespace vl
{

namespace
{
// Caps a run where many ids in a row fail to end it, so one changed item never copies more than
// 128 items.
constexpr size_t longestRun = 128;

/** Whether a run ends after this item: about one id in 32, scattered by a hash. */
bool endsRun (int32_t id) noexcept
{
    // The multiply and the xor-shift scatter the bits, so neighbouring ids don't end runs
    // together; a run ends when the low five bits are zero, about one id in 32. The cut depends
    // only on the id, so the same items are cut the same way in every step.
    auto h = (uint32_t) id * 0x9e3779b1u;
    h ^= h >> 15;
    return (h & 31u) == 0;
}

bool sameItem (const Clip& a, const Clip& b) noexcept { return sameClip (a, b); }
bool sameItem (const Marker& a, const Marker& b) noexcept { return sameMarker (a, b); }

template <typename Item>
bool sameRun (const std::vector<Item>& a, const Item* b, size_t count) noexcept
{
    if (a.size() != count)
        return false;

    for (size_t i = 0; i < count; ++i)
        if (! sameItem (a[i], b[i]))
            return false;

    return true;
}
} // namespace

template <typename Item>
SharedRuns<Item>::SharedRuns (const std::vector<Item>& items, const SharedRuns* previous)
    : count (items.size())
{
    // The previous step's runs by their first item's id: an unchanged run starts with the same id.
    std::unordered_map<int32_t, const Run*> earlier;
    if (previous != nullptr)
        for (const auto& run : previous->runs)
            earlier.emplace (run->front().id, &run);

    size_t begin = 0;
    while (begin < items.size())
    {
        size_t end = begin;
        // end always advances at least once, so every run holds at least one item and the outer
        // loop always makes progress.
        while (end < items.size())
        {
            ++end;
            if (end - begin == longestRun || endsRun (items[end - 1].id))
                break;
        }

        // A run is shared only when the earlier one has the same length and equal items; otherwise
        // its items are copied into a new run.
        const auto found = earlier.find (items[begin].id);
        if (found != earlier.end() && sameRun (**found->second, items.data() + begin, end - begin))
            runs.push_back (*found->second);
        else
            runs.push_back (std::make_shared<const std::vector<Item>> (items.begin() + (std::ptrdiff_t) begin,
                                                                       items.begin() + (std::ptrdiff_t) end));
        begin = end;
    }
}

template <typename Item>
std::vector<Item> SharedRuns<Item>::toVector() const
{
    std::vector<Item> items;
    items.reserve (count);
    for (const auto& run : runs)
        items.insert (items.end(), run->begin(), run->end());
    return items;
}

template <typename Item>
bool SharedRuns<Item>::equals (const std::vector<Item>& items) const noexcept
{
    if (items.size() != count)
        return false;

    // The size check above guarantees the runs together hold exactly items.size() items, so at
    // stays in range.
    size_t at = 0;
    for (const auto& run : runs)
    {
        for (const auto& item : *run)
            if (! sameItem (item, items[at++]))
                return false;
    }

    return true;
}

template class SharedRuns<Clip>;
template class SharedRuns<Marker>;

//==============================================================================
StoredEditState::StoredEditState (const EditState& state, const StoredEditState* previous)
    : clips (state.clips, previous != nullptr ? &previous->clips : nullptr),
      syncs (state.syncs),
      rules (state.rules),
      nextId (state.nextId),
      markers (state.markers, previous != nullptr ? &previous->markers : nullptr)
{
}

EditState StoredEditState::toEditState() const
{
    EditState state;
    state.clips = clips.toVector();
    state.syncs = syncs;
    state.rules = rules;
    state.nextId = nextId;
    state.markers = markers.toVector();
    return state;
}

bool StoredEditState::operator== (const EditState& other) const noexcept
{
    // The rest compares as EditState does; the clips and markers, the bulk, without making a copy.
    EditState rest;
    // nextId is left at its default on both sides and the lists empty, so EditState's equality
    // compares only syncs and rules.
    rest.syncs = syncs;
    rest.rules = rules;

    EditState otherRest;
    otherRest.syncs = other.syncs;
    otherRest.rules = other.rules;

    return clips.equals (other.clips) && markers.equals (other.markers) && rest == otherRest;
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

    // An edit that changed nothing adds no undo step.
    if (hasCurrent && entries[(size_t) current].state == state)
        return;

    // Built before the resize and push_back, which may reallocate entries and leave the pointer to
    // the current state dangling.
    StoredEditState stored (state, hasCurrent ? &entries[(size_t) current].state : nullptr);

    // Keeps the entries up to current and drops every entry after it, which redo could have
    // reached.
    entries.resize ((size_t) juce::jmax (0, current) + 1);
    entries.push_back ({ std::move (stored), label });

    // Each push adds only one entry, so erasing a single oldest entry keeps the count at
    // maxEntries.
    if (entries.size() > (size_t) maxEntries)
        entries.erase (entries.begin());

    current = (int32_t) entries.size() - 1;
}

juce::String EditHistory::undoLabel() const
{
    // An entry's label names the edit that led to it; entry 0 ("Open") has nothing before it to
    // undo.
    return current >= 1 && current < (int32_t) entries.size() ? entries[(size_t) current].label : juce::String();
}

juce::String EditHistory::redoLabel() const
{
    // The check current >= 0 is needed because casting -1 to size_t and adding 1 wraps around to
    // 0.
    const auto next = (size_t) current + 1;
    return current >= 0 && next < entries.size() ? entries[next].label : juce::String();
}

} // namespace vl
