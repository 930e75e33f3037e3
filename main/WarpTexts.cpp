/*
 * Builds the status texts of the warp and tempo commands from the counts and settings the callers
 * pass, and returns the fixed texts in warpTexts where a case has no number to report. Each
 * function stands alone; only counted is shared, for the counts that change with one or many.
 */
#include "main/WarpTexts.h"

#include "main/MainTexts.h"

namespace vl
{

namespace
{
// The singular suffix is used only for exactly 1, so 0 reads as plural: counted (0, " marker", "
// markers") gives "0 markers".
juce::String counted (int n, const char* one, const char* many)
{
    return juce::String (n) + (n == 1 ? one : many);
}
} // namespace

juce::String warpToolNote (bool hasTracks, bool warpOn, int markersInShow, bool tempoOn, double bpm)
{
    if (! hasTracks)
        return {};
    if (! warpOn)
        return "off";

    auto note = counted (markersInShow, " marker", " markers");
    // The tempo is shown with one decimal: 120 becomes ", 120.0 BPM", giving "3 markers, 120.0
    // BPM".
    if (tempoOn)
        note << ", " << juce::String (bpm, 1) << " BPM";
    return note;
}

juce::String markersAtWordsText (int gained)
{
    return juce::String (gained)
         + " warp markers added, one at each word's start (and the clips' ends). Nothing has moved: drag one, or "
           "Words to Grid.";
}

juce::String wordsToGridText (int moved, int left)
{
    auto text = counted (moved, " word", " words") + " pulled onto the grid";
    // The held-back part appears only when some were left: moved 1, left 2 gives "1 word pulled
    // onto the grid; 2 left where they were (...by hand). Ctrl+Z puts them back."
    if (left > 0)
        text << "; " << left << " left where they were (too far for a clean stretch: drag those by hand)";
    return text + ". Ctrl+Z puts them back.";
}

juce::String wordsToGridUnchangedText (int left)
{
    // Markers held back by the stretch limit are not on the grid: that is said, in the words the
    // command uses when some did move.
    if (left > 0)
        return "0 words pulled onto the grid; " + juce::String (left)
             + " left where they were (too far for a clean stretch: drag those by hand).";

    return warpTexts::onTheGridAlready;
}

juce::String clipWarpMarkersText (int markers)
{
    // An empty list means the clip plays as recorded, so the fixed text replaces a count of 0.
    if (markers == 0)
        return warpTexts::markersRemoved;

    return juce::String (markers)
         + " warp markers in this clip (the two at its ends hold them still). Drag one to move that moment; "
           "double-click one to remove it.";
}

juce::String warpMarkersRemovedText (int count, bool all)
{
    return juce::String (count) + " warp markers removed: " + (all ? "every clip plays" : "those clips play")
         + " as recorded.";
}

juce::String tempoText (bool on, double bpm, bool barOneMoved, double barOneSeconds)
{
    if (! on)
        return warpTexts::tempoOff;
    // A moved bar 1 takes precedence over the BPM text, even though the tempo is on.
    if (barOneMoved)
        return "Bar 1 starts at " + formatMinutesSeconds (barOneSeconds) + ".";

    return "Tempo " + juce::String (bpm, 1)
         + " BPM: the grid and the ruler in bars and beats (right-click the ruler for the grid).";
}

} // namespace vl
