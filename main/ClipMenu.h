#pragma once

#include "session/Session.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vl
{

/** The clip menu's result ids. */
namespace clipMenuIds
{
enum
{
    badTake = 1,
    splitAtPlayhead = 2,
    join = 3,
    anchor = 4,
    playLine = 5,
    notRetake = 6,
    bleed = 7,
    cutOutBleed = 8,
    removeFades = 9,
    removeWarpMarkers = 31,
    gainAndPitch = 99
};
}

/** One row of the clip menu; id 0 is a separator. */
struct ClipMenuEntry
{
    int id = 0;
    juce::String text, shortcut;
    bool enabled = true;
};

/** The clip's own rows of its menu, in order, without the rows that are not shown for it: the
    timeline's marker item goes above them and the Grid submenu and the gain and pitch strip below. */
std::vector<ClipMenuEntry> clipMenuEntries (const Session& session, const Clip& clip, bool timedView, bool withAudio);

/** Appends one plain item that shows shortcutText at its right; the choice arrives through the
    menu's result callback. */
void addClipMenuItem (juce::PopupMenu& menu, int itemId, const juce::String& text, const juce::String& shortcutText,
                      bool enabled);

} // namespace vl
