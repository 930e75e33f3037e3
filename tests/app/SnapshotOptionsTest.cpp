// Reading the headless mode's command line.

#include "app/SnapshotMode.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace vl
{
namespace
{

juce::StringArray tokens (std::initializer_list<const char*> list)
{
    juce::StringArray result;
    for (const auto* t : list)
        result.add (juce::String::fromUTF8 (t));
    return result;
}

TEST (SnapshotOptions, OptionsAndFiles)
{
    test::TempHome home;
    const auto recording = home.folder().getChildFile ("a b.wav");
    recording.replaceWithText ("x");
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    home.folder().setAsCurrentWorkingDirectory();

    // Each argument is one token as the shell gave it: blanks and quotes inside it are its own.
    const auto options = parseSnapshotOptions (tokens ({ "--snapshot", "out dir/out.png", "a b.wav", "--original",
                                                         "--keys", "^Z savesession:\"a b.vl\"", "--strike", "1,,3",
                                                         "--strike", "-2", "--size", "1600x900", "--export", "\"mix\"",
                                                         "missing.wav", "" }));
    cwd.setAsCurrentWorkingDirectory();

    EXPECT_TRUE (options.errors.isEmpty()) << options.errors.joinIntoString ("; ");
    EXPECT_EQ (options.picture, home.folder().getChildFile ("out dir/out.png"));
    EXPECT_TRUE (options.original);
    EXPECT_EQ (options.script, "^Z savesession:\"a b.vl\"");
    EXPECT_EQ (options.strike, (std::vector<int> { 1, 0, 3, -2 }));
    EXPECT_EQ (options.width, 1600);
    EXPECT_EQ (options.height, 900);
    EXPECT_EQ (options.exportFolder, home.folder().getChildFile ("\"mix\""));
    ASSERT_EQ (options.files.size(), 1);
    EXPECT_EQ (options.files[0], recording);
    EXPECT_EQ (options.missing, juce::StringArray (home.folder().getChildFile ("missing.wav").getFullPathName()));
}

TEST (SnapshotOptions, DefaultsWithThePictureAlone)
{
    const auto options = parseSnapshotOptions (tokens ({ "--snapshot", "/tmp/out.png" }));
    EXPECT_TRUE (options.errors.isEmpty());
    EXPECT_EQ (options.picture, juce::File ("/tmp/out.png"));
    EXPECT_FALSE (options.original);
    EXPECT_TRUE (options.script.isEmpty());
    EXPECT_EQ (options.exportFolder, juce::File());
    EXPECT_TRUE (options.strike.empty());
    EXPECT_EQ (options.width, 1400);
    EXPECT_EQ (options.height, 820);
}

// A typo in an option used to be taken as a value (or a size of 1600 by 0), and the run then deleted
// the picture it was meant to replace; "--snapshot" with no path ran without a picture, and a
// "--strike" piece such as "x" struck clip 0. Now each is an error, and an error stops the run before
// it touches anything.
TEST (SnapshotOptions, RegressionMistakesAreErrorsRatherThanValues)
{
    const std::initializer_list<const char*> mistakes[] = {
        { "--snapshot", "out.png", "--size", "1600" },
        { "--snapshot", "out.png", "--size", "\"1600x900\"" },
        { "--snapshot", "out.png", "--size", "0x900" },
        { "--snapshot", "out.png", "--size", "1600x-9" },
        { "--snapshot", "out.png", "--size", "10001x10" },
        { "--snapshot", "out.png", "--size", "4294967297x2" },
        { "--snapshot", "out.png", "--size", "1600X900" },
        { "--snapshot", "--keys", "^Z" },
        { "--snapshot", "out.png", "--keys" },
        { "--snapshot", "out.png", "--export", "--original" },
        { "--snapshot", "out.png", "--orignal" },
        { "--snapshot" },
        { "--snapshot", "out.png", "--strike", "1,x" },
        { "--snapshot", "out.png", "--strike", "1.5" },
        { "--snapshot", "out.png", "--strike", "-" },
    };
    for (const auto& mistake : mistakes)
    {
        const auto t = tokens (mistake);
        EXPECT_FALSE (parseSnapshotOptions (t).errors.isEmpty()) << t.joinIntoString (" ");
    }
}

} // namespace
} // namespace vl
