/*
 * Formats the texts the window shows: audio file checks, times, levels, the session's title name
 * and the info line. sessionSummary counts the clips by kind and the open retake suggestions, then
 * adds the current selection.
 */
#include "main/MainTexts.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace vl
{

bool isAudioFile (const juce::File& file)
{
    return file.hasFileExtension ("wav;aif;aiff;flac;mp3;ogg");
}

juce::String formatMinutesSeconds (double seconds)
{
    // NaN, infinite and negative values all show as 0:00.00.
    if (! std::isfinite (seconds) || seconds < 0.0)
        seconds = 0.0;

    // Whole hundredths first: 59.999 s is 1:00.00, never 0:60.00. Far beyond any recording's
    // length the count is pinned rather than overflowing.
    const auto hundredths = (int64_t) std::llround (std::min (seconds, 1.0e15) * 100.0);
    // 125.5 s is 12550 hundredths: 2 minutes with 550 left, written "2:05.50".
    const auto minutes = hundredths / 6000;
    const auto rest = hundredths % 6000;

    char text[64];
    std::snprintf (text, sizeof (text), "%lld:%02d.%02d", (long long) minutes, (int) (rest / 100), (int) (rest % 100));
    return text;
}

juce::String formatDecibels (double dB)
{
    // NaN and anything at or below -59.9 dB read as off.
    if (std::isnan (dB) || dB <= -59.9)
        return "off";

    return juce::String (dB, 1) + " dB";
}

juce::String formatMilliseconds (double seconds)
{
    if (std::isnan (seconds) || seconds <= 0.0)
        return "off";

    // 0.0125 s rounds half away from zero to "13 ms".
    return juce::String ((int64_t) std::llround (std::min (seconds, 1.0e9) * 1000.0)) + " ms";
}

juce::String sessionTitleName (const juce::String& sessionFilePath)
{
    // Empty or relative paths, and paths with no file behind them, give Untitled.
    if (sessionFilePath.isEmpty() || ! juce::File::isAbsolutePath (sessionFilePath))
        return "Untitled";

    const juce::File file (sessionFilePath);
    return file.existsAsFile() ? file.getFileNameWithoutExtension() : juce::String ("Untitled");
}

juce::String detailText (double originalSeconds, double sampleRate)
{
    // Only whole seconds are kept: 125.5 s shows as "2:05".
    const auto length = formatMinutesSeconds (originalSeconds).upToFirstOccurrenceOf (".", false, false);
    const double kHz = sampleRate / 1000.0;
    // 48000 Hz shows as "48 kHz", while 44100 Hz shows as "44.1 kHz".
    const bool whole = std::floor (kHz) == kHz;
    return length + " | " + (whole ? juce::String ((int64_t) kHz) : juce::String (kHz, 1)) + " kHz";
}

juce::String lengthChangeText (double originalSeconds, double timedSeconds)
{
    // Written from whole tenths, so the number shown and the word beside it always agree.
    const double difference = originalSeconds - timedSeconds;
    // 10.0 s against 12.34 s is 23 tenths, "2.3 s longer"; a gap under 0.05 s rounds to 0 and
    // reads as the same length.
    const auto tenths = std::isfinite (difference) ? std::llround (std::min (std::abs (difference), 1.0e15) * 10.0) : 0;
    if (tenths == 0)
        return "the same length";

    return juce::String ((double) tenths / 10.0, 1) + (difference < 0.0 ? " s longer" : " s shorter");
}

namespace
{
juce::String plural (int count, const char* word)
{
    return juce::String (count) + " " + word + (count == 1 ? "" : "s");
}
} // namespace

juce::String sessionSummary (const Session& session, const TimedLayout& layout, const InfoSelection& selection)
{
    int lines = 0, badTakes = 0, bleed = 0, cuts = 0, anchored = 0;
    std::set<int32_t> keptIds;

    for (const auto& clip : session.edit.clips)
    {
        ++lines;
        // Bleed takes precedence: a bleed clip counts only as bleed, a cut clip only as a cut, and
        // a struck clip as a bad take only when it is neither.
        badTakes += clip.struck && ! clip.bleed && ! clip.cut ? 1 : 0;
        bleed += clip.bleed ? 1 : 0;
        cuts += clip.cut && ! clip.bleed ? 1 : 0;
        anchored += clip.pinned && ! clip.struck ? 1 : 0;

        if (! clip.struck)
            keptIds.insert (clip.id);
    }

    // A suggestion counts while some entry of its id is still open and its clip is kept.
    std::set<int32_t> openIds;
    // Every entry of an id with an undismissed entry is counted below, dismissed ones included, as
    // long as that id's clip is kept.
    for (const auto& retake : session.retakes)
        if (! retake.dismissed)
            openIds.insert (retake.id);

    int retakes = 0, countIns = 0;
    for (const auto& retake : session.retakes)
    {
        if (openIds.count (retake.id) == 0 || keptIds.count (retake.id) == 0)
            continue;

        // A negative better marks a count-in; every other entry counts as a retake.
        if (retake.better < 0)
            ++countIns;
        else
            ++retakes;
    }

    // A sample rate that is not positive falls back to 48000, so the divisions below never divide
    // by zero.
    const double rate = session.sampleRate > 0.0 ? session.sampleRate : 48000.0;
    const double original = (double) session.originalLength() / rate;
    const double timed = (double) layout.length / rate;

    auto text = formatMinutesSeconds (original) + "  ->  " + formatMinutesSeconds (timed) + "  ("
              + lengthChangeText (original, timed) + ")   " + juce::String (lines) + " lines";

    if (badTakes > 0)
        text << ", " << plural (badTakes, "bad take");
    if (bleed > 0)
        text << ", " << bleed << " bleed";
    if (cuts > 0)
        text << ", " << plural (cuts, "cut");
    if (retakes > 0)
        text << ", " << plural (retakes, "retake") << " suggested";
    if (countIns > 0)
        text << ", count-in found (" << plural (countIns, "line") << ")";
    // A single "(R)" hint follows when either kind of suggestion is present.
    if (retakes + countIns > 0)
        text << " (R)";
    if (anchored > 0)
        text << ", " << anchored << " anchored";

    // A time selection is shown in place of the selected clip count, never together with it.
    if (selection.hasTimeSelection)
        text << "   |   " << juce::String (selection.timeSelectionSeconds, 2)
             << " s selected (Delete cuts it out, Ctrl+C copies, Ctrl+E splits)";
    else if (selection.selectedClips > 0)
        text << "   |   " << selection.selectedClips << " selected";

    return text;
}

juce::String hoverLineText (const juce::String& tooltip)
{
    // Tooltip line breaks become double spaces so the text fits on one line.
    return tooltip.replace ("\n", "  ").trim();
}

} // namespace vl
