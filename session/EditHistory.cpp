#include "EditHistory.h"

namespace vl
{

void EditHistory::reset (const EditState& state)
{
    entries.assign (1, Entry { state, "Open" });
    current = 0;
}

void EditHistory::push (const EditState& state, const juce::String& label)
{
    if (! entries.empty() && current >= 0 && current < (int32_t) entries.size()
        && entries[(size_t) current].state == state)
        return;

    entries.resize ((size_t) juce::jmax (0, current) + 1);
    entries.push_back ({ state, label });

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
