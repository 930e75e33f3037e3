#pragma once

#include "audio/ExportFormat.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vl
{

/** What the export dialog knows of the session's recordings, one entry per track. */
struct ExportRecordings
{
    juce::String firstFolder; // the first recording's folder (full path); empty when no track has one
    juce::StringArray names;  // each recording's file name without extension
    juce::StringArray files;  // each recording's full path; "" for a track without one, or none known
};

/** One file an export would write. */
struct ExportTarget
{
    int track = -1;        // -1 for the mix
    juce::String fileName; // with its extension
    juce::File file;       // File() when the folder isn't known
};

/** The files a choice writes, named as the export names them: the mix, or one per ticked track that
    has a recording name, each name made legal (legalFileName) and, with its extension, within
    maxNameBytes, keeping the bytes of the recording's name. An empty folder means next to the
    recordings (the mix next to the first). */
std::vector<ExportTarget> exportTargets (const ExportChoice& choice, const ExportRecordings& recordings);

/** Everything the export dialog shows for one state of its controls. */
struct ExportView
{
    juce::String summary;     // the format line
    juce::String whereNextTo; // the first where radio
    juce::String folder;      // the folder label
    juce::String nameLabel;
    juce::String exportButton;
    bool exportEnabled = false;
    juce::String savedAs; // "Saved as ..." or, when `warning`, what is wrong
    bool warning = false;
    bool ditherEnabled = true;
};

/** The dialog's texts and states. choice holds what the controls say, with `tracks` one entry per track
    and `folder` the folder picked (or remembered), which is used only while toFolder ("This folder:")
    is on. Export is refused, with a red line, when per-track files next to their recordings get no
    suffix, when the mix has no name, when a file would be one of the recordings, and when two tracks
    would be saved as one file. */
ExportView describeExport (const ExportChoice& choice, bool toFolder, const ExportRecordings& recordings);

/** "WAV, 48.0 kHz, 24-bit (resampled where the rate differs)", or the as-recorded sentences. */
juce::String exportFormatSummary (const ExportFormat& format, bool perTrack);

/** "Export" for the mix, "Export 1 Track", "Export 3 Tracks". */
juce::String exportButtonText (bool mix, int tickedTracks);

/** A track toggle's text: the name, and "  (empty)" for a track without a recording. */
juce::String exportTrackText (const juce::String& trackName, bool empty);

/** The mix's name when none is remembered: the folder's own name, or "export" without one, then "_mix"
    and the suffix: "Episode 5_mix_vl" for "/x/Episode 5". */
juce::String defaultMixName (const juce::String& firstRecordingFolder, const juce::String& suffix);

/** A folder's own name (its last path component), through the file API. */
juce::String folderName (const juce::String& folderPath);

/** A path as a file; a relative path is taken from the current folder. */
juce::File fileFromPath (const juce::String& path);

} // namespace vl
