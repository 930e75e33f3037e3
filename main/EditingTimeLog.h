#pragma once

#include "session/Session.h"
#include "session/TimingEngine.h"

#include <juce_core/juce_core.h>

namespace vl
{

/** "editing-time-log.csv" in the settings folder: one row per successful export. Any thread. */
juce::File editingTimeLogFile();

/** The log's first line, without its line end. */
inline constexpr const char* editingTimeLogHeader =
    "date,speakers,recording (min),result (min),editing time (min),edits,lines,bad takes,files";

/** One row of the log for the session as it is now, without its line end: the date ("%Y-%m-%d
    %H:%M" of `when`, local time), the track count, the Original and Timed lengths and the editing
    time in minutes with two decimals, the edits, the lines, the lines left out, and each track's
    recording file name (empty without one) joined by " + ". Commas, CR and LF in a name become
    blanks, so a row is always one line of nine fields. */
juce::String editingTimeLogRow (const Session& session, const TimedLayout& layout, juce::Time when);

/** "  Editing took 1:30.00 (12 edits) for 45:00.00 of recording (Help > Show Editing Time Log).";
    negative times read as 0. */
juce::String editingTimeSummary (double workSeconds, int edits, double recordingSeconds);

/** The same for the session as it is now: its editing time, edits and Original length. */
juce::String editingTimeSummary (const Session& session);

/** Adds row (and a CR LF) to the end of the log, with the header first when the file is new. The
    file is read, the row appended and the whole replaced through a complete temporary file, so a
    failure leaves the earlier log whole; a log that exists but can't be read is left alone. Returns
    "" or why it failed. Any thread; blocks on the disk. */
juce::String appendEditingTimeRow (const juce::File& log, const juce::String& row);

} // namespace vl
