#include "app/CommandLine.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vl
{
namespace
{

TEST (CommandLine, Tokens)
{
    const struct
    {
        const char* line;
        juce::StringArray tokens;
    } cases[] = {
        { "", {} },
        { "a.wav b.wav", { "a.wav", "b.wav" } },
        { "a.wav\tb.wav\r\nc.wav", { "a.wav", "b.wav", "", "c.wav" } },
        { "a  b", { "a", "", "b" } },
        { "\"/my tracks/anna.wav\" --original", { "\"/my tracks/anna.wav\"", "--original" } },
        { "x\"quoted part\"y z", { "x\"quoted part\"y", "z" } },
        { "\"--snapshot\"", { "\"--snapshot\"" } },
    };

    for (const auto& c : cases)
    {
        auto tokens = splitCommandLine (c.line);
        tokens.removeEmptyStrings (false);
        auto expected = c.tokens;
        expected.removeEmptyStrings (false);
        EXPECT_EQ (tokens, expected) << c.line;
    }

    EXPECT_EQ (splitCommandLine ("a  b"), juce::StringArray ({ "a", "", "b" }));

    // Another instance's command line: the same tokens, each without its surrounding quotes.
    EXPECT_EQ (argumentsFromText ("\"/my tracks/anna.wav\" --original x\"y\""),
               juce::StringArray ({ "/my tracks/anna.wav", "--original", "x\"y\"" }));
}

TEST (CommandLine, FilesNamed)
{
    test::TempHome home;
    const auto folder = home.folder().getChildFile ("my tracks");
    ASSERT_TRUE (folder.createDirectory());
    const auto anna = folder.getChildFile ("anna.wav");
    const auto ben = folder.getChildFile ("ben.wav");
    const auto session = folder.getChildFile ("Ep12.VL");
    for (const auto& f : { anna, ben, session })
        ASSERT_TRUE (f.replaceWithText ("x"));

    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.setAsCurrentWorkingDirectory();

    // Arguments as the shell gave them: a blank or a quote inside one is part of the path. Options
    // and empty arguments are passed over; missing paths and folders are left out, saying why.
    const auto quoted = folder.getChildFile ("\"ben.wav\"");
    ASSERT_TRUE (quoted.replaceWithText ("x"));
    const auto named = filesFromCommandLine ({ "--original", anna.getFullPathName(), "", "ben.wav", "\"ben.wav\"",
                                               "missing.wav", folder.getFullPathName() });
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (named.files, juce::Array<juce::File> ({ anna, ben, quoted }));
    const juce::StringArray leftOut { folder.getChildFile ("missing.wav").getFullPathName() + " (not found)",
                                      "my tracks (a folder)" };
    EXPECT_EQ (named.leftOut, leftOut);

    EXPECT_TRUE (isSingleSessionFile ({ session }));
    EXPECT_FALSE (isSingleSessionFile ({ session, anna }));
    EXPECT_FALSE (isSingleSessionFile ({ anna }));
    EXPECT_FALSE (isSingleSessionFile ({}));
}

// The window said a recording named on the command line whose name or path is too long for the
// system was "(not found)".
TEST (CommandLine, RegressionANameTooLongForTheSystemIsSaidToBe)
{
    test::TempHome home;
    const auto name = home.folder().getChildFile (juce::String::repeatedString ("x", 300) + ".wav").getFullPathName();
    const auto deep = home.folder().getChildFile (juce::String::repeatedString ("folder/", 700) + "a.wav").getFullPathName();
    const auto named = filesFromCommandLine ({ name, deep });
    EXPECT_TRUE (named.files.isEmpty());
    const juce::StringArray leftOut { name + " (its name is too long for this system)",
                                      deep + " (its path is too long for this system)" };
    EXPECT_EQ (named.leftOut, leftOut);
}

TEST (CommandLine, ArgumentsThatAreNotText)
{
    const char* const argv[] = {
        "velmora",
        "plain.wav",
        "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\x99.wav",  // accents, a dash and an emoji are text
        "savesession:a\377b.vl",                                // a byte no UTF-8 text has
        "n\xe9.wav",                                            // Latin-1
        "\xc3",                                                 // cut inside a character
        "\xc0\xaf",                                            // an overlong "/"
        "\xed\xa0\x80",                                        // a surrogate
        "\xf4\x90\x80\x80",                                    // beyond U+10FFFF
        "\x80",                                                 // a continuation byte alone
    };
    const auto sorted = sortArguments ((int) std::size (argv), argv);
    EXPECT_EQ (sorted.notText,
               juce::StringArray ({ "savesession:a\\xffb.vl", "n\\xe9.wav", "\\xc3", "\\xc0\\xaf", "\\xed\\xa0\\x80",
                                    "\\xf4\\x90\\x80\\x80", "\\x80" }));
    // The framework is given the text, in order, and a null after it.
    EXPECT_EQ (sorted.text, (std::vector<const char*> { argv[0], argv[1], argv[2], nullptr }));

    EXPECT_TRUE (sortArguments (1, argv).notText.isEmpty());
    const char* const badName[] = { "velm\xf8ra", "--snapshot" };
    EXPECT_EQ (juce::String (sortArguments (2, badName).text[0]), "velmora") << "a program name that isn't text";
}

// The window opened the files named on the command line with an argument that was not UTF-8 text
// read as a path: bytes the framework's reading stepped over, past the end of the argument.
TEST (CommandLine, RegressionAnArgumentThatIsNotTextIsNamedAsNotOpened)
{
    const auto named = filesFromCommandLine ({}, { "a\\xffb.wav" });
    EXPECT_TRUE (named.files.isEmpty());
    EXPECT_EQ (named.leftOut, juce::StringArray ("a\\xffb.wav (not UTF-8 text)"));
}

// The window took a relative argument against the root while its working folder was gone (deleted):
// another file than named was opened, or the wrong path was said to be missing. Such an argument is
// named as not opened, with why, while an absolute one opens; a home folder named relative to the
// working folder is found nowhere either.
TEST (CommandLine, RegressionARelativeNameIsNotOpenedWhileTheWorkingFolderIsGone)
{
    test::TempHome home;
    const auto anna = home.folder().getChildFile ("anna.wav");
    const auto gone = home.folder().getChildFile ("gone");
    ASSERT_TRUE (anna.replaceWithText ("x") && gone.createDirectory());
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (gone.setAsCurrentWorkingDirectory() && gone.deleteFile());

    const auto why = "the working folder is gone (deleted?): " + gone.getFullPathName();
    const auto gotWhy = workingFolderGone();
    const auto fromRoot = anna.getFullPathName().substring (1);  // anna.wav, taken against the root
    const auto named = filesFromCommandLine ({ fromRoot, anna.getFullPathName(), "--original" });
    const auto withAbsoluteHome = folderNameNotText();
    ::setenv ("HOME", "h", 1);
    const auto withRelativeHome = folderNameNotText();
    ::setenv ("HOME", home.folder().getFullPathName().toRawUTF8(), 1);
    previous.setAsCurrentWorkingDirectory();

    EXPECT_EQ (gotWhy, why);
    EXPECT_EQ (named.files, juce::Array<juce::File> ({ anna }));
    EXPECT_EQ (named.leftOut, juce::StringArray (fromRoot + " (" + why + ")"));
    EXPECT_EQ (withAbsoluteHome, "");
    EXPECT_EQ (withRelativeHome, why);
    EXPECT_EQ (workingFolderGone(), "");
}

} // namespace
} // namespace vl
