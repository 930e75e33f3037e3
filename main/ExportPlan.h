#pragma once

#include "audio/ExportFileResult.h"
#include "audio/ExportFormat.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vl
{

/** Where one export writes, worked out on the message thread before anything is written. */
struct ExportPlan
{
    std::vector<juce::File> files;  // per track: its output; File() for a track without a recording
    std::vector<char> write;        // per track: 1 = write that file
    juce::File mixFile;             // the mix's output (set also when the choice is per track)
    juce::StringArray notices;      // why tracks were left out, for the status line: a sentence each, said once
    juce::String refusal;           // not empty: nothing is written, and this says why

    bool writesAnything (bool mix) const;
};

/** Works out every output of `choice` for the recordings of a session (one full path per track, ""
    for a track never recorded into), and guards them: no output may be any recording (the same file
    by any path or link), and no two outputs may be written in one place (isSameOutput). A track file that would be a recording or would
    share its name with another track's file is left out with a notice (which names the recording by
    its full path when another recording sharing that file has its name); a mix that would be a
    recording refuses the whole export. A choice that leaves nothing to write is refused too, naming
    the notices or, without any, that no ticked track has a recording. Names and folders are taken
    through the file API; a relative folder is taken from the current folder. Any thread. */
ExportPlan planExport (const ExportChoice& choice, const juce::StringArray& recordingPaths);

/** The folder (full path) of the first of the recordings (full paths, "" for none) that is not
    empty; "" when none is. */
juce::String firstRecordingFolder (const juce::StringArray& recordingPaths);

/** The remembered choice as the export dialog starts from it: a tick list that doesn't fit the
    tracks is dropped (every track is ticked), and a mix name is kept only when it starts with the
    first recordings folder's own name, so a name typed for another folder's recordings doesn't
    carry over. */
ExportChoice choiceForDialog (ExportChoice remembered, int trackCount, const juce::String& firstFolder);

/** The texts of an export that didn't start or didn't finish. */
namespace exportTexts
{
inline constexpr const char* nothingYet = "Nothing to export yet: record or import into a track first.";
inline constexpr const char* nothingTicked = "Nothing exported: none of the ticked tracks has a recording.";
inline constexpr const char* exporting = "Exporting...";
inline constexpr const char* notStarted = "The export didn't start: the system wouldn't start another thread.";
inline constexpr const char* stopped = "Export stopped: the file being written was left out, and the earlier one at its name kept.";
inline constexpr const char* failedTitle = "Couldn't export";
} // namespace exportTexts

/** "Exporting " + the file's name + "... " + the whole export's percentage + "%", where fraction
    (0..1) is how far the current file is and filesBefore of total files are done. */
juce::String exportProgressText (const juce::String& fileName, float fraction, int filesBefore, int total);

/** One written file as the report lists it: "a_vl.wav (44.1 kHz, 16-bit, 2 ch)"; the depth reads
    "32-bit float" for float samples, the channels "mono" for one. */
juce::String exportFileDescription (const juce::String& fileName, const ExportFileResult& result);

/** The mix as the report describes it: the format's name, the rate and the depth ("WAV, 48.0 kHz,
    24-bit"). */
juce::String exportMixDescription (const ExportFormat& format, const ExportFileResult& result);

/** The report's sentence for samples that an export wrote as silence because they were not a
    number, infinite or far beyond full scale: name + " holds 146 invalid samples (...), exported as
    silence.", as the loader words it. */
juce::String invalidSamplesNote (const juce::String& name, int64_t count);

/** A track file not written, as the report lists it after "Couldn't write ": the writer's error
    without its own "couldn't write " ("a_vl.wav (disk full?)", "/x/a_vl.wav"), or fileName + ": " +
    any other error ("a_vl.wav: won't write over the original a.wav"); then the reason in brackets
    when there is one. */
juce::String exportErrorText (const juce::String& fileName, const ExportFileResult& result);

/** The mix not written, as the report lists it after "Couldn't write ": its name alone, then the
    system's reason in brackets when there is one, else what the writer's error adds to the name
    ("(disk full?)", "(it is larger than this process may write)", "as FLAC (44.1 kHz, 16-bit)"). */
juce::String mixErrorText (const juce::String& mixName, const ExportFileResult& result);

/** A track file not written because its recording couldn't be read, as the report lists it after
    "Couldn't read ": the recording's name, ": " and the reason when there is one, then ", so " + the
    output's name + " wasn't written", and ". Open it again to export it" for a recording that
    changed after it was opened. */
juce::String unreadRecordingText (const juce::String& recordingName, const ExportFileResult& result,
                                  const juce::String& outputName);

/** What an export thread did, for its report. */
struct ExportOutcome
{
    juce::StringArray descriptions;  // exportFileDescription of each track file written
    juce::StringArray unread;        // unreadRecordingText per track file whose recording couldn't be read
    juce::StringArray errors;        // exportErrorText per failed track file; the mix file's name (and reason)
    juce::StringArray notes;         // sentences said after the report (invalidSamplesNote)
    juce::String reportFolder;       // full path: the folder of the last track file begun, else the mix's
    juce::String mixFile;            // full path of the mix
    bool mixWritten = false;
    juce::String mixDescription;     // "WAV, 48.0 kHz, 24-bit"
};

/** The status line's report of a finished export: the files written with their folder and format,
    or the mix with its description, then the timeline's length, then the notes; prefixed by
    "Couldn't write " and the errors when there were any, and before that by a sentence "Couldn't
    read " + ... for each recording that couldn't be read. Empty when nothing was written, nothing
    failed and there is nothing to note. */
juce::String exportReport (const ExportOutcome& outcome, const ExportFormat& format, double lengthSeconds);

} // namespace vl
