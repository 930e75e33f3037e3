/*
 * Builds the editing-time log's rows and the summary line, and appends a row to the log file.
 * editingTimeLogRow turns the session and its timed layout into one comma-joined row;
 * appendEditingTimeRow reads the existing log, or starts from the header, adds the row and
 * replaces the whole file.
 */
#include "main/EditingTimeLog.h"

#include "main/MainTexts.h"
#include "session/SafeFile.h"
#include "session/Settings.h"

#include <algorithm>
#include <cmath>

namespace vl
{
namespace
{
// Samples become minutes with two decimals: 144000 samples at 48000 Hz read "0.05"; a rate of zero
// or below, or a non-finite result, reads "0.00".
juce::String minutes (double samples, double rate)
{
    const double value = rate > 0.0 ? samples / rate / 60.0 : 0.0;
    return juce::String (std::isfinite (value) ? value : 0.0, 2);
}

// A recording's name as one field: no separator and no line break inside it.
juce::String fieldText (juce::String text)
{
    // A comma would split the field and a CR or LF the row, so each becomes a blank.
    for (const auto c : { ',', '\r', '\n' })
        text = text.replaceCharacter ((juce::juce_wchar) c, ' ');
    return text;
}
} // namespace

juce::File editingTimeLogFile()
{
    return settingsFolder().getChildFile ("editing-time-log.csv");
}

juce::String editingTimeLogRow (const Session& session, const TimedLayout& layout, juce::Time when)
{
    const auto& clips = session.edit.clips;
    // The bad-takes field is the count of struck clips.
    const auto struck = std::count_if (clips.begin(), clips.end(), [] (const Clip& c) { return c.struck; });

    juce::StringArray files;
    for (const auto& track : session.tracks)
        files.add (track.audio != nullptr && track.audio->path.isNotEmpty()
                       ? fieldText (juce::File (track.audio->path).getFileName())
                       : juce::String());

    juce::StringArray fields;
    fields.add (when.formatted ("%Y-%m-%d %H:%M"));
    fields.add (juce::String ((int) session.tracks.size()));
    fields.add (minutes ((double) session.originalLength(), session.sampleRate));
    fields.add (minutes ((double) layout.length, session.sampleRate));
    // Editing time is already in seconds, so it skips minutes(), which takes samples and a rate; a
    // non-finite value writes 0.
    fields.add (juce::String (std::isfinite (session.workSeconds) ? session.workSeconds / 60.0 : 0.0, 2));
    fields.add (juce::String (session.edits));
    fields.add (juce::String ((int64_t) clips.size()));
    fields.add (juce::String ((int64_t) struck));
    fields.add (files.joinIntoString (" + "));
    return fields.joinIntoString (",");
}

juce::String editingTimeSummary (double workSeconds, int edits, double recordingSeconds)
{
    return "  Editing took " + formatMinutesSeconds (std::max (0.0, workSeconds)) + " (" + juce::String (edits) +
           " edits) for " + formatMinutesSeconds (std::max (0.0, recordingSeconds)) +
           " of recording (Help > Show Editing Time Log).";
}

juce::String editingTimeSummary (const Session& session)
{
    // Without a valid rate the length is taken at 48000 Hz, so the summary never divides by zero.
    const double rate = session.sampleRate > 0.0 ? session.sampleRate : 48000.0;
    return editingTimeSummary (session.workSeconds, session.edits, (double) session.originalLength() / rate);
}

juce::String appendEditingTimeRow (const juce::File& log, const juce::String& row)
{
    // Years of rows stay far below this; anything larger is not our log.
    constexpr int64_t maxBytes = 64 << 20;

    juce::String text;
    if (log.exists())
    {
        juce::MemoryBlock data;
        // An unreadable log returns here, before anything is written, so it stays as it was.
        if (const auto error = readRegularFile (log, maxBytes, data); error.isNotEmpty())
            return error;
        text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
    }
    else
    {
        text = editingTimeLogHeader;
    }

    // A last line without its end gets CR LF first, so the row starts its own line; an existing
    // but empty file gets no header.
    if (text.isNotEmpty() && ! text.endsWithChar ('\n'))
        text << "\r\n";

    return replaceFileWithText (log, text + row + "\r\n");
}

} // namespace vl
