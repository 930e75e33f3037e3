#pragma once

#include "Session.h"

#include <memory>
#include <vector>

namespace vl
{

/** A list of clips or markers kept as runs of items shared between the undo steps that hold them
    unchanged. A run ends after an item whose id says so (about one in 32) or at 128 items, so where
    a run ends depends only on the items in it: inserting, removing or changing an item touches the
    run it is in and leaves every other run shared with the step before. Immutable once made; any
    thread may read it. */
template <typename Item>
class SharedRuns
{
public:
    using Run = std::shared_ptr<const std::vector<Item>>;

    SharedRuns() = default;

    /** The items in runs, sharing every run equal to one of previous. */
    SharedRuns (const std::vector<Item>& items, const SharedRuns* previous);

    std::vector<Item> toVector() const;
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    const std::vector<Run>& getRuns() const noexcept { return runs; }

    /** Every item equal (as EditState compares them) to the list's, in order. */
    bool equals (const std::vector<Item>& items) const noexcept;

private:
    std::vector<Run> runs;
    size_t count = 0;
};

using SharedClips = SharedRuns<Clip>;
using SharedMarkers = SharedRuns<Marker>;

/** One undo step's state: an EditState whose clips and markers are shared with the neighbouring
    steps. Turns back into an EditState by conversion. */
struct StoredEditState
{
    StoredEditState() = default;
    StoredEditState (const EditState& state, const StoredEditState* previous);

    SharedClips clips;
    std::vector<TrackSync> syncs;
    TimingRules rules;
    int32_t nextId = 1;
    SharedMarkers markers;

    EditState toEditState() const;
    operator EditState() const { return toEditState(); }

    /** As EditState's equality: every field but nextId. */
    bool operator== (const EditState& other) const noexcept;
};

/** The undo history: whole copies of the undoable state, each with the label of the edit that led
    to it. At most 500 entries; `current` holds the state the session is in now. Runs of unchanged
    clips and markers are shared between entries, so 500 steps of a long session cost little more
    than one. */
struct EditHistory
{
    struct Entry
    {
        StoredEditState state;
        juce::String label;
    };

    static constexpr int maxEntries = 500;

    std::vector<Entry> entries;
    int32_t current = 0;

    /** One entry holding state, labelled "Open". */
    void reset (const EditState& state);

    /** Records a step unless state equals the current entry's; drops whatever could be redone and,
        past 500 entries, the oldest. */
    void push (const EditState& state, const juce::String& label);

    /** The label of the step undo takes back; empty at the first entry. */
    juce::String undoLabel() const;

    /** The label of the step redo applies; empty when there is none. */
    juce::String redoLabel() const;
};

} // namespace vl
