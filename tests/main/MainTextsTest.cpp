/*
 * Checks the text helpers the editor shows: time, level and delay readouts, the title name taken
 * from a saved session file, one-line hover text, the session summary line, and the test for audio
 * files by extension. Most tests walk a table of inputs and exact expected strings. The summary
 * tests build a SummaryScene: one track of 90 500 samples at 1000 Hz, which reads as 1:30.50, and
 * a timed layout whose length each case sets. The title test writes real files under a TempHome,
 * so that existing files, folders and missing paths can be told apart.
 */
#include "main/MainTexts.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <limits>

namespace vl
{
namespace
{

// Covers rounding to hundredths, zero, a negative time, NaN and infinity; the last three all read
// as zero. Minutes never wrap into hours, so 3600 s reads 60:00.00.
TEST (MainTexts, MinutesAndSeconds)
{
    // Each row pairs an input in seconds with the exact text expected for it.
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        { 90.5, "1:30.50" },
        { 5.0, "0:05.00" },
        { 0.0, "0:00.00" },
        { -3.0, "0:00.00" },
        { 754.3, "12:34.30" },
        { 3600.0, "60:00.00" },
        { std::numeric_limits<double>::quiet_NaN(), "0:00.00" },
        { std::numeric_limits<double>::infinity(), "0:00.00" },
    };

    // The seconds value is streamed after a failure so the output names the failing row.
    for (const auto& c : cases)
        EXPECT_EQ (formatMinutesSeconds (c.seconds), c.text) << c.seconds;
}

// Used to print "0:60.00" and "1:60.00": the minutes were cut from the value and the seconds
// rounded on their own.
TEST (MainTexts, SecondsNeverReadSixty)
{
    // 59.999 s rounds to 60.00 at two decimals, and that must carry into the minutes to read
    // 1:00.00; 119.996 carries the same way into 2:00.00.
    EXPECT_EQ (formatMinutesSeconds (59.999), "1:00.00");
    EXPECT_EQ (formatMinutesSeconds (119.996), "2:00.00");
    // 59.994 rounds down to 59.99, so nothing carries; only values that round up to a full minute
    // move the minute count.
    EXPECT_EQ (formatMinutesSeconds (59.994), "0:59.99");
}

// Level shows one decimal with " dB"; delay takes seconds in and shows whole milliseconds.
TEST (MainTexts, DecibelsAndMilliseconds)
{
    EXPECT_EQ (formatDecibels (-12.0), "-12.0 dB");
    EXPECT_EQ (formatDecibels (0.0), "0.0 dB");
    EXPECT_EQ (formatDecibels (-59.8), "-59.8 dB");
    // -59.9 and anything lower read "off", while -59.8 is still shown as a number; NaN also reads
    // off.
    EXPECT_EQ (formatDecibels (-59.9), "off");
    EXPECT_EQ (formatDecibels (-60.0), "off");
    EXPECT_EQ (formatDecibels (std::numeric_limits<double>::quiet_NaN()), "off");

    // Zero or a negative delay reads off; 0.08 s becomes 80 ms and 0.001 s becomes 1 ms.
    EXPECT_EQ (formatMilliseconds (0.0), "off");
    EXPECT_EQ (formatMilliseconds (-0.1), "off");
    EXPECT_EQ (formatMilliseconds (0.001), "1 ms");
    EXPECT_EQ (formatMilliseconds (0.08), "80 ms");
    EXPECT_EQ (formatMilliseconds (0.2), "200 ms");
}

TEST (MainTexts, DetailLabel)
{
    // The length drops the hundredths and the rate is shown in kHz: 48000 reads "48" and 44100
    // reads "44.1", so a whole kHz value shows no decimal.
    EXPECT_EQ (detailText (754.3, 48000.0), "12:34 | 48 kHz");
    EXPECT_EQ (detailText (754.3, 44100.0), "12:34 | 44.1 kHz");
    EXPECT_EQ (detailText (5.0, 96000.0), "0:05 | 96 kHz");
    // Only the time part before " | " is checked for 22050 Hz.
    EXPECT_EQ (detailText (0.0, 22050.0).upToFirstOccurrenceOf (" | ", false, false), "0:00");
}

// A name used to be "the text after the last backslash", which on Linux is the whole path.
TEST (MainTexts, TitleNameComesFromTheFileItself)
{
    // Real files are written because sessionTitleName only names a path that is an existing file.
    test::TempHome home;
    const auto saved = home.folder().getChildFile ("Ep12.vl");
    ASSERT_TRUE (saved.replaceWithText ("{}"));
    // A name holding a backslash and a second dot: only the final ".vl" is dropped from the title.
    const auto odd = home.folder().getChildFile ("back\\slash.take.vl");
    ASSERT_TRUE (odd.replaceWithText ("{}"));

    EXPECT_EQ (sessionTitleName (saved.getFullPathName()), "Ep12");
    EXPECT_EQ (sessionTitleName (odd.getFullPathName()), "back\\slash.take");
    // A missing file, a folder, a bare file name and empty text all fall back to "Untitled".
    EXPECT_EQ (sessionTitleName (home.folder().getChildFile ("gone.vl").getFullPathName()), "Untitled");
    EXPECT_EQ (sessionTitleName (home.folder().getFullPathName()), "Untitled");  // a folder
    EXPECT_EQ (sessionTitleName ("Ep12.vl"), "Untitled");                        // not a full path
    EXPECT_EQ (sessionTitleName (""), "Untitled");
}

TEST (MainTexts, HoverLineIsOneLine)
{
    // A line break becomes two spaces between the parts, and outer whitespace is trimmed, so "  \n
    // padded \n" gives just "padded".
    EXPECT_EQ (hoverLineText ("First line\nsecond line"), "First line  second line");
    EXPECT_EQ (hoverLineText ("  \n padded \n"), "padded");
    EXPECT_EQ (hoverLineText (""), "");
}

//==============================================================================
Clip clipAt (int32_t id, int32_t track, int64_t start, int64_t end)
{
    // The shown range and the audio range are set equal, so the clip is untrimmed; every other
    // field keeps its default.
    Clip c;
    c.id = id;
    c.track = track;
    c.start = c.audioStart = start;
    c.end = c.audioEnd = end;
    return c;
}

// At 1000 Hz, sample counts read directly as milliseconds. The ten clips are 4000 samples long and
// start every 9000 samples (0 to 4000, 9000 to 13000, up to 81000 to 85000), all inside the 90
// 500-sample recording. A layout length of 60 000 shows as 1:00.00.
struct SummaryScene
{
    Session session;
    TimedLayout layout;

    SummaryScene()
    {
        session.sampleRate = 1000.0;
        session.tracks.resize (1);
        session.tracks[0].audio = std::make_shared<TrackAudio>();
        session.tracks[0].audio->samples.resize (90'500);  // 1:30.50
        session.edit.syncs.resize (1);
        for (int i = 0; i < 10; ++i)
            session.edit.clips.push_back (clipAt (i + 1, 0, i * 9000, i * 9000 + 4000));
        layout.length = 60'000;
    }
};

TEST (MainTexts, SummaryCountsWhatWasMarked)
{
    // Clips 0 to 2 are only struck and count as bad takes. Clip 3 is bleed and clips 4 and 5 are
    // cuts, so they are counted under those words and not as bad takes. The difference is 90.5 -
    // 60.0 = 30.5 s shorter.
    SummaryScene scene;
    auto& clips = scene.session.edit.clips;
    for (int i : { 0, 1, 2 })
        clips[(size_t) i].struck = true;  // bad takes
    clips[3].bleed = clips[3].struck = true;
    clips[4].cut = clips[4].struck = true;
    clips[5].cut = clips[5].struck = true;
    clips[6].pinned = true;
    clips[2].pinned = true;  // left out, so not counted as anchored

    EXPECT_EQ (sessionSummary (scene.session, scene.layout, {}),
               "1:30.50  ->  1:00.00  (30.5 s shorter)   10 lines, 3 bad takes, 1 bleed, 2 cuts, 1 anchored");
}

// Of the four suggestions, one retake and one count-in are counted. The dismissed one and the one
// naming clip 99, which does not exist, are dropped. The 93 000-sample layout reads 1:33.00, which
// is 2.5 s longer.
TEST (MainTexts, SummaryOfSuggestionsAndSelection)
{
    SummaryScene scene;
    auto& retakes = scene.session.retakes;
    retakes.push_back ({ 1, 2, 0.9f, false });   // a retake of clip 1
    retakes.push_back ({ 3, -1, 0.5f, false });  // a count-in
    retakes.push_back ({ 4, 5, 0.5f, true });    // dismissed
    retakes.push_back ({ 99, 5, 0.5f, false });  // no such clip
    scene.layout.length = 93'000;                // longer than the original

    // A time selection shows its seconds with two decimals and key hints, in place of the clip
    // count; with clips alone only "3 selected" follows the bar.
    InfoSelection time;
    time.hasTimeSelection = true;
    time.timeSelectionSeconds = 2.5;
    time.selectedClips = 3;
    InfoSelection clipsOnly;
    clipsOnly.selectedClips = 3;

    const juce::String head = "1:30.50  ->  1:33.00  (2.5 s longer)   10 lines, 1 retake suggested, "
                              "count-in found (1 line) (R)";
    EXPECT_EQ (sessionSummary (scene.session, scene.layout, {}), head);
    EXPECT_EQ (sessionSummary (scene.session, scene.layout, time),
               head + "   |   2.50 s selected (Delete cuts it out, Ctrl+C copies, Ctrl+E splits)");
    EXPECT_EQ (sessionSummary (scene.session, scene.layout, clipsOnly), head + "   |   3 selected");

    // A suggestion whose clip was struck no longer counts.
    scene.session.edit.clips[0].struck = true;
    // Striking clip id 1 removes its retake suggestion and adds it as one bad take; the count-in
    // stays.
    EXPECT_TRUE (sessionSummary (scene.session, scene.layout, {}).contains (", 1 bad take, count-in found (1 line) (R)"));
}

TEST (MainTexts, ATimedResultLongerThanTheRecordingReadsLonger)
{
    // It used to read "(-2.5 s shorter)".
    struct Case
    {
        int64_t timedLength;  // samples at 1000 Hz; the recording is 90.5 s
        const char* says;
    };
    // The difference is rounded to a tenth of a second before a word is chosen: 90 540 is 0.04 s
    // over and rounds to 0.0, so it reads the same length, while 90 560 is 0.06 s over and reads
    // 0.1 s longer.
    const Case cases[] = { { 93'000, "(2.5 s longer)" },
                           { 60'000, "(30.5 s shorter)" },
                           { 90'500, "(the same length)" },
                           { 90'540, "(the same length)" },  // rounds to no difference
                           { 90'560, "(0.1 s longer)" } };
    for (const auto& c : cases)
    {
        SummaryScene scene;
        scene.layout.length = c.timedLength;
        EXPECT_TRUE (sessionSummary (scene.session, scene.layout, {}).contains (c.says)) << c.timedLength;
    }
}

// A Timed layout 0.01 s longer read "0:10.00  ->  0:10.01  (0.0 s shorter)": the number was
// rounded to nothing and the word came from the rounded sign. No difference to show is now "the
// same length", and a longer layout never says shorter.
TEST (MainTexts, RegressionALengthThatRoundsToNoDifferenceIsTheSameLength)
{
    // lengthChangeText takes seconds. A difference under 0.05 s either way, and a NaN timed
    // length, read "the same length"; 10.051 and 9.949 round to 0.1 s on their own sides.
    const struct
    {
        double original, timed;
        const char* says;
    } cases[] = {
        { 10.0, 10.01, "the same length" },
        { 10.0, 9.99, "the same length" },
        { 10.0, 10.0, "the same length" },
        { 10.0, 10.049, "the same length" },
        { 10.0, 10.051, "0.1 s longer" },
        { 10.0, 9.949, "0.1 s shorter" },
        { 90.5, 93.0, "2.5 s longer" },
        { 90.5, 60.0, "30.5 s shorter" },
        { 0.0, std::numeric_limits<double>::quiet_NaN(), "the same length" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lengthChangeText (c.original, c.timed), c.says) << c.original << " -> " << c.timed;

    // The same rule inside the full summary: 10 000 and 10 010 samples at 1000 Hz are 10.00 s and
    // 10.01 s, less than 0.05 s apart.
    SummaryScene scene;
    scene.session.tracks[0].audio->samples.resize (10'000);
    scene.layout.length = 10'010;
    EXPECT_TRUE (sessionSummary (scene.session, scene.layout, {}).startsWith ("0:10.00  ->  0:10.01  (the same length)   10 lines"))
        << sessionSummary (scene.session, scene.layout, {});
}

// Matching ignores case (AIFF, Flac) and looks only at the last extension, so "c.wav.bak" is not
// audio, and neither is a name "wav" with no dot.
TEST (MainTexts, AudioFilesByExtension)
{
    for (auto* name : { "a.wav", "b.AIFF", "c.aif", "d.Flac", "e.mp3", "f.ogg" })
        EXPECT_TRUE (isAudioFile (juce::File ("/x").getChildFile (name))) << name;
    for (auto* name : { "a.vl", "b.txt", "wav", "c.wav.bak" })
        EXPECT_FALSE (isAudioFile (juce::File ("/x").getChildFile (name))) << name;
}

} // namespace
} // namespace vl
