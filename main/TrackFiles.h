#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vl
{

/** One armed track as its take is named: its name and its position counted from 1. */
struct ArmedTrack
{
    juce::String name;
    int position = 1;
};

/** The take file's name for each armed track, in the given order: the name made a legal file name
    first (legalFileName, the bytes of a name that isn't text kept, then without surrounding blanks
    and leading dots, which would hide the file), "speaker " + position when nothing is left, " " +
    position appended while an earlier take has the same name in any letter case, and ".wav"; the
    name is cut between characters so that the whole stays within maxNameBytes. */
juce::StringArray takeFileNames (const std::vector<ArmedTrack>& armed);

/** "Velmora Recordings" in the user's documents folder, or the folder given when it is not empty. */
juce::File recordingsFolder (const juce::String& chosenPath);

/** Throws away a take too short to keep: deletes exactly these files, then their folder only when
    nothing else is left in it. */
void discardTakes (const juce::Array<juce::File>& takes);

/** The file chooser's pattern list for reading audio into a track: every extension that opens as a
    recording ("*.wav;*.aif;..."). */
juce::String importAudioFilter();

} // namespace vl
