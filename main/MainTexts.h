#pragma once

#include "session/Session.h"
#include "session/TimingEngine.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vl
{

/** True when the file's extension is one of wav, aif, aiff, flac, mp3 or ogg, in any letter case. */
bool isAudioFile (const juce::File& file);

/** Minutes and seconds with hundredths, "1:30.50" for 90.5 s. Negative and non-finite values read
    as 0. The value is rounded to hundredths first, so the seconds never read 60. */
juce::String formatMinutesSeconds (double seconds);

/** "off" at or below -59.9 dB (and for a value that is not a number), else one decimal and " dB". */
juce::String formatDecibels (double dB);

/** "off" at or below 0 s (and for a value that is not a number), else whole milliseconds and " ms". */
juce::String formatMilliseconds (double seconds);

/** The title's name: the session file's name without its extension when the path names an
    existing file, else "Untitled". Taken through the file API, never by cutting the path text. */
juce::String sessionTitleName (const juce::String& sessionFilePath);

/** The detail label: the Original length in minutes and whole seconds, " | ", then the rate in kHz
    ("12:34 | 48 kHz", "44.1 kHz" when the rate is not a whole number of kHz). */
juce::String detailText (double originalSeconds, double sampleRate);

/** What the status line summarises of the timeline's selection. */
struct InfoSelection
{
    bool hasTimeSelection = false;
    double timeSelectionSeconds = 0.0;
    int selectedClips = 0;
};

/** How the Timed length compares with the Original, in whole tenths of a second: "2.5 s shorter",
    "0.1 s longer", or "the same length" for a difference that rounds to 0.0 s. */
juce::String lengthChangeText (double originalSeconds, double timedSeconds);

/** The status line's summary of a session that has tracks: lengths (with lengthChangeText in
    brackets), counts of lines, bad takes, bleed, cuts, suggestions and anchored lines, then the
    selection. */
juce::String sessionSummary (const Session& session, const TimedLayout& layout, const InfoSelection& selection);

/** A tooltip as the hover line shows it: line breaks become two blanks, outer white space goes. */
juce::String hoverLineText (const juce::String& tooltip);

/** Play with no device to play through. */
inline constexpr const char* noAudioOutputText = "No audio output. Options > Audio Setup chooses one.";

/** The texts of the overlay that covers the timeline while there is nothing to edit. */
namespace overlayTexts
{
inline constexpr const char* working = "Working...";
inline constexpr const char* dropHere = "Drop your speakers' tracks here";
inline constexpr const char* help =
    "One file per speaker (WAV, AIFF, FLAC, MP3), all at once, or File > Open Tracks (Ctrl+O).\n"
    "Or make a track to record or import into: Ctrl+T (or right-click > New Audio Track).\n"
    "Velmora lines them up, finds every line, and times the pauses and replies.";
} // namespace overlayTexts

} // namespace vl
