/*
 * Turns the tools dock's state into its one-line text form and back. Parsing splits the line at
 * blanks, rebuilds the tab list from the third field, and only then checks the selection against
 * the surviving tabs and the open flag.
 */
#include "ui/DockState.h"

#include "session/Settings.h"

#include <algorithm>

namespace vl::ui
{
namespace
{
bool contains (const std::vector<int>& ids, int id)
{
    return std::find (ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

juce::String formatDockState (const DockState& state)
{
    juce::StringArray ids;
    for (const int id : state.openTabs)
        ids.add (juce::String (id));

    return juce::String (state.open ? "1" : "0") + " " + juce::String (state.selected) + " " + ids.joinIntoString (",");
}

DockState parseDockState (const juce::String& line, int toolCount)
{
    const auto fields = splitAtEvery (line, ' ');
    DockState state;

    for (const auto& piece : splitAtEvery (fields[2], ','))
    {
        if (piece.isEmpty())
            continue;
        const int id = leadingInteger (piece);
        if (id >= 0 && id < toolCount && ! contains (state.openTabs, id))
            state.openTabs.push_back (id);
    }

    // Keeps the newest maxToolTabs: tab ids 0,1,2,3 with a limit of 3 erase the front 0, leaving
    // 1,2,3.
    if ((int) state.openTabs.size() > maxToolTabs)
        state.openTabs.erase (state.openTabs.begin(), state.openTabs.end() - maxToolTabs);

    state.open = leadingInteger (fields[0]) != 0;
    state.selected = leadingInteger (fields[1]);
    // Runs after the tabs are trimmed, so a selection whose tab was just dropped also falls back
    // to -1.
    if (state.selected < 0 || ! state.open || ! contains (state.openTabs, state.selected))
        state.selected = -1;

    return state;
}

} // namespace vl::ui
