#pragma once

#include <juce_core/juce_core.h>

namespace vl
{

/** The texts of the warp and tempo commands. */
namespace warpTexts
{
inline constexpr const char* selectClipFirst = "Select a clip first (click its bar).";
inline constexpr const char* gridFirst = "Turn the grid on first: right-click the ruler, or Ctrl+4.";
inline constexpr const char* noMoreWordStarts = "No more word starts found in the selected clips.";
inline constexpr const char* warpIsOff = "Warp is off: switch it on in Tools > Warp first.";
inline constexpr const char* timedViewOnly = "Warp markers work in the Timed view: press Tab to switch to it first.";
inline constexpr const char* noClipUnderPlayhead = "No clip under the playhead to put a warp marker in.";
inline constexpr const char* onTheGridAlready = "The selected clips' markers are on the grid already.";
inline constexpr const char* markersRemoved = "Warp markers removed: the clip plays as recorded.";
inline constexpr const char* warpOn =
    "Warp on: double-click the strip under a clip's bar for a marker, then drag it (Ctrl+I: a marker at the playhead).";
inline constexpr const char* warpOff = "Warp off: every clip plays as recorded (its markers are kept).";
inline constexpr const char* tempoOff = "Tempo off: the grid and the ruler in plain time.";
} // namespace warpTexts

/** The Warp tool's note in the tools list: empty without tracks, "off", or the markers in the show
    ("1 marker", "3 markers") with ", 120.0 BPM" while the tempo is on. */
juce::String warpToolNote (bool hasTracks, bool warpOn, int markersInShow, bool tempoOn, double bpm);

/** After Markers at Words added `gained` markers (end anchors included). */
juce::String markersAtWordsText (int gained);

/** After Words to Grid changed the markers: how many moved and how many were left too far. */
juce::String wordsToGridText (int moved, int left);

/** When Words to Grid changed nothing: the markers are on the grid already, unless `left` of them
    were too far for a clean stretch. */
juce::String wordsToGridUnchangedText (int left);

/** After a clip's marker list was set: its marker count, or that it plays as recorded. */
juce::String clipWarpMarkersText (int markers);

/** After `count` markers were removed from the given clips or, with all, from every clip. */
juce::String warpMarkersRemovedText (int count, bool all);

/** After the tempo was set: off; on at `bpm` with bar 1 where it was; or where bar 1 now starts. */
juce::String tempoText (bool on, double bpm, bool barOneMoved, double barOneSeconds);

} // namespace vl
