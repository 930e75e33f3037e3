#pragma once

#include "Session.h"
#include "SessionRepair.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vl
{

/** What the session reader accepts. Everything outside is clamped or refused, so no later stage
    meets a value that overflows, indexes out of range or allocates without bound. */
namespace sessionFileLimits
{
constexpr double minSampleRate = 1000.0;
constexpr double maxSampleRate = 768000.0;
constexpr int maxTracks = 256;
constexpr int64_t maxPosition = (int64_t) 1 << 48;  // samples (186 years at 48 kHz): sums can't overflow
constexpr int32_t maxId = editorLimits::maxId;
constexpr int64_t maxFileBytes = (int64_t) 64 << 20;
constexpr int maxAlternatives = 64;
constexpr double maxDrift = 0.01;  // as a ratio: 10000 ppm, far beyond any recorder
constexpr float maxRuleSeconds = 3600.0f;
constexpr int maxInput = editorLimits::maxInput;
constexpr int maxRepairNotes = 50;
constexpr double maxTimelineHours = 100.0;  // in either view; a longer session is refused
constexpr int maxLines = 200000;            // more are refused: opening and every edit grow with them
constexpr int maxMarkers = 200000;          // as for lines
} // namespace sessionFileLimits

/** The timeline limit in samples at a sample rate: sessionFileLimits::maxTimelineHours. */
int64_t timelineLimit (double sampleRate);

/** True when a line, a marker, a sync or bar one lies beyond the timeline limit in the Original view:
    a session the reader refuses (as it does one whose Timed layout is longer than the limit). */
bool liesBeyondTheTimelineLimit (const EditState& edit, int64_t barOne, double sampleRate);

/** The session file's text: a JSON object (the framework writer's multi-line layout, CR LF line
    ends). Tracks name their recordings by full path; the audio itself isn't saved. A track without
    a sync entry is written with the default sync. A byte that isn't text in a path or a name (a
    folder on the disk named so) is written as the framework's writer escapes it, "\udc80" to
    "\udcff", which readSessionJson reads back as that byte. Cannot fail. Message thread (pure, in
    fact). */
juce::String writeSessionJson (const Session& session);

/** The autosave's text: the session file's, plus the session file the work was last saved to (full
    path; none when it has none) and whether the autosave holds changes that file lacks. Readers of
    session files pass over both; readSessionJson reads them into SavedSession. */
juce::String writeAutosaveJson (const Session& session, const juce::String& sessionFile, bool unsaved);

/** Reads a session file's text into saved, which the caller default-constructs. Returns "" on
    success or why the file was refused, checked in this order: "This isn't a Velmora session.",
    "The session has no tracks.", "The session has more than 256 tracks.", "The session has no
    usable sample rate.", "The session has more than 200000 lines.", "The session has more than
    200000 markers." and "The session is longer than 100 hours." (a line, marker or the bar grid
    beyond 100 hours in the Original view, or a Timed layout longer). On an error saved may hold
    part of the file.

    Damage short of that is mended, and every mend is a sentence in saved.repairs: a line on a track
    the session doesn't have, or without audio, is left out; a marker on one is tied to the
    timeline; ids that are repeated or out of range get new ones (repairIds); numbers beyond
    sessionFileLimits are held to them; tracks and lines are brought into the editor's ranges
    (repairTrackSettings, repairClip: gains, pan, input, pitch, fades, a line inside its audio);
    warp lists are made canonical and no steeper than warpMaxRatio. A relative "file" resolves
    against sessionFolder (the current folder when that is the empty File). Pure apart from that
    folder lookup. */
juce::String readSessionJson (const juce::String& text, SavedSession& saved, const juce::File& sessionFolder);
juce::String readSessionJson (const juce::String& text, SavedSession& saved);

/** One "regions" entry. */
juce::var clipToJson (const Clip& clip);

/** A clip from one "regions" entry; missing keys read as a new clip's values. Numbers are held to the
    same limits as in readSessionJson, the clip is mended by repairClip (without notes) and the warp
    list is made canonical. The id and the track are not checked against a session here. */
Clip clipFromJson (const juce::var& object);

/** Reads the session file at `file` (a regular file of at most sessionFileLimits::maxFileBytes, UTF-8
    with or without a byte-order mark) through readSessionJson, resolving relative recording paths
    against the file's folder. Returns "" or the reason. A file that isn't UTF-8 text is refused, by
    the first string holding bytes that aren't text: in a recording's path "The path of one of its
    recordings isn't UTF-8 text: " and the path (escapedBytes), in a recording's name "The name of
    one of its recordings ...", in a marker's name "The name of one of its markers ...", in the saved
    session file's path "The path of the session file it was saved to ..."; anywhere else "This
    isn't a Velmora session.". */
juce::String readSessionFile (const juce::File& file, SavedSession& saved);

/** Saves the session's text over `file` through replaceFileWithText: the old file stays whole when
    anything fails. Returns "" or the reason. */
juce::String writeSessionFile (const juce::File& file, const Session& session);

} // namespace vl
