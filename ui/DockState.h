#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vl::ui
{

/** The tools dock's state as "view.txt" keeps it on its "tools " line. */
struct DockState
{
    bool open = false;
    int selected = -1;         // the tool whose panel shows; negative: the list
    std::vector<int> openTabs; // tools with a tab, oldest first

    bool operator== (const DockState&) const = default;
};

/** At most this many tools have a tab at once. */
constexpr int maxToolTabs = 3;

/** "1 0 0,2": open as 1 or 0, the selected id, the tab ids joined by "," (the line ends in a blank when
    there are none). */
juce::String formatDockState (const DockState& state);

/** Reads such a line for a dock of toolCount tools; never fails. Missing fields read as empty. Tab ids
    that are empty, not numbers in 0..toolCount-1 or repeated are dropped, and of more than
    maxToolTabs the oldest go, as opening them one by one would do. A selection without a tab becomes
    the list, and so does any selection of a closed dock. */
DockState parseDockState (const juce::String& line, int toolCount);

} // namespace vl::ui
