/*
 * Checks the text form of the view settings and of the recent-files list, and the guarded writes
 * that store such text. The parse and format functions are pure string functions, so most cases
 * are tables of input text against the expected value. The write tests run in a temporary home
 * folder. They show that a write reports failure as a non-empty error text, never makes folders,
 * and leaves the old file whole when it cannot finish.
 */
#include "main/SettingsFiles.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace vl
{
namespace
{

// Each case starts from the default settings, so a line that is refused leaves only its own field
// unchanged. Overview sizes below 22 come out as 22, and sizes above 240 or too long to fit come
// out as 240.
TEST (ViewSettingsFile, LinesReadOverTheDefaults)
{
    const ViewSettings defaults;

    // Pairs one settings text with the whole settings value expected from parsing it.
    const struct
    {
        const char* text;
        ViewSettings expected;
    } cases[] = {
        { "", defaults },
        { "overview 5", { 22, true, true, false, "", -16 } },
        { "overview 999", { 240, true, true, false, "", -16 } },
        { "overview +50", { 50, true, true, false, "", -16 } },  // the framework's parse refused the "+"
        { "overview  120px", { 120, true, true, false, "", -16 } },
        { "overview abc", { 22, true, true, false, "", -16 } },
        { "overview 99999999999999", { 240, true, true, false, "", -16 } },
        { "overviewShown 0\r\nwaveDb 0\r\nmeteringPaused 1\r\n", { 22, false, false, true, "", -16 } },
        { "overviewShown 7\nwaveDb -1\nmeteringPaused x", { 22, true, true, false, "", -16 } },
        { "meterTarget -20", { 22, true, true, false, "", -20 } },
        { "meterTarget +3", { 22, true, true, false, "", 3 } },
        { "meterTarget", defaults },                      // no blank: not the key
        { "Overview 100\nOVERVIEWSHOWN 0", defaults },    // keys are case-sensitive
        { "tools 1 0 0,2\r\ntools 0 -1 ", { 22, true, true, false, "0 -1 ", -16 } },  // the last line wins, whole
        { "colour red\n\n  overview 60\nrandom", defaults },  // unknown and indented lines ignored
        { "overview 60\noverview 70", { 70, true, true, false, "", -16 } },
    };

    // The input text is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ (parseViewSettings (c.text), c.expected) << c.text;
}

// Formatting and parsing must be inverses, both for a non-default value and for the defaults.
TEST (ViewSettingsFile, WrittenLinesReadBack)
{
    const ViewSettings settings { 140, false, false, true, "1 2 0,2,1", -23 };
    const auto text = formatViewSettings (settings);

    // One line per field, in a fixed order, each ending in CRLF, with the tools text written
    // exactly as stored.
    EXPECT_EQ (text, "overview 140\r\noverviewShown 0\r\nwaveDb 0\r\nmeteringPaused 1\r\ntools 1 2 0,2,1\r\n"
                     "meterTarget -23\r\n");
    EXPECT_EQ (parseViewSettings (text), settings);
    EXPECT_EQ (parseViewSettings (formatViewSettings ({})), ViewSettings());
}

// Lines that are empty or hold only spaces are dropped, CRLF and LF both split lines, and a '|'
// stays inside its entry.
TEST (RecentListFile, ReadSkipsBlankLines)
{
    EXPECT_EQ (parseRecentList (""), juce::StringArray());
    EXPECT_EQ (parseRecentList ("/a.vl\r\n\r\n   \r\n/b.wav|/c.wav\n|/d.wav"),
               juce::StringArray ({ "/a.vl", "/b.wav|/c.wav", "|/d.wav" }));
}

// After ten inserts of /s0 to /s9 the list reads /s9 down to /s0, newest first.
TEST (RecentListFile, NewestFirstOnceEachAtMostTen)
{
    juce::StringArray list;
    for (int i = 0; i < 10; ++i)
        list = withRecentEntry (list, "/s" + juce::String (i) + ".vl");

    // Opening one again moves it to the top; nothing drops out.
    list = withRecentEntry (list, "/s3.vl");
    EXPECT_EQ (list.size(), 10);
    EXPECT_EQ (list[0], "/s3.vl");
    EXPECT_EQ (list[1], "/s9.vl");
    // The search starts at index 1 and is case-sensitive, so -1 means no second copy of /s3.vl was
    // left behind.
    EXPECT_EQ (list.indexOf ("/s3.vl", false, 1), -1);

    // The eleventh different entry drops the oldest.
    list = withRecentEntry (list, "/new.wav|/other.wav");
    EXPECT_EQ (list.size(), 10);
    EXPECT_EQ (list[0], "/new.wav|/other.wav");
    EXPECT_FALSE (list.contains ("/s0.vl"));

    // Entries compare as exact texts.
    list = withRecentEntry (list, "/S9.vl");
    EXPECT_TRUE (list.contains ("/s9.vl"));

    // Entries are joined by CRLF, with no line break after the last one.
    EXPECT_EQ (formatRecentList ({ "/a.vl", "/b.vl" }), "/a.vl\r\n/b.vl");
}

TEST (SettingsFileWrites, OnlyIntoAnExistingFolder)
{
    test::TempHome home;
    const auto folder = home.folder().getChildFile ("settings");
    const auto file = folder.getChildFile ("view.txt");

    // The folder does not exist yet, so the write must return an error text and must not create
    // the folder.
    EXPECT_TRUE (writeSettingsText (file, "overview 30\r\n").isNotEmpty());
    EXPECT_FALSE (folder.exists());

    ASSERT_TRUE (folder.createDirectory());
    EXPECT_EQ (writeSettingsText (file, "overview 30\r\n"), "");
    EXPECT_EQ (readSettingsText (file), "overview 30\r\n");
    // Exactly one entry in the folder shows that the write left nothing else beside the file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
}

// The framework's replaceWithText reported success after a short write, leaving a cut-off file.
TEST (SettingsFileWrites, AFailedWriteLeavesTheOldFileWhole)
{
    test::TempHome home;
    const auto file = home.folder().getChildFile ("recent.txt");
    const juce::String old = "/kept/one.vl\r\n/kept/two.vl";
    ASSERT_EQ (writeSettingsText (file, old), "");

    // 400 lines of about 57 to 59 bytes each make roughly 23000 bytes, far over the 1024 passed
    // below, while the old text is only 26 bytes.
    juce::String longList;
    for (int i = 0; i < 400; ++i)
        longList << "/a/rather/long/folder/name/for/a/recording/number/" << i << ".wav\r\n";

    const auto error = test::runWithFileSizeLimit (1024, [&] { return writeSettingsText (file, longList); });

    EXPECT_TRUE (error.endsWith ("(it is larger than this process may write)")) << error;
    EXPECT_EQ (readSettingsText (file), old);
    // The old file is the only file in the home folder, so the failed write removed anything it
    // had created.
    EXPECT_EQ (home.folder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1);  // no temporary left
}

TEST (SettingsFileWrites, UnreadableFilesReadAsEmpty)
{
    test::TempHome home;
    EXPECT_EQ (readSettingsText (home.folder().getChildFile ("missing.txt")), "");
    // Both a missing file and a folder passed as a file give the empty string rather than an
    // error.
    EXPECT_EQ (readSettingsText (home.folder()), "");
}

} // namespace
} // namespace vl
