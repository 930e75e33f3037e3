/*
 * Decides from an undo step's label alone whether the lines' held shifts survive that step.
 */
#include "main/EditRoad.h"

namespace vl
{

bool keepsHeldShifts (const juce::String& label)
{
    static const char* const keptPrefixes[] = { "Trim", "Fade", "Remove fade", "Clip volume", "Clip pitch", "Split" };
    static const char* const markerAndWarpLabels[] = {
        "Add marker",          "Move marker",      "Rename marker",   "Delete marker",
        "Add warp marker",     "Add warp markers at the words",       "Warp to the grid",
        "Remove warp markers", "Remove all warp markers",             "Warp",
    };

    // Prefixes match by their start ("Fade out" counts); the marker and warp labels must match
    // whole.
    for (auto* prefix : keptPrefixes)
        if (label.startsWith (prefix))
            return true;

    for (auto* whole : markerAndWarpLabels)
        if (label == whole)
            return true;

    return false;
}

} // namespace vl
