// Fake takes in the headless mode, run by the real program without a display on an empty track of
// its own (^T): a take whose folder can't be made fails the run.

#include "tests/app/HeadlessRun.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace vl
{
namespace
{

// A take whose folder couldn't be made said so only in the status line: the run printed "fakerec:
// 0.00 s recorded on 0 tracks", nothing on standard error, and ended in success. A folder under a
// long name also left the folders above it made.
TEST (HeadlessRecording, RegressionATakeWhoseFolderCantBeMadeFailsTheRun)
{
    test::TempHome home;
    const auto folder = home.folder().getChildFile ("run");
    ASSERT_TRUE (folder.createDirectory());
    const auto longFolder = "on/the/way/" + juce::String::repeatedString ("x", 130000);

    const struct
    {
        juce::String recordings;  // as the script names them
        juce::String error;       // the start of the run's line on standard error
    } cases[] = {
        { "/proc/nope", "velmora: Couldn't record: Couldn't write /proc/nope (the folder /proc can't be written" },
        { longFolder, "velmora: Couldn't record: Couldn't write " + folder.getChildFile (longFolder).getFullPathName()
                          + " (the folder's name is too long for this system)" },
        { "/dev/null/x",
          "velmora: Couldn't record: Couldn't write /dev/null/x (the path goes through a file: /dev/null)" },
    };

    // One run takes every folder in turn.
    juce::StringArray tokens { "^T", "arm:0,0" };
    for (const auto& c : cases)
        tokens.addArray ({ "recdir:" + c.recordings, "fakerec:1" });
    test::RunOptions options;
    options.display = false;
    const auto outcome =
        test::runProgram (folder, { "--snapshot", "shot.png", "--keys", tokens.joinIntoString (" ") }, options);

    EXPECT_EQ (outcome.status, 1);
    std::vector<test::ScriptStep> steps;
    juce::StringArray rest;
    ASSERT_TRUE (test::splitIntoSteps (outcome.lines, tokens, steps, rest)) << outcome.lines.joinIntoString ("\n");
    const auto errors = juce::StringArray::fromLines (outcome.errors.trimEnd());
    ASSERT_EQ (errors.size(), (int) std::size (cases)) << outcome.errors.substring (0, 2000);

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto& line = errors[(int) i];
        const auto& step = steps[3 + 2 * i];
        SCOPED_TRACE (c.recordings.substring (0, 40));
        EXPECT_TRUE (line.startsWith (c.error)) << line.substring (0, 300);
        EXPECT_TRUE (line.endsWithChar (')')) << "the reason is said whole";
        EXPECT_EQ (step.output, std::vector<std::string> { "fakerec: 0.00 s recorded on 0 tracks" });
        EXPECT_EQ ("velmora: " + step.status, line) << "the status line says the same";
    }

    EXPECT_FALSE (juce::File ("/proc/nope").exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findDirectories, true).size(), 0) << "nothing is made on the way";
}

} // namespace
} // namespace vl
