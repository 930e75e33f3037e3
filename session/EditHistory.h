#pragma once

#include "Session.h"

#include <vector>

namespace vl
{

/** The undo history: whole copies of the undoable state, each with the label of the edit that led
    to it. At most 500 entries; `current` holds the state the session is in now. */
struct EditHistory
{
    struct Entry
    {
        EditState state;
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
