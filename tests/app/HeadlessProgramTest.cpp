// The real program in its headless mode: what it prints, the picture it writes, its exit status, and
// that it runs alike with a display and without one.

#include "tests/app/HeadlessRun.h"
#include "tests/support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vl
{
namespace
{

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::runProgram;

juce::Image readPicture (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file);
}

TEST (HeadlessProgram, PictureOfTheEmptyEditorWithAndWithoutADisplay)
{
    for (const bool display : { true, false })
    {
        test::TempHome home;
        const auto folder = home.folder();

        auto outcome = runProgram (folder, { "--snapshot", "shot.png" }, display);
        EXPECT_EQ (outcome.status, 0) << outcome.errors;
        EXPECT_TRUE (outcome.lines.isEmpty()) << outcome.lines.joinIntoString ("\n");
        auto picture = readPicture (folder.getChildFile ("shot.png"));
        EXPECT_EQ (picture.getWidth(), 1400) << "display " << display;
        EXPECT_EQ (picture.getHeight(), 820);

        outcome = runProgram (folder, { "--size", "1600x900", "--snapshot", "\"shot.png\"" }, display);
        EXPECT_EQ (outcome.status, 0) << outcome.errors;
        picture = readPicture (folder.getChildFile ("shot.png"));
        EXPECT_EQ (picture.getWidth(), 1600);
        EXPECT_EQ (picture.getHeight(), 900);
    }
}

TEST (HeadlessProgram, ScriptLinesGoToStandardOutput)
{
    test::TempHome home;
    const auto outcome = runProgram (home.folder(), { "--snapshot", "shot.png", "--keys", "\"clips  savesession:\"" }, false);
    EXPECT_EQ (outcome.status, 0) << outcome.errors;
    ASSERT_EQ (outcome.lines.size(), 5) << outcome.lines.joinIntoString ("\n");
    EXPECT_EQ (outcome.lines[0], "clips:");
    EXPECT_THAT (outcome.lines[1].toStdString(), StartsWith ("clips    0:00.00 | "));
    EXPECT_THAT (outcome.lines[2].toStdString(), StartsWith ("         0:00.00 | "));
    EXPECT_EQ (outcome.lines[3], "saved 0");
    EXPECT_THAT (outcome.lines[4].toStdString(), StartsWith ("savesession: 0:00.00 | "));
    EXPECT_TRUE (outcome.errors.isEmpty()) << outcome.errors;
}

// A typo in an option ("--size 1600", "--snapshot --keys ...") used to delete the picture the run was
// meant to replace and exit 0. Now the mistake is named on standard error, the run stops with status
// 2, and the old picture stays.
TEST (HeadlessProgram, RegressionAMistakeInTheOptionsKeepsTheOldPicture)
{
    test::TempHome home;
    const auto picture = home.folder().getChildFile ("shot.png");

    const juce::StringArray mistakes[] = {
        { "--snapshot", "shot.png", "--size", "1600" },
        { "--snapshot", "shot.png", "--size", "100000x100000" },
        { "--snapshot", "shot.png", "--keys" },
        { "--snapshot", "--keys", "clips", "shot.png" },
    };
    for (const auto& arguments : mistakes)
    {
        picture.replaceWithText ("the old picture");
        const auto outcome = runProgram (home.folder(), arguments, false);
        EXPECT_EQ (outcome.status, 2) << arguments.joinIntoString (" ");
        EXPECT_THAT (outcome.errors.toStdString(), StartsWith ("velmora: "));
        EXPECT_EQ (picture.loadFileAsString(), "the old picture") << arguments.joinIntoString (" ");
        EXPECT_TRUE (outcome.lines.isEmpty());
    }
}

// Failures used to be silent with status 0: a missing recording, a refused export.
TEST (HeadlessProgram, RegressionFailuresAreNamedAndEndInAFailingStatus)
{
    test::TempHome home;
    const auto outcome = runProgram (home.folder(), { "--snapshot", "shot.png", "nothere.wav", "--export", "out" }, false);
    EXPECT_EQ (outcome.status, 1);
    EXPECT_THAT (outcome.errors.toStdString(), HasSubstr ("nothere.wav"));
    EXPECT_THAT (outcome.errors.toStdString(), HasSubstr ("nothing was exported"));
    ASSERT_EQ (outcome.lines.size(), 1);
    EXPECT_THAT (outcome.lines[0].toStdString(), StartsWith ("export:"));
    EXPECT_TRUE (home.folder().getChildFile ("out").isDirectory());
    EXPECT_EQ (readPicture (home.folder().getChildFile ("shot.png")).getWidth(), 1400);  // the rest still ran
}

// The tools and overview commands used to rewrite the user's view settings from a headless run. Nor
// may opening and editing recordings leave a recent entry, an autosave or a log row behind.
TEST (HeadlessProgram, RegressionLeavesTheUsersSettingsAlone)
{
    test::TempHome home;
    const auto settings = home.folder().getChildFile (".config/LUMEQ/Velmora");
    settings.createDirectory();

    juce::StringArray arguments { "--snapshot", "shot.png", "--keys", "\"tools:meter overviewh:90 tools:close r t ^Z\"" };
    for (const auto& file : test::conversationFiles())
        arguments.add (file.getFullPathName());
    const auto outcome = runProgram (home.folder(), arguments, false);
    EXPECT_EQ (outcome.status, 0) << outcome.errors;
    EXPECT_EQ (outcome.lines.size(), 8) << outcome.lines.joinIntoString ("\n");

    // Only the cache of decoded audio, which any open fills, may be there.
    for (const auto& entry : settings.findChildFiles (juce::File::findFilesAndDirectories, false))
        EXPECT_EQ (entry.getFileName(), "Cache");
}

} // namespace
} // namespace vl
