/*
 * Turns a clip's state into its context-menu rows and then each row into a popup item.
 * clipMenuEntries picks which rows appear, words them by the clip's current flags and decides
 * whether each is enabled; the caller passes each row to addClipMenuItem.
 */
#include "main/ClipMenu.h"

#include "main/LineEdits.h"

#include <algorithm>

namespace vl
{

std::vector<ClipMenuEntry> clipMenuEntries (const Session& session, const Clip& clip, bool timedView, bool withAudio)
{
    std::vector<ClipMenuEntry> entries;
    // Rows keep call order, so the order of the add calls below is the menu's order; a row has no
    // shortcut and is enabled unless told otherwise.
    const auto add = [&entries] (int id, juce::String text, juce::String shortcut = {}, bool enabled = true)
    { entries.push_back ({ id, std::move (text), std::move (shortcut), enabled }); };

    add (clipMenuIds::badTake, clip.struck ? "Bring back this take" : "Mark as bad take", "T");
    add (clipMenuIds::bleed, clip.bleed ? "Not bleed (bring it back)" : "Mark as Speaker Bleed", "B");

    // Needs the clip's track and an unstruck clip; the row appears only when the overlap range is
    // non-empty, that is when at least one bleed region of the track overlaps the clip's audio
    // span.
    if (const auto* track = trackOf (session, clip); track != nullptr && ! clip.struck)
    {
        const auto [first, last] = overlappingRegions (track->bleedRegions, clip.audioStart, clip.audioEnd);
        if (first < last)
            add (clipMenuIds::cutOutBleed, "Cut Out the Coloured Bleed in This Clip");
    }

    add (0, {});
    add (clipMenuIds::splitAtPlayhead, "Split at playhead", "Ctrl+E");
    add (clipMenuIds::join, "Join Clips", "J");
    // The anchor row is always listed, but it is greyed out outside the timed view or on a struck
    // clip.
    add (clipMenuIds::anchor,
         clip.pinned ? "Remove Anchor (the rules place it again)" : "Anchor Here (the timing rules won't move it)", "G",
         timedView && ! clip.struck);

    if (clip.fadeIn > 0 || clip.fadeOut > 0)
        add (clipMenuIds::removeFades, "Remove fades");

    if (session.warpOn && ! clip.warp.empty())
        add (clipMenuIds::removeWarpMarkers, "Remove Warp Markers");

    // A clip counts as suggested when any retake that has not been dismissed carries its id.
    const bool suggested = std::any_of (session.retakes.begin(), session.retakes.end(),
                                        [&clip] (const Retake& r) { return r.id == clip.id && ! r.dismissed; });
    if (suggested && ! clip.struck)
        add (clipMenuIds::notRetake, "Not a retake (keep it, stop suggesting)");

    add (0, {});
    add (clipMenuIds::playLine, "Play this line", {}, withAudio);
    return entries;
}

void addClipMenuItem (juce::PopupMenu& menu, int itemId, const juce::String& text, const juce::String& shortcutText,
                      bool enabled)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.shortcutKeyDescription = shortcutText;
    item.isEnabled = enabled;
    menu.addItem (std::move (item));
}

} // namespace vl
