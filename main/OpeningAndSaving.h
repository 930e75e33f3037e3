#pragma once

#include "analysis/AnalysisDriver.h"
#include "session/Session.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace vl
{

/** The rules the editor detects lines with, in milliseconds. */
inline const LineOptions editorLineOptions { 60.0f, 200.0f, 350.0f, 80.0f, 150.0f };

/** The session text files' extensions and the recordings' extensions, as the framework's extension
    test takes them. */
inline constexpr const char* sessionExtensions = "vl;velmora";
inline constexpr const char* audioExtensions = "wav;aif;aiff;flac;mp3;ogg";

/** The title of the alert that lists what an open had to mend. */
inline constexpr const char* mendedTitle = "Opened, with some things mended";

/** True when the file's extension is vl or velmora, in any letter case. */
bool isSessionFile (const juce::File& file);

/** The progress text an open starts with: "Reading 3 files...", "Reading 1 file...". */
juce::String readingText (int files);

/** A new session from decoded recordings and their analysis: one track per recording with its
    waveform peaks, sync, threshold, bleed and room tone; the lines as clips (the bleed lines left
    out and marked); the retake candidates as suggestions. The lines are moved out of `analysis`.
    Peaks are made on up to `threads` threads (0 = one per core). Any thread. */
Session sessionFromAnalysis (double rate, const std::vector<std::shared_ptr<TrackAudio>>& audio,
                             AnalysisResult& analysis, int threads = 0);

/** A session from what a session file held and the recordings it names, loaded in track order (a
    null entry counts as an empty recording): peaks, the saved settings, everything saved, mended to
    fit the recordings (the notes of what was mended go to `repairs`), then each speaker's room tone
    captured from its pauses. Any thread. */
Session sessionFromSaved (const SavedSession& saved, const std::vector<std::shared_ptr<TrackAudio>>& audio,
                          juce::StringArray& repairs, int threads = 0);

/** The status line after opening tracks: every track after the first with how it was synced, then
    how many lines are only the other speaker leaking in. Empty for one track and no bleed. */
juce::String openedTracksStatus (const Session& session, int bleedLines);

/** For each track of `session`, the index of the saved track that holds the same recording: the
    same full path, else the same path in another letter case; each saved track matches once.
    Empty when some track has no match. */
std::vector<int> matchSavedTracks (const Session& session, const SavedSession& saved);

/** Carries the work of an earlier session over to the same recordings opened again: the saved edit
    state, suggestions, switches, tempo, editing time and edit count, and each track's mute, solo,
    gain, pan and colour. Saved tracks are matched to these by recording, so lines stay on their
    speaker in whatever order the files came; when they can't all be matched, by position. */
void carryOn (Session& session, const SavedSession& saved);

/** The "Carry on?" question for an autosave written at `saved`. */
juce::String carryOnQuestion (juce::Time saved);

/** The file a save writes when the user chose `chosen`: its extension replaced by (or given) "vl". */
juce::File sessionFileFor (const juce::File& chosen);

/** Where Save As starts: in the folder of the first track's recording, a file named after that
    folder plus ".vl", the folder's name cut between characters to fit within maxNameBytes. Nothing
    when the first track has no recording. */
juce::File saveProposal (const Session& session);

/** The session's name in the close question: the file's name without its extension, or
    "Untitled". */
juce::String closeQuestionName (const juce::String& sessionFile);

/** The one alert after an open that had to mend something: every warning of every recording, then
    every repair of the session. Empty when there is nothing to tell. */
juce::String openNotesText (const std::vector<std::shared_ptr<TrackAudio>>& audio, const juce::StringArray& repairs);

/** Why no decoder opens `file`, to follow "name: ": "it isn't there (moved, renamed or deleted?)",
    "its name is too long for this system" (or "its path ...", "the name of a folder above it ..."),
    "it's a link that leads nowhere" (to nothing, or round in a loop), "it's a folder", "it's empty",
    "it's a session: open it on its own", ... */
juce::String unreadableReason (const juce::File& file);

/** What an open says of the files that no decoder opens, each named with why. When none of the files
    opened is readable: "Couldn't read these files as audio." and a line "name: why." for each;
    otherwise a line "Couldn't read name: why." for each. */
juce::String unreadableFilesText (const juce::Array<juce::File>& unreadable, bool noneReadable);

/** The "Couldn't open" alert's text when some files kept an open of several from happening: why
    (which names them; a full stop is added where it has none), then a line that the others weren't
    opened either: "The other file wasn't opened either." or "The other 3 files weren't opened
    either."; why alone without others. */
juce::String notOpenedText (const juce::String& why, int others);

/** What is said when the takes of a recording, kept in their folder, couldn't be read into their
    tracks, and why (its line breaks become blanks, a full stop is added where it has none): "The
    take a.wav was kept in its folder but couldn't be read into its track: " + why, or for several
    "The takes were kept in their folder but couldn't be read into their tracks: " + why. */
juce::String takesNotReadText (const juce::Array<juce::File>& takes, const juce::String& why);

/** A file left out of an opening of tracks, and why: "notes.txt (not a WAV, AIFF, FLAC, MP3 or Ogg
    Vorbis file)", "Ep12.vl (a session: open it on its own)". */
juce::String leftOutNote (const juce::File& file);

/** "Not opened: " and the notes joined by ", ", with a full stop; "" without notes. */
juce::String leftOutText (const juce::StringArray& notes);

/** Why file can't be written because of its folder: "" when the folder is there; else "Couldn't
    write " + the file's full path + " (the folder ... isn't there)", "(... isn't a folder)", or what
    of the path is too long for the system (tooLongText). The session file's folder is checked,
    never made. */
juce::String missingFolderProblem (const juce::File& file);

/** True when file is one of the session's recordings, by any path: nothing the editor writes may
    take its place. */
bool isRecordingOf (const Session& session, const juce::File& file);

/** The reason part of a failed safe write ("(disk full?)"), without the path it names. */
juce::String writeFailureReason (const juce::String& error, const juce::File& target);

/** The status line when the autosave couldn't be written, given the reason writeFailureReason
    gives: "Couldn't autosave (disk full?): save the session to keep these edits." */
juce::String autosaveFailedText (const juce::String& reason);

/** What a quit without asking says on standard error when its autosave couldn't keep the unsaved
    edits, given the write's error and the autosave file: "couldn't keep the unsaved edits in the
    autosave (disk full?): " + the file's full path. */
juce::String editsNotKeptText (const juce::String& error, const juce::File& autosave);

} // namespace vl
