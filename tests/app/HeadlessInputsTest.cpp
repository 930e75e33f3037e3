// Every other road into the headless mode, with no display: options with bad values, malformed
// script tokens, files that can't be read, folders that can't be written. Each ends in a clear
// message on standard error and the documented status (0 done, 1 something failed, 2 a mistake in
// the options and nothing touched), never in a crash or a half-written file.

#include "session/SessionFile.h"
#include "session/TextBytes.h"
#include "tests/app/HeadlessRun.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/BuildPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace vl
{
namespace
{

using ::testing::HasSubstr;
using ::testing::StartsWith;

const juce::String oldPicture = "the old picture";

class HeadlessInputs : public ::testing::Test
{
protected:
    HeadlessInputs()
    {
        // Copies of the conversation beside the run, which the program reads like any other user's files.
        for (const auto& file : test::conversationFiles())
        {
            const auto copy = folder().getChildFile ("recordings").getChildFile (file.getFileName());
            EXPECT_TRUE (copy.getParentDirectory().createDirectory() && file.copyFileTo (copy));
            conversation.add (copy.getFullPathName());
        }
    }

    /** Runs with no display in the home folder, where shot.png holds an old picture. */
    test::ProgramOutcome run (const juce::StringArray& arguments)
    {
        picture().replaceWithText (oldPicture);
        test::RunOptions options;
        options.display = false;
        options.permissionsApply = permissionsApply;
        return test::runProgram (folder(), arguments, options);
    }

    /** A script on the conversation. */
    test::ProgramOutcome play (const juce::StringArray& tokens, const juce::StringArray& more = {})
    {
        juce::StringArray arguments { "--snapshot", "shot.png", "--keys", tokens.joinIntoString (" ") };
        arguments.addArray (conversation);
        arguments.addArray (more);
        return run (arguments);
    }

    /** A script on the conversation that must run cleanly (status 0, nothing on standard error), cut
        into its steps; none when a report line is missing. */
    std::vector<test::ScriptStep> playCleanly (const juce::StringArray& tokens, const juce::StringArray& more = {})
    {
        const auto outcome = play (tokens, more);
        EXPECT_EQ (outcome.status, 0) << outcome.errors;
        EXPECT_EQ (outcome.errors, "");
        std::vector<test::ScriptStep> steps;
        juce::StringArray rest;
        if (! test::splitIntoSteps (outcome.lines, tokens, steps, rest))
        {
            ADD_FAILURE() << "a report line is missing:\n" << outcome.lines.joinIntoString ("\n");
            steps.clear();
        }
        return steps;
    }

    juce::File folder() const { return home.folder(); }
    juce::File picture() const { return folder().getChildFile ("shot.png"); }
    bool pictureIsNew() const { return juce::ImageFileFormat::loadFrom (picture()).isValid(); }

    using Contents = std::map<juce::String, juce::MemoryBlock>;

    /** Every file under a folder, by its path there, with its bytes. */
    static Contents contents (const juce::File& dir)
    {
        Contents files;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, true))
            EXPECT_TRUE (f.loadFileAsData (files[f.getRelativePathFrom (dir)]));
        return files;
    }

    /** The script again over a damaged cache: the same lines and mix as the clean run, and the cache
        made whole again. */
    void expectAsClean (const juce::StringArray& tokens, const test::ProgramOutcome& clean, const juce::File& mix,
                        const Contents& cleanMix, const juce::File& cache, const Contents& cleanCache)
    {
        const auto again = play (tokens);
        EXPECT_EQ (again.status, 0);
        EXPECT_EQ (again.errors, "");
        EXPECT_EQ (again.lines.joinIntoString ("\n"), clean.lines.joinIntoString ("\n"));
        EXPECT_TRUE (contents (mix) == cleanMix) << "the mix differs";
        EXPECT_TRUE (contents (cache) == cleanCache) << "the damaged cache files stayed";
    }

    /** Every line of standard error is a message of ours. */
    static void expectMessages (const test::ProgramOutcome& outcome, const juce::String& what)
    {
        for (const auto& line : juce::StringArray::fromLines (outcome.errors.trimEnd()))
            EXPECT_THAT (line.toStdString(), StartsWith ("velmora: ")) << what;
    }

    test::TempHome home;
    juce::StringArray conversation;
    bool permissionsApply = false;  // for root too, for the tests of folders that can't be written
};

/** Makes a folder nobody may write into (root included, while permissions hold for the program). */
juce::File readOnlyFolder (const juce::File& folder)
{
    EXPECT_TRUE (folder.createDirectory());
    chmod (folder.getFullPathName().toRawUTF8(), 0555);
    return folder;
}

// The test harness read a program ended by a signal as status 0, since the framework's child process
// reaped it while asking whether it ran and then knew no status: a crash passed for success.
TEST_F (HeadlessInputs, RegressionACrashIsNotReadAsSuccess)
{
    const auto outcome = test::runCommand (folder(), { "/bin/sh", "-c", "kill -SEGV $$" }, {});
    EXPECT_EQ (outcome.status, 128 + 11);
}

// The harness dropped empty arguments (the framework's child process leaves them out), so that
// "--snapshot '' Ana.wav" reached the program as "--snapshot Ana.wav" and wrote over the recording.
TEST_F (HeadlessInputs, RegressionEmptyArgumentsReachTheProgram)
{
    const auto outcome = test::runCommand (folder(), { "/bin/sh", "-c", "echo $#:\"$1\":\"$2\":\"$3\"", "sh", "", "a b", "" }, {});
    EXPECT_EQ (outcome.lines, juce::StringArray ("3::a b:"));
}

TEST_F (HeadlessInputs, OptionMistakesTouchNothing)
{
    const juce::String huge = juce::String::repeatedString ("9", 5000);
    const struct
    {
        juce::StringArray arguments;  // after "--snapshot shot.png" and the conversation
        const char* named;            // what the message names
    } mistakes[] = {
        { { "--size" }, "--size" },
        { { "--size", "" }, "--size" },
        { { "--size", huge + "x" + huge }, "--size" },
        { { "--size", "-1400x-820" }, "--size" },
        { { "--size", "widexhigh" }, "--size" },
        { { "--size", "1400x820", "--size", "0x0" }, "--size" },
        { { "--strike" }, "--strike" },
        { { "--strike", "one" }, "--strike" },
        { { "--strike", "0", "--strike", "1;2" }, "--strike" },
        { { "--keys" }, "--keys" },
        { { "--export" }, "--export" },
        { { "--export", "--keys", "clips" }, "--export" },
        { { "--snapshot" }, "--snapshot" },
        { { "--bogus" }, "--bogus" },
        { { "--original=yes" }, "--original=yes" },
    };
    test::StoppingTable table;
    for (const auto& m : mistakes)
        table.row ([&]
        {
            juce::StringArray arguments { "--snapshot", "shot.png" };
            arguments.addArray (conversation);
            arguments.addArray (m.arguments);
            const auto what = m.arguments.joinIntoString (" ").substring (0, 60);
            const auto outcome = run (arguments);
            EXPECT_EQ (outcome.status, 2) << what << "\n" << outcome.errors;
            EXPECT_THAT (outcome.errors.toStdString(), HasSubstr (m.named)) << what;
            expectMessages (outcome, what);
            EXPECT_TRUE (outcome.lines.isEmpty()) << what;
            EXPECT_EQ (picture().loadFileAsString(), oldPicture) << what;
        });
}

TEST_F (HeadlessInputs, OptionValuesThatAreNoMistake)
{
    const struct
    {
        juce::StringArray arguments;  // after the conversation
        int width, height;
        int lines;  // on standard output
    } cases[] = {
        { { "--snapshot", "shot.png", "--size", "800x600", "--size", "900x500" }, 900, 500, 0 },  // the last one holds
        { { "--snapshot", "other.png", "--snapshot", "shot.png" }, 1400, 820, 0 },
        { { "--snapshot", "shot.png", "--keys", "clips", "--keys", "unsaved" }, 1400, 820, 2 },
        { { "--snapshot", "shot.png", "--keys", "" }, 1400, 820, 0 },
        { { "--snapshot", "shot.png", "--original", "--original" }, 1400, 820, 0 },
        // Clip numbers no session has, negative ones and the empty piece (clip 0) strike what exists.
        { { "--snapshot", "shot.png", "--strike", "99999999999,-1,", "--strike", "-99999999999" }, 1400, 820, 0 },
        { { "--snapshot", "shot.png", "--size", "1x10000" }, 1, 10000, 0 },
        { { "--snapshot", "shot.png", "--keys", juce::String::repeatedString ("x", 100000) }, 1400, 820, 1 },
    };
    test::StoppingTable table;
    for (const auto& c : cases)
        table.row ([&]
        {
            juce::StringArray arguments (conversation);
            arguments.addArray (c.arguments);
            const auto what = c.arguments.joinIntoString (" ").substring (0, 80);
            const auto outcome = run (arguments);
            EXPECT_EQ (outcome.status, 0) << what << "\n" << outcome.errors;
            EXPECT_EQ (outcome.errors, "") << what;
            EXPECT_EQ (outcome.lines.size(), c.lines) << what;
            const auto image = juce::ImageFileFormat::loadFrom (picture());
            EXPECT_EQ (image.getWidth(), c.width) << what;
            EXPECT_EQ (image.getHeight(), c.height) << what;
        });
    EXPECT_FALSE (folder().getChildFile ("other.png").exists()) << "an overridden picture path is not written";
}

// "--snapshot ''" ran the whole script and then failed to write a picture over the current folder;
// "--export ''" and "exportwith:" with no folder exported into the current folder. An empty path is
// now a mistake: the options stop the run at once, the script's command fails.
TEST_F (HeadlessInputs, RegressionAnEmptyPathIsAMistake)
{
    for (const auto& option : { "--snapshot", "--export" })
    {
        const auto outcome = run ({ "--snapshot", "shot.png", option, "", conversation[0] });
        EXPECT_EQ (outcome.status, 2) << option;
        EXPECT_EQ (outcome.errors, juce::String ("velmora: ") + option + " needs "
                                       + (juce::String (option) == "--export" ? "a folder" : "the path of the picture to write")
                                       + ", not an empty argument\n");
        EXPECT_EQ (picture().loadFileAsString(), oldPicture);
    }

    const auto outcome = play ({ "exportwith:", "exportwith:|together" });
    EXPECT_EQ (outcome.status, 1);
    EXPECT_EQ (outcome.errors, "velmora: exportwith: needs a folder\nvelmora: exportwith: needs a folder\n");
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false, "*.wav").size(), 0);
    EXPECT_TRUE (pictureIsNew());
}

/** Runs with no display and the script as printf writes it (the bytes are made by the shell: no text
    of the test can hold them), after the picture and a recording: status 2, exactly the one line
    that names the script as not text, and nothing written. */
void expectNotText (const juce::File& folder, const juce::String& recording, const char* printf, const char* said)
{
    const auto picture = folder.getChildFile ("shot.png");
    picture.replaceWithText (oldPicture);
    // Everything under the folder but the run's standard output and error, and the cache the
    // system's libraries keep there.
    const auto entries = [&folder]
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            if (const auto name = f.getRelativePathFrom (folder); ! name.startsWith (".cache"))
                names.add (name);
        names.removeString ("stdout.txt");
        names.removeString ("stderr.txt");
        names.sort (false);
        return names;
    };
    const auto before = entries();
    const auto outcome = test::runCommand (
        folder, { "/bin/sh", "-c", "exec \"$0\" --snapshot shot.png \"$1\" --keys \"$(printf \"$2\")\"",
                  vl::test::buildFile ("app/velmora").getFullPathName(), recording, printf },
        { false, false, {} });
    EXPECT_EQ (outcome.status, 2) << said;
    EXPECT_EQ (outcome.errors, juce::String ("velmora: an argument is not UTF-8 text: ") + said + "\n");
    EXPECT_TRUE (outcome.lines.isEmpty()) << said;
    EXPECT_EQ (picture.loadFileAsString(), oldPicture) << said;
    EXPECT_EQ (entries().joinIntoString ("\n"), before.joinIntoString ("\n")) << said;
}

// An argument that is not UTF-8 text was read as other text: a script saved its session under
// another name than it said, typed other keys than it held, and a picture or a file to open was
// looked for under another name. Now such an argument is a mistake in the options.
TEST_F (HeadlessInputs, RegressionArgumentsThatAreNotTextAreMistakes)
{
    const struct
    {
        const char* printf;  // the argument, as printf writes it
        const char* said;
    } cases[] = {
        { "savesession:a\\377b.vl", "savesession:a\\xffb.vl" },
        { "t\\200", "t\\x80" },
    };
    for (const auto& c : cases)
        expectNotText (folder(), conversation[0], c.printf, c.said);
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false, "a*").size(), 0);
}

// Such an argument was still read as text before it was refused: the check for a quote never closed
// walked the script, and a lead byte that promised more bytes than were left stepped past its end
// (an overflow under AddressSanitizer), or said a script with its quotes closed had one open.
TEST_F (HeadlessInputs, RegressionAnArgumentThatIsNotTextIsRefusedBeforeItIsRead)
{
    const struct
    {
        const char* printf;
        const char* said;
    } cases[] = {
        { "t \\377 t", "t \\xff t" },
        { "savesession:\"\\377", "savesession:\"\\xff" },
        { "marker:1,0,\\376\\376", "marker:1,0,\\xfe\\xfe" },
        { "t \\346\"", "t \\xe6\"" },
        { "savesession:\\346\"a b\" clips", "savesession:\\xe6\"a b\" clips" },
    };
    for (const auto& c : cases)
        expectNotText (folder(), conversation[0], c.printf, c.said);
}

// The test seam's variable was read as text before anything found it to be text: bytes such as an
// overlong NUL made the framework's copy of it run past its end.
TEST_F (HeadlessInputs, RegressionAHoldThatIsNotTextIsAMistake)
{
    picture().replaceWithText (oldPicture);
    const auto outcome = test::runCommand (
        folder(), { "/bin/sh", "-c", "VELMORA_TEST_HOLD=\"$(printf '\\300\\200x@1')\" exec \"$0\" --snapshot shot.png",
                    vl::test::buildFile ("app/velmora").getFullPathName() },
        { false, false, {} });
    EXPECT_EQ (outcome.status, 2);
    EXPECT_EQ (outcome.errors, "velmora: VELMORA_TEST_HOLD wants <work>@<check number>, not \\xc0\\x80x@1\n");
    EXPECT_EQ (picture().loadFileAsString(), oldPicture);
}

// A home or working folder whose name isn't text: an overlong sequence in it overran the framework's
// copy of the name (a crash before anything of the run), a Latin-1 byte swallowed the slash after it
// (names cut short, wrong reasons, "Couldn't write to the cache folder"). It is said at once, and
// nothing is made.
TEST_F (HeadlessInputs, RegressionAHomeOrWorkingFolderWhoseNameIsNotTextIsSaidAtOnce)
{
    for (const std::string name : { "h\xe9", "x\xc0\x80-and-thirty-more-characters-here" })
        for (const bool isHome : { true, false })
        {
            const auto path = folder().getFullPathName().toStdString() + "/" + name;
            const auto what = (isHome ? "HOME " : "working folder ") + vl::escapedBytes (path.c_str());
            ASSERT_EQ (::mkdir (path.c_str(), 0700), 0) << what;
            const juce::File odd { juce::String (path) };
            picture().replaceWithText (oldPicture);

            test::RunOptions options;
            options.display = false;
            if (isHome)
                options.environment.set ("HOME", odd.getFullPathName());
            const juce::StringArray arguments { "--snapshot", isHome ? "shot.png" : "../shot.png", "--export", "out",
                                                "--keys", "savesession:s.vl", conversation[0] };
            const auto outcome = test::runProgram (isHome ? folder() : odd, arguments, options);

            EXPECT_EQ (outcome.status, 1) << what;
            EXPECT_EQ (outcome.errors, juce::String ("velmora: the ") + (isHome ? "home" : "working")
                                           + " folder's name is not UTF-8 text: " + vl::escapedBytes (path.c_str()) + "\n")
                << what;
            EXPECT_TRUE (outcome.lines.isEmpty()) << what;
            EXPECT_EQ (picture().loadFileAsString(), oldPicture) << what;
            auto made = odd.findChildFiles (juce::File::findFilesAndDirectories, true, "*");
            made.removeIf ([] (const juce::File& f) { return f.getFileName().startsWith ("std"); });
            EXPECT_TRUE (made.isEmpty()) << what << ": " << made[0].getFullPathName();
            EXPECT_FALSE (folder().getChildFile ("out").exists()) << what;
            ASSERT_TRUE (odd.deleteRecursively()) << what;
        }
}

// A working folder that was deleted: the framework took every relative name against the root, so a
// run wrote its picture, its export and its sessions there and opened recordings from there, with
// status 0. It is said at once, and nothing is read or made. Here the relative names lead from the
// root into the test's folder, where they would land.
TEST_F (HeadlessInputs, RegressionAWorkingFolderThatIsGoneIsSaidAtOnce)
{
    const auto fromRoot = folder().getFullPathName().substring (1) + "/";
    const auto gone = folder().getChildFile ("gone");
    const struct
    {
        const char* what;
        juce::StringArray arguments;
    } cases[] = {
        { "relative names", { "--snapshot", fromRoot + "shot.png", "--export", fromRoot + "out", conversation[0],
                              fromRoot + "recordings/Ben.wav" } },
        { "relative names in the script alone",
          { "--snapshot", picture().getFullPathName(), conversation[0], conversation[1], "--keys",
            "savesession:" + fromRoot + "s.vl exportwith:" + fromRoot + "mix|together" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        picture().replaceWithText (oldPicture);
        juce::StringArray command { "/bin/sh", "-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\" \"$@\"",
                                    vl::test::buildFile ("app/velmora").getFullPathName() };
        command.addArray (c.arguments);
        const auto files = [this]
        {
            auto names = test::filesUnder (folder());
            names.removeString ("stdout.txt");
            names.removeString ("stderr.txt");
            return names.joinIntoString ("\n");
        };
        const auto before = files();
        const auto outcome = test::runCommand (folder(), command, { false, false, {} });

        EXPECT_EQ (outcome.status, 1);
        EXPECT_EQ (outcome.errors, "velmora: the working folder is gone (deleted?): " + gone.getFullPathName() + "\n");
        EXPECT_TRUE (outcome.lines.isEmpty());
        EXPECT_EQ (picture().loadFileAsString(), oldPicture);
        EXPECT_EQ (files(), before) << "something was made";
    }
}

// A working folder deleted while the run went on: the script's relative names were taken against the
// root, where a session, a picture, an export and takes were made and a recording read from. Each
// such command now fails, said, while an absolute name still serves. The run is held in its open while
// the folder goes.
TEST_F (HeadlessInputs, RegressionAWorkingFolderDeletedDuringTheRunNamesNoFile)
{
    const auto fromRoot = folder().getFullPathName().substring (1) + "/";
    const auto gone = folder().getChildFile ("gone");
    const auto kept = folder().getChildFile ("kept.vl");
    ASSERT_TRUE (gone.createDirectory());
    const std::pair<juce::String, juce::String> relative[] = {  // a token, and the path it names
        { "savesession:", "s.vl" },        { "menushot:", "m.png" }, { "import:1,", "recordings/Ben.wav" },
        { "exportwith:", "mix|together" }, { "recdir:", "takes" },
    };
    juce::StringArray keys;
    juce::String said = "velmora: held at Velmora open check 1\n";
    for (const auto& [command, path] : relative)
    {
        keys.add (command + fromRoot + path);
        said << "velmora: couldn't use " << fromRoot << path.upToFirstOccurrenceOf ("|", false, false)
             << ": the working folder is gone (deleted?): " << gone.getFullPathName() << "\n";
    }
    keys.add ("savesession:" + kept.getFullPathName());

    picture().replaceWithText (oldPicture);
    test::HeldRun run (gone, { "--snapshot", picture().getFullPathName(), conversation[0], conversation[1], "--keys",
                               keys.joinIntoString (" ") },
                       "Velmora open", 1);
    ASSERT_TRUE (run.waitUntilHeld()) << run.finish().errors;
    ASSERT_TRUE (gone.deleteRecursively());
    run.release();
    const auto outcome = run.finish();

    EXPECT_EQ (outcome.status, 1);
    EXPECT_EQ (outcome.errors, said);
    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_TRUE (pictureIsNew());
    for (const auto& name : { "s.vl", "m.png", "mix", "takes" })
        EXPECT_FALSE (folder().getChildFile (name).exists()) << name << " was made";
}

// Two links to a font folder from inside it (a -> ., or up -> .. and up2 -> ../.. in the desktop's
// font folder) made the framework's font scan at start walk an endless tree of paths, and a pipe
// named as a font held it for a writer for ever: the run never began. Each folder is scanned once,
// and only files are read as fonts. A row that fails waits out the harness's limit, so the table
// stops at the first.
TEST_F (HeadlessInputs, RegressionFontFoldersThatLoopOrHoldAPipeLetTheRunBegin)
{
    const struct
    {
        const char* what;
        const char* fonts;  // the font folder, under HOME
        std::vector<std::pair<const char*, const char*>> links;  // name, target
        const char* pipe = nullptr;
    } cases[] = {
        { "two links to the folder itself", ".fonts", { { "a", "." }, { "b", "." } } },
        { "two links upward", ".local/share/fonts/x", { { "up", ".." }, { "up2", "../.." } } },
        { "a pipe named as a font", ".fonts", {}, "pipe.ttf" },
    };

    test::StoppingTable table (1);
    for (const auto& c : cases)
        table.row ([&]
        {
            SCOPED_TRACE (c.what);
            const auto fonts = folder().getChildFile (c.fonts);
            ASSERT_TRUE (fonts.createDirectory());
            for (const auto& [name, target] : c.links)
                ASSERT_EQ (::symlink (target, fonts.getChildFile (name).getFullPathName().toRawUTF8()), 0);
            if (c.pipe != nullptr)
                ASSERT_EQ (::mkfifo (fonts.getChildFile (c.pipe).getFullPathName().toRawUTF8(), 0644), 0);

            const auto outcome = run ({ "--snapshot", "shot.png", "--size", "200x100" });
            EXPECT_EQ (outcome.status, 0);
            EXPECT_EQ (outcome.errors, "");
            EXPECT_TRUE (pictureIsNew());
            for (const char* made : { ".fonts", ".local" })
                EXPECT_TRUE (folder().getChildFile (made).deleteRecursively());
        });
}

// A file of the cache folder whose name held an overlong sequence crashed every open as the stale
// temporary files were looked for. It is found as it is named: a stale one is deleted, one in use kept.
TEST_F (HeadlessInputs, RegressionANameThatIsNotTextInTheCacheFolderIsTakenAsItIs)
{
    const auto cache = folder().getFullPathName().toStdString() + "/.config/LUMEQ/Velmora/Cache";
    ASSERT_TRUE (juce::File (juce::String (cache)).createDirectory());
    const auto stale = cache + "/x\xc0\x80-and-thirty-more-characters-here.part";
    const auto inUse = cache + "/y\xc1\xbf\xe9-and-thirty-more-characters-here.part";
    for (const auto& path : { stale, inUse })
    {
        std::FILE* file = std::fopen (path.c_str(), "w");
        ASSERT_NE (file, nullptr);
        std::fputs ("unfinished", file);
        std::fclose (file);
    }
    const timeval twoHoursAgo[2] = { { ::time (nullptr) - 7200, 0 }, { ::time (nullptr) - 7200, 0 } };
    ASSERT_EQ (::utimes (stale.c_str(), twoHoursAgo), 0);

    const auto outcome = run ({ "--snapshot", "shot.png", conversation[0], conversation[1] });
    EXPECT_EQ (outcome.status, 0);
    EXPECT_EQ (outcome.errors, "");
    EXPECT_TRUE (pictureIsNew());
    EXPECT_NE (::access (stale.c_str(), F_OK), 0) << "the stale file stayed";
    EXPECT_EQ (::access (inUse.c_str(), F_OK), 0) << "the file in use went";
}

// A quote never closed made the rest of the script one token: savesession: saved a file whose name
// began with the quote and held the other tokens, which never ran, and the run ended in success.
TEST_F (HeadlessInputs, RegressionAQuoteNeverClosedIsAMistakeInTheOptions)
{
    const auto outcome = play ({ "savesession:\"unterminated", "clips" });
    EXPECT_EQ (outcome.status, 2);
    EXPECT_EQ (outcome.errors, "velmora: --keys has a quote that is never closed in savesession:\"unterminated\n");
    EXPECT_TRUE (outcome.lines.isEmpty());
    EXPECT_EQ (picture().loadFileAsString(), oldPicture);
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false, "\"*").size(), 0);
}

// "import:" of a folder, a text or a missing file said "Couldn't read x: Couldn't read x", never why.
TEST_F (HeadlessInputs, RegressionAnImportSaysWhyItCouldNotRead)
{
    ASSERT_TRUE (folder().getChildFile ("takes").createDirectory());
    folder().getChildFile ("notes.txt").replaceWithText ("notes");
    const auto outcome = play ({ "import:0,takes", "import:1,notes.txt", "import:1,gone.wav" });
    EXPECT_EQ (outcome.status, 1);
    const auto path = [this] (const char* name) { return folder().getChildFile (name).getFullPathName(); };
    EXPECT_EQ (outcome.errors, "velmora: couldn't read " + path ("takes") + " into track 0: Couldn't read takes: it's a folder.\n"
                               "velmora: couldn't read " + path ("notes.txt") + " into track 1: Couldn't read notes.txt: it isn't "
                               "audio Velmora reads (WAV, AIFF, FLAC, MP3 or Ogg Vorbis).\n"
                               "velmora: couldn't read " + path ("gone.wav") + " into track 1: Couldn't read gone.wav: it isn't "
                               "there (moved, renamed or deleted?).\n");
}

// "--export" naming a file said only "File exists".
TEST_F (HeadlessInputs, RegressionAFileAsTheExportFolderIsSaidToBeAFile)
{
    folder().getChildFile ("notes.txt").replaceWithText ("keep me");
    juce::StringArray arguments { "--snapshot", "shot.png", "--export", "notes.txt" };
    arguments.addArray (conversation);
    const auto outcome = run (arguments);
    EXPECT_EQ (outcome.status, 1);
    EXPECT_EQ (outcome.errors, "velmora: couldn't make the export folder " + folder().getChildFile ("notes.txt").getFullPathName()
                                   + ": it's a file, not a folder\n");
    EXPECT_EQ (folder().getChildFile ("notes.txt").loadFileAsString(), "keep me");
}

// A folder named among the files to open was said to be "no such file".
TEST_F (HeadlessInputs, RegressionAFolderToOpenIsSaidToBeAFolder)
{
    ASSERT_TRUE (folder().getChildFile ("take.wav").createDirectory());
    const auto outcome = run ({ "--snapshot", "shot.png", "take.wav" });
    EXPECT_EQ (outcome.status, 1);
    EXPECT_EQ (outcome.errors, "velmora: not a file: " + folder().getChildFile ("take.wav").getFullPathName() + " is a folder\n");
    EXPECT_TRUE (pictureIsNew());
}

// An MP3 of layer II frames in joint stereo whose boundary lay beyond the subbands they code put the
// decoding library's own line ("Truncating stereo boundary to sideband limit.", no "velmora:") on
// standard error for every frame, as it was opened and again as each export read it.
TEST_F (HeadlessInputs, RegressionTheDecodingLibrarysOwnLinesStayOut)
{
    const auto wav = folder().getChildFile ("talk.wav"), mp3 = folder().getChildFile ("talk.mp3");
    ASSERT_TRUE (test::writeAudioFile (wav, { test::sine (96000, 440.0, 48000.0), test::sine (96000, 660.0, 48000.0) },
                                       48000.0, 16));
    ASSERT_TRUE (test::encodeMp2 (wav, mp3, 64) && test::markAsJointStereo (mp3, 3));

    const auto outcome = run ({ "--snapshot", "shot.png", "talk.mp3", "--export", "out", "--keys", "exportwith:mix|together" });
    EXPECT_EQ (outcome.status, 0);
    EXPECT_EQ (outcome.errors, "");
    EXPECT_TRUE (folder().getChildFile ("out/talk_vl.wav").existsAsFile());
    EXPECT_TRUE (folder().getChildFile ("mix/mix_mix_vl.wav").existsAsFile());
}

// A picture or a session saved by the script over one of the session's recordings replaced the
// recording (a PNG or the session's text where the speech had been), and "--snapshot" over a file
// named to open replaced it too. Now each is refused and said; the recording stays whole.
TEST_F (HeadlessInputs, RegressionNothingIsWrittenOverARecording)
{
    const auto recording = folder().getChildFile ("Ana.wav");
    ASSERT_TRUE (juce::File (conversation[0]).copyFileTo (recording));
    const auto bytes = recording.getSize();
    const auto unharmed = [&] { return recording.getSize() == bytes && test::readAudioFile (recording).size() == 1; };

    auto outcome = run ({ "--snapshot", "Ana.wav", "Ana.wav" });
    EXPECT_EQ (outcome.status, 2);
    EXPECT_EQ (outcome.errors, "velmora: --snapshot would write the picture over " + recording.getFullPathName()
                                   + ", a file to open\n");
    EXPECT_TRUE (unharmed());

    for (const auto& token : { "menushot:Ana.wav", "shortcutsshot:Ana.wav", "aboutshot:Ana.wav", "clipstrip:0,shot,Ana.wav" })
    {
        outcome = run ({ "--snapshot", "shot.png", "Ana.wav", "--keys", token });
        EXPECT_EQ (outcome.status, 1) << token;
        EXPECT_EQ (outcome.errors, "velmora: not writing a picture over " + recording.getFullPathName()
                                       + ": it's one of the session's recordings\n") << token;
        EXPECT_TRUE (unharmed()) << token;
    }

    outcome = run ({ "--snapshot", "shot.png", "Ana.wav", "--keys", "savesession:Ana.wav unsaved" });
    EXPECT_EQ (outcome.status, 1);
    EXPECT_THAT (outcome.errors.toStdString(), HasSubstr ("it's one of the session's recordings"));
    ASSERT_EQ (outcome.lines.size(), 4);
    EXPECT_EQ (outcome.lines[0], "saved 0");
    EXPECT_THAT (outcome.lines[2].toStdString(), StartsWith ("unsaved 0 label "));
    EXPECT_TRUE (unharmed());

    // A session names the recording; the picture would replace it.
    const auto session = folder().getChildFile ("show.vl");
    outcome = run ({ "--snapshot", "shot.png", "Ana.wav", "--keys", "savesession:show.vl" });
    ASSERT_EQ (outcome.status, 0) << outcome.errors;
    outcome = run ({ "--snapshot", "Ana.wav", "show.vl" });
    EXPECT_EQ (outcome.status, 1);
    EXPECT_EQ (outcome.errors, "velmora: not writing the picture over " + recording.getFullPathName()
                                   + ": it's one of the session's recordings\n");
    EXPECT_TRUE (unharmed());
}

// A symbolic link at a track's export name that led to one of the session's recordings left that
// track out without a word (status 0, a clean "export:" line) while the other tracks were exported;
// only an export of that track alone was refused. Now the track left out fails the run, named as
// when it was the only one, and as a plain name clash (a recording at the export name) is.
TEST_F (HeadlessInputs, RegressionALinkAtAnExportNameToARecordingIsRefused)
{
    const juce::File ana (conversation[0]);
    juce::MemoryBlock speech;
    ASSERT_TRUE (ana.loadFileAsData (speech));
    for (const bool asLink : { true, false })
    {
        // The link leads to Ana's own recording; the copy is another recording of the session.
        const juce::String refused = asLink ? "Not exported Ana.wav: the name would write over the recording."
                                            : "Not exported Ana.wav: the name would write over Ana_vl.wav, another "
                                              "recording of the session.";
        for (const bool fromScript : { false, true })
        {
            const auto what = juce::String (asLink ? "a link" : "a recording") + (fromScript ? ", exportwith:" : ", --export");
            const auto out = folder().getChildFile ("out");
            out.deleteRecursively();
            ASSERT_TRUE (out.createDirectory());
            const auto name = out.getChildFile ("Ana_vl.wav");

            juce::StringArray arguments { "--snapshot", "shot.png" };
            arguments.addArray (conversation);
            if (asLink)
            {
                ASSERT_TRUE (ana.createSymbolicLink (name, false));
            }
            else
            {
                ASSERT_TRUE (ana.copyFileTo (name));
                arguments.add (name.getFullPathName());  // opened as a third recording
            }
            arguments.addArray (fromScript ? juce::StringArray { "--keys", "exportwith:out" } : juce::StringArray { "--export", "out" });

            const auto outcome = run (arguments);
            EXPECT_EQ (outcome.status, 1) << what;
            EXPECT_EQ (outcome.errors, "velmora: " + refused + "\n") << what;
            ASSERT_FALSE (outcome.lines.isEmpty()) << what;
            EXPECT_EQ (outcome.lines[0], "export: " + refused) << what;
            EXPECT_EQ (test::readAudioFile (out.getChildFile ("Ben_vl.wav")).size(), 1) << what << ": the other track is exported";
            EXPECT_EQ (name.isSymbolicLink(), asLink) << what;
            juce::MemoryBlock now;
            EXPECT_TRUE (ana.loadFileAsData (now) && now == speech) << what;
        }
    }
}

// A symbolic link standing at a picture's or an export's name was written through: the file it led
// to was replaced, status 0, nothing said, so a link planted in a shared export folder let a run
// overwrite any file the user can write. Every such output now replaces the link itself; a session
// saved over a link still goes where the link leads.
TEST_F (HeadlessInputs, RegressionOutputsReplaceALinkAtTheirNameNotWhatItLeadsTo)
{
    const auto victim = folder().getChildFile ("victim.txt");
    const auto elsewhere = folder().getChildFile ("elsewhere");
    const auto out = folder().getChildFile ("out");
    ASSERT_TRUE (victim.replaceWithText ("keep me") && elsewhere.createDirectory() && out.createDirectory());
    const auto savedSession = elsewhere.getChildFile ("show.vl");
    ASSERT_TRUE (savedSession.replaceWithText ("old session"));
    ASSERT_TRUE (savedSession.createSymbolicLink (folder().getChildFile ("show.vl"), false));

    const struct
    {
        const char* name;  // in the home folder
        juce::File leadsTo;
    } links[] = {
        { "shot.png", victim },
        { "menu.png", victim },
        { "about.png", elsewhere },
        { "export.png", folder().getChildFile ("nothing") },
        { "keys.png", victim },
        { "strip.png", victim },
        { "out/Ana_vl.wav", victim },
        { "out/Ben_vl.wav", victim },
        { "out/out_mix_vl.wav", elsewhere },
        { "out/Ana_vl.flac", victim },
        { "out/Ben_vl.flac", folder().getChildFile ("nothing") },
    };
    for (const auto& l : links)
        ASSERT_TRUE (l.leadsTo.createSymbolicLink (folder().getChildFile (l.name), false)) << l.name;

    juce::StringArray arguments { "--snapshot", "shot.png", "--export", "out", "--keys",
                                  "menushot:menu.png aboutshot:about.png exportshot:export.png shortcutsshot:keys.png "
                                  "clipstrip:0,shot,strip.png exportwith:out|together exportwith:out||all|2,0,0,1 "
                                  "savesession:show.vl" };
    arguments.addArray (conversation);
    test::RunOptions options;
    options.display = false;
    const auto outcome = test::runProgram (folder(), arguments, options);
    EXPECT_EQ (outcome.status, 0) << outcome.errors;
    EXPECT_EQ (outcome.errors, "");

    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "only the session";
    for (const auto& l : links)
    {
        const auto file = folder().getChildFile (l.name);
        EXPECT_FALSE (file.isSymbolicLink()) << l.name;
        if (file.hasFileExtension ("png"))
            EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid()) << l.name;
        else
            EXPECT_FALSE (test::readAudioFile (file).empty()) << l.name;
    }

    EXPECT_TRUE (folder().getChildFile ("show.vl").isSymbolicLink());
    SavedSession saved;
    EXPECT_EQ (readSessionFile (savedSession, saved), "") << "the session went where its link leads";
}

// Texts that said the wrong thing: an export folder under /proc was "disk full?", one whose path
// goes through a file "(File exists)"; two tracks that would share a file said so twice on one line,
// and two recordings of one name from two folders were named once, by that name; a link round a loop
// or to nothing, named to open, was "no such file"; a recording below 1000 Hz read "Couldn't read
// r999.wav Its sample rate..."; an open that one bad file stopped named it but not that the other
// files weren't opened either; and a session file holding a recording's path that isn't UTF-8 text
// was "This isn't a Velmora session.".
TEST_F (HeadlessInputs, RegressionTextsThatSaidTheWrongThing)
{
    const auto path = [this] (const char* name) { return folder().getChildFile (name).getFullPathName(); };
    folder().getChildFile ("notes.txt").replaceWithText ("keep me");
    ASSERT_EQ (symlink ("loop.wav", path ("loop.wav").toRawUTF8()), 0);
    ASSERT_EQ (symlink ("gone.wav", path ("dangling.wav").toRawUTF8()), 0);
    ASSERT_TRUE (test::writeAudioFile (folder().getChildFile ("r999.wav"), { std::vector<float> (2000, 0.1f) }, 999.0, 16));
    folder().getChildFile ("bad.wav").replaceWithText ("not audio");

    const auto [ana, ben] = std::pair (conversation[0], conversation[1]);
    const auto otherAna = path ("other/Ana.wav");
    ASSERT_TRUE (juce::File (otherAna).getParentDirectory().createDirectory() && juce::File (ana).copyFileTo (otherAna));
    const auto notesFolder = path ("notes.txt") + "/sub";
    const auto notText = (path ("d") + "\xe9/Ana.wav").toStdString();
    const auto session = R"({"app":"Velmora","sampleRate":48000,"tracks":[{"file":")" + notText + R"("}]})";
    ASSERT_TRUE (folder().getChildFile ("bad.vl").replaceWithData (session.data(), session.size()));
    const struct
    {
        juce::StringArray arguments;  // after "--snapshot shot.png"
        juce::String errors;
    } cases[] = {
        { { ana, ben, "--keys", "exportwith:/proc/velmora-test" },
          "velmora: the export failed: Couldn't write /proc/velmora-test/Ana_vl.wav (the folder /proc can't be "
          "written); /proc/velmora-test/Ben_vl.wav (the folder /proc can't be written).\n" },
        { { ana, "--keys", "exportwith:/proc/velmora-test|together" },
          "velmora: the export failed: Couldn't write velmora-test_mix_vl.wav (the folder /proc can't be written).\n" },
        { { ana, "--keys", "exportwith:notes.txt/sub" },
          "velmora: the export failed: Couldn't write " + notesFolder + "/Ana_vl.wav (the path goes through a file: "
              + path ("notes.txt") + ").\n" },
        { { ana, "--export", "notes.txt/sub" },
          "velmora: couldn't make the export folder " + notesFolder + ": the path goes through a file: " + path ("notes.txt") + "\n" },
        { { ana, ana, "--export", "out" }, "velmora: Not exported Ana.wav: another track would be saved as Ana_vl.wav too.\n" },
        { { ana, otherAna, "--export", "out" },
          "velmora: Not exported " + ana + ": another track would be saved as Ana_vl.wav too. Not exported " + otherAna
              + ": another track would be saved as Ana_vl.wav too.\n" },
        { { "loop.wav", "dangling.wav" },
          "velmora: not a file: " + path ("loop.wav") + " is a link that leads nowhere\nvelmora: not a file: "
              + path ("dangling.wav") + " is a link that leads nowhere\n" },
        { { ana, "--keys", "import:0,loop.wav" },
          "velmora: couldn't read " + path ("loop.wav") + " into track 0: Couldn't read loop.wav: it's a link that leads nowhere.\n" },
        { { "r999.wav" }, "velmora: Couldn't open: Couldn't read r999.wav: Its sample rate, 999 Hz, is below 1000 Hz.\n" },
        { { ana, "r999.wav" },
          "velmora: Couldn't open: Couldn't read r999.wav: Its sample rate, 999 Hz, is below 1000 Hz. The other file "
          "wasn't opened either.\n" },
        { { "bad.vl" },
          "velmora: Couldn't open: bad.vl: The path of one of its recordings isn't UTF-8 text: " + path ("d") + "\\xe9/Ana.wav\n" },
        { { ana, "bad.wav", ben },
          "velmora: Couldn't open: Couldn't read bad.wav: it isn't audio Velmora reads (WAV, AIFF, FLAC, MP3 or Ogg "
          "Vorbis). The other 2 files weren't opened either.\n" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray arguments { "--snapshot", "shot.png" };
        arguments.addArray (c.arguments);
        const auto what = c.arguments.joinIntoString (" ");
        const auto outcome = run (arguments);
        EXPECT_EQ (outcome.status, 1) << what;
        EXPECT_EQ (outcome.errors, c.errors) << what;
        EXPECT_TRUE (pictureIsNew()) << what;
    }
    EXPECT_EQ (folder().getChildFile ("notes.txt").loadFileAsString(), "keep me");
}

// A session of recordings in a folder whose name isn't UTF-8 text (r\xff) holds their paths as the
// framework writes such a byte, "\udcff" (the window saves them so); opening it said "Couldn't read
// Ana.wav: it isn't there (moved, renamed or deleted?)". It opens to those recordings, with a
// marker's name holding such a byte, and what savesession: writes of it opens again.
TEST_F (HeadlessInputs, RegressionASessionOfRecordingsInAFolderNamedWithBytesThatArentTextOpens)
{
    const juce::File odd (folder().getFullPathName() + juce::String (juce::CharPointer_UTF8 ("/r\xff")));
    ASSERT_TRUE (odd.createDirectory());
    juce::StringArray tracks;
    for (const juce::File recording : conversation)
    {
        ASSERT_TRUE (recording.copyFileTo (odd.getChildFile (recording.getFileName())));
        tracks.add (R"({"file":")" + folder().getFullPathName() + "/r\\udcff/" + recording.getFileName() + R"("})");
    }
    ASSERT_TRUE (folder().getChildFile ("show.vl").replaceWithText (
        R"({"app":"Velmora","sampleRate":48000,"nextId":2,"tracks":[)" + tracks.joinIntoString (",")
        + R"(],"markers":[{"id":1,"name":"Out \udcff","track":-1,"at":48000}]})"));

    const auto marker = juce::String (juce::CharPointer_UTF8 ("marker Out \xff track -1 at ")).toStdString();
    for (const auto& [file, script] : { std::pair ("show.vl", "markers savesession:again.vl"), std::pair ("again.vl", "markers") })
    {
        SCOPED_TRACE (file);
        const auto outcome = run ({ "--snapshot", "shot.png", file, "--keys", script });
        EXPECT_EQ (outcome.status, 0);
        EXPECT_EQ (outcome.errors, "");
        ASSERT_FALSE (outcome.lines.isEmpty());
        EXPECT_THAT (outcome.lines[0].toStdString(), StartsWith (marker));
        EXPECT_THAT (folder().getChildFile ("again.vl").loadFileAsString().toStdString(), HasSubstr ("/r\\udcff/Ana.wav"));
    }
}

// A recording named with a byte that isn't text, x\xff.wav, was exported as x\xed\xb3\xbf_vl.wav: the
// framework's character for the byte, written back as UTF-8, in place of the byte itself.
TEST_F (HeadlessInputs, RegressionAnExportedNameKeepsTheRecordingsBytes)
{
    const juce::File odd (folder().getFullPathName() + juce::String (juce::CharPointer_UTF8 ("/r\xff")));
    ASSERT_TRUE (odd.createDirectory());
    const juce::String named[] { juce::CharPointer_UTF8 ("x\xff.wav"), "Ben.wav" };
    const juce::String escaped[] { "x\\udcff.wav", "Ben.wav" };
    juce::StringArray tracks;
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (juce::File (conversation[(int) i]).copyFileTo (odd.getChildFile (named[i])));
        tracks.add (R"({"file":")" + folder().getFullPathName() + "/r\\udcff/" + escaped[i] + R"("})");
    }
    ASSERT_TRUE (folder().getChildFile ("show.vl").replaceWithText (
        R"({"app":"Velmora","sampleRate":48000,"nextId":1,"tracks":[)" + tracks.joinIntoString (",") + "]}"));

    const auto outcome = run ({ "--snapshot", "shot.png", "show.vl", "--export", "out" });
    EXPECT_EQ (outcome.status, 0) << outcome.errors;
    juce::StringArray written;
    for (const auto& file : folder().getChildFile ("out").findChildFiles (juce::File::findFiles, false))
        written.add (vl::escapedBytes (file.getFileName().toRawUTF8()));
    written.sort (false);
    EXPECT_EQ (written.joinIntoString (" "), "Ben_vl.wav x\\xff_vl.wav");
}

// Names too long for the system: an export folder of 130,000 characters was "(the folder <the current
// folder> can't be written: file name too long)", and a recording of such a name to import "isn't
// there (moved, renamed or deleted?)". Then a session saved or a picture written under such a name
// said the system's "(File name too long)", a session in a folder whose name or path is so was said
// to be in a folder that "isn't there", and a recording so named on the command line was "no such
// file".
TEST_F (HeadlessInputs, RegressionNamesTooLongForTheSystemAreSaidToBe)
{
    const auto longName = juce::String::repeatedString ("x", 130000);
    const auto longPath = folder().getChildFile (longName).getFullPathName();
    const auto deepPath = juce::String::repeatedString ("folder/", 700) + "a.wav";
    const auto name = juce::String::repeatedString ("y", 300), deep = juce::String::repeatedString ("folder/", 700);
    const auto path = [this] (const juce::String& relative) { return folder().getChildFile (relative).getFullPathName(); };
    const auto script = [this] (const juce::String& tokens)
    { return juce::StringArray { "shot.png", conversation[0], "--keys", tokens }; };
    const struct
    {
        juce::StringArray arguments;  // after "--snapshot"
        juce::String errors;
    } cases[] = {
        { script ("exportwith:" + longName),
          "velmora: the export failed: Couldn't write " + longPath
              + "/Ana_vl.wav (the folder's name is too long for this system).\n" },
        { script ("import:0," + longName),
          "velmora: couldn't read " + longPath + " into track 0: Couldn't read " + longName
              + ": its name is too long for this system.\n" },
        { script ("import:0," + deepPath),
          "velmora: couldn't read " + folder().getChildFile (deepPath).getFullPathName()
              + " into track 0: Couldn't read a.wav: its path is too long for this system.\n" },
        { script ("savesession:" + name + ".vl aboutshot:" + name + ".png savesession:" + name + "/a.vl savesession:"
                  + deep + "a.vl"),
          "velmora: couldn't save the session to " + path (name + ".vl") + ": Couldn't save " + name
              + ".vl (its name is too long for this system)\n"
              "velmora: Couldn't write " + path (name + ".png") + " (its name is too long for this system)\n"
              "velmora: couldn't save the session to " + path (name + "/a.vl")
              + ": Couldn't save a.vl (the name of a folder above it is too long for this system)\n"
              "velmora: couldn't save the session to " + path (deep + "a.vl")
              + ": Couldn't save a.vl (its path is too long for this system)\n" },
        { { name + ".png", name + ".wav", deep + "a.wav" },
          "velmora: couldn't read " + path (name + ".wav") + ": its name is too long for this system\n"
              "velmora: couldn't read " + path (deep + "a.wav") + ": its path is too long for this system\n"
              "velmora: Couldn't write " + path (name + ".png") + " (its name is too long for this system)\n" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray arguments { "--snapshot" };
        arguments.addArray (c.arguments);
        const auto what = c.arguments.joinIntoString (" ").substring (0, 40);
        const auto outcome = run (arguments);
        EXPECT_EQ (outcome.status, 1) << what;
        EXPECT_EQ (outcome.errors, c.errors) << what;
    }
    EXPECT_EQ (folder().findChildFiles (juce::File::findDirectories, false, "x*").size(), 0);
    EXPECT_EQ (folder().findChildFiles (juce::File::findFilesAndDirectories, false, "y*").size(), 0);
}

// Names that the system takes couldn't be written: a session or a picture named with 60 four-byte
// characters (243 bytes) failed "(File name too long)", since the temporary companion kept 64
// characters of the name, 256 bytes; so did a track export whose name came to 255 bytes. And a
// recording named with 125 two-byte characters wasn't exported at all ("its name is too long for
// this system"), where a longer name of plain letters was cut to fit. Names are cut by bytes now,
// between characters.
TEST_F (HeadlessInputs, RegressionNamesThatFitTheSystemAreWritten)
{
    const auto times = [] (const char* s, int n)
    { return juce::String::repeatedString (juce::String::fromUTF8 (s), n); };
    const auto mics = times ("\xf0\x9f\x8e\x99", 60);
    const juce::StringArray recordings { times ("\xc3\xa9", 125) + ".wav", times ("\xf0\x9f\x8e\x99", 62) + ".wav" };
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE (juce::File (conversation[i]).copyFileTo (folder().getChildFile (recordings[i])));

    const auto outcome = run ({ "--snapshot", mics + ".png", recordings[0], recordings[1], "--export", "out", "--keys",
                                "savesession:" + mics + ".vl" });
    EXPECT_EQ (outcome.status, 0);
    EXPECT_EQ (outcome.errors, "");

    // The second's name with "_vl.wav" is 255 bytes; the first's is cut to them, after its last whole
    // character.
    const juce::StringArray written { mics + ".png", mics + ".vl", "out/" + times ("\xc3\xa9", 125) + "_.wav",
                                      "out/" + times ("\xf0\x9f\x8e\x99", 62) + "_vl.wav" };
    for (const auto& name : written)
        EXPECT_TRUE (folder().getChildFile (name).existsAsFile()) << name.length();
    EXPECT_EQ (test::filesUnder (folder().getChildFile ("out")).size(), 2) << "nothing else, nothing hidden";
}

// exportwith: with a TYPE of 3 exported FLAC and said "export: done"; a negative RATE, a BITS of 8,
// a DITHER of 2 and a FORMAT of three numbers were taken as some other value just as silently.
// Each is refused, naming the value, and nothing is written.
TEST_F (HeadlessInputs, RegressionAnExportFormatOutsideItsValuesIsRefused)
{
    const struct
    {
        const char* format;
        const char* refusal;
    } cases[] = {
        { "3,0,0,1", "TYPE wants 0 (WAV), 1 (AIFF) or 2 (FLAC), not 3" },
        { "-1,0,0,1", "TYPE wants 0 (WAV), 1 (AIFF) or 2 (FLAC), not -1" },
        { "0,-44100,0,1", "RATE wants 0 (as recorded) or a rate in Hz, not -44100" },
        { "0,0,8,1", "BITS wants 0 (as recorded), 16, 24 or 32, not 8" },
        { "0,0,0,2", "DITHER wants 1 or 0, not 2" },
        { "2,44100,16", "FORMAT wants TYPE,RATE,BITS,DITHER, not 2,44100,16" },
    };
    juce::StringArray tokens;
    juce::String errors;
    for (const auto& c : cases)
    {
        tokens.add (juce::String ("exportwith:out||all|") + c.format);
        errors << "velmora: exportwith: " << c.refusal << "\n";
    }

    const auto outcome = play (tokens);
    EXPECT_EQ (outcome.status, 1);
    EXPECT_EQ (outcome.errors, errors);
    EXPECT_FALSE (folder().getChildFile ("out").exists());
}

// The status line after re-timing said "0:03.00  ->  0:03.01  (0.0 s shorter)" of a Timed layout
// a hundredth longer than the recording.
TEST_F (HeadlessInputs, RegressionATimedLayoutAHundredthLongerIsTheSameLength)
{
    // A second of tone between two of quiet room noise (the lines are found above the noise).
    juce::Random random (7);
    std::vector<float> speech (3 * 48000);
    for (auto& x : speech)
        x = (random.nextFloat() - 0.5f) * 2.0e-4f;
    const auto tone = test::sine (48000, 300.0, 48000.0);
    for (size_t i = 0; i < tone.size(); ++i)
        speech[48000 + i] += tone[i];
    ASSERT_TRUE (test::writeAudioFile (folder().getChildFile ("tone.wav"), { speech }, 48000.0, 16));

    // The Timed layout's length as the first run finds it; the line is then moved to end 0.01 s
    // after the recording's 3 s.
    auto outcome = run ({ "--snapshot", "shot.png", "tone.wav", "--keys", "clips" });
    ASSERT_EQ (outcome.status, 0) << outcome.errors;
    ASSERT_EQ (outcome.lines.size(), 2);
    const auto timed = outcome.lines[1].fromFirstOccurrenceOf (" / ", false, false).upToFirstOccurrenceOf (" |", false, false);
    const auto seconds = timed.upToFirstOccurrenceOf (":", false, false).getIntValue() * 60.0
                       + timed.fromFirstOccurrenceOf (":", false, false).getDoubleValue();
    ASSERT_GT (seconds, 0.5) << outcome.lines.joinIntoString ("\n");
    ASSERT_LT (seconds, 2.9) << outcome.lines[1];

    const auto move = juce::String (3.01 - seconds, 2);
    outcome = run ({ "--snapshot", "shot.png", "tone.wav", "--keys", "moveclip:0," + move });
    ASSERT_EQ (outcome.status, 0) << outcome.errors;
    ASSERT_EQ (outcome.lines.size(), 2);
    EXPECT_TRUE (outcome.lines[1].endsWith ("| 0:03.00  ->  0:03.01  (the same length)   1 lines")) << outcome.lines[1];
}

// "savesession:" to a place that couldn't be written left that place as the session's file: the title
// named it and the next Ctrl+S tried it again, where the editor's own save forgets a file it couldn't write.
TEST_F (HeadlessInputs, RegressionAFailedSaveLeavesTheSessionWithoutThatFile)
{
    readOnlyFolder (folder().getChildFile ("locked"));
    permissionsApply = true;
    const auto outcome = play ({ "savesession:locked/show.vl", "unsaved", "savesession:show.vl", "unsaved" });
    EXPECT_EQ (outcome.status, 1);
    EXPECT_THAT (outcome.errors.toStdString(), HasSubstr ("couldn't save the session to " + folder().getChildFile ("locked/show.vl").getFullPathName().toStdString()));
    ASSERT_EQ (outcome.lines.size(), 8);
    EXPECT_EQ (outcome.lines[0], "saved 0");
    EXPECT_EQ (outcome.lines[2], "unsaved 0 label Untitled");
    EXPECT_EQ (outcome.lines[4], "saved 1");
    EXPECT_EQ (outcome.lines[6], "unsaved 0 label show");
}

// A line moved or a marker put a hundred thousand years away was kept: painting the picture's ruler
// at that zoom then ran for hours, and the session saved would never open again ("longer than 100
// hours"). Such a step is now taken back, and bar one is held to the limit.
TEST_F (HeadlessInputs, RegressionEditsBeyondTheLongestSessionAreTakenBack)
{
    const juce::StringArray tokens { "moveclip:0,1e12", "0", "marker:3e12", "mousedrag:700,300,2147483647,300",
                                     "tempo:120,1e300", "moveclip:0,60", "savesession:show.vl", "markerjson" };
    const auto steps = playCleanly (tokens);
    ASSERT_EQ (steps.size(), (size_t) tokens.size());
    EXPECT_THAT (steps[0].status.toStdString(), StartsWith ("Not done (Move line (and the lines after it)): it would reach beyond 100 hours"));
    EXPECT_EQ (steps[1].position, steps[0].position) << "the length is the conversation's";
    EXPECT_THAT (steps[2].status.toStdString(), StartsWith ("Not done (Add marker)"));
    EXPECT_THAT (steps[4].output[0], HasSubstr ("bar 1 at 360000.000 s"));
    EXPECT_EQ (steps[6].output, std::vector<std::string> { "saved 1" });

    SavedSession saved;
    EXPECT_EQ (readSessionFile (folder().getChildFile ("show.vl"), saved), "") << "the saved work opens again";
    EXPECT_TRUE (pictureIsNew());
}

// "fakerec:" with a time of years fed silence until the disk was full.
TEST_F (HeadlessInputs, RegressionAHugeFakeRecordingIsRefused)
{
    const auto outcome = play ({ "recdir:takes", "arm:0,0", "fakerec:1e9", "recstop" });
    EXPECT_EQ (outcome.status, 1);
    EXPECT_EQ (outcome.errors, "velmora: fakerec: a take of at most 100 hours, not 1e9 s\n");
    EXPECT_EQ (outcome.lines[2], "fakerec: 0.00 s recorded on 0 tracks");
    EXPECT_FALSE (folder().getChildFile ("takes").exists());
}

// A recording cut short or deleted while its export ran (a network share or a drive gone) was
// exported as silence from there on, and the run ended in success. Now that file's export fails,
// naming the recording and how it changed; the earlier file at its name stays, nothing half-written
// is left, and the other track is exported.
TEST_F (HeadlessInputs, RegressionARecordingThatChangesDuringTheExportFailsIt)
{
    const auto ana = juce::File (conversation[0]);
    const juce::String earlier = "the earlier export";
    const struct
    {
        const char* what;
        juce::StringArray options;  // after the recordings
        const char* kept;           // Ana's file, whose earlier text stays
        const char* written;        // Ben's
        std::function<bool()> change;
        const char* how;
    } cases[] = {
        { "cut short", { "--export", "out" }, "Ana_vl.wav", "Ben_vl.wav",
          [&] { return ::truncate (ana.getFullPathName().toRawUTF8(), (off_t) ana.getSize() / 3) == 0; },
          "it got shorter during the export" },
        { "deleted", { "--export", "out" }, "Ana_vl.wav", "Ben_vl.wav", [&] { return ana.deleteFile(); },
          "it was moved or deleted during the export" },
        { "cut short, on its way to FLAC", { "--keys", "exportwith:out||all|2,0,0,1" }, "Ana_vl.flac", "Ben_vl.flac",
          [&] { return ::truncate (ana.getFullPathName().toRawUTF8(), (off_t) ana.getSize() / 3) == 0; },
          "it got shorter during the export" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (test::conversationFiles()[0].copyFileTo (ana));
        const auto out = folder().getChildFile ("out");
        ASSERT_TRUE (out.deleteRecursively() && out.createDirectory());
        const auto kept = out.getChildFile (c.kept);
        ASSERT_TRUE (kept.replaceWithText (earlier));
        picture().replaceWithText (oldPicture);

        juce::StringArray arguments { "--snapshot", "shot.png" };
        arguments.addArray (conversation);
        arguments.addArray (c.options);
        test::HeldRun run (folder(), arguments, "Velmora export", 2);
        ASSERT_TRUE (run.waitUntilHeld()) << run.finish().errors;
        ASSERT_TRUE (c.change());
        run.release();
        const auto outcome = run.finish();

        EXPECT_EQ (outcome.status, 1);
        EXPECT_THAT (outcome.errors.toStdString(),
                     HasSubstr ("velmora: the export failed: Couldn't read Ana.wav: " + juce::String (c.how).toStdString()
                                + ", so " + c.kept + " wasn't written."));
        EXPECT_EQ (kept.loadFileAsString(), earlier);
        EXPECT_TRUE (out.getChildFile (c.written).existsAsFile());
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "nothing half-written is left";
        EXPECT_TRUE (pictureIsNew());
    }
}

// A cache file of decoded audio with samples no decode gives (a disk error, another program writing
// into it) was used as it was: the mix had full-scale clicks, "measureshow" read hundreds of LUFS,
// and with more damage the lines and the mix's length changed, all with status 0 and no warning.
TEST_F (HeadlessInputs, RegressionADamagedCacheFileWasUsedAsItWas)
{
    const juce::StringArray tokens { "exportwith:mix|together", "measureshow" };
    const auto cache = folder().getChildFile (".config/LUMEQ/Velmora/Cache");
    const auto mix = folder().getChildFile ("mix");

    // The first run decodes into an empty cache.
    const auto clean = play (tokens);
    ASSERT_EQ (clean.status, 0) << clean.errors;
    EXPECT_EQ (clean.errors, "");
    const auto cleanMix = contents (mix), cleanCache = contents (cache);
    ASSERT_EQ (cleanMix.size(), 1u);
    ASSERT_EQ (cleanCache.size(), 6u);  // two entries, their checks and their source notes
    ASSERT_TRUE (mix.deleteRecursively());

    // Runs of samples no decode gives through each track's cache file: not a number in the first,
    // far beyond full scale and infinite in the second.
    const std::vector<float> kinds[] { { std::numeric_limits<float>::quiet_NaN() },
                                       { 1.0e31f, -std::numeric_limits<float>::infinity() } };
    auto entries = cache.findChildFiles (juce::File::findFiles, false, "*.f32");
    entries.sort();
    for (size_t e = 0; e < 2; ++e)
    {
        const auto samples = entries[(int) e].getSize() / (int64_t) sizeof (float);
        juce::FileOutputStream out (entries[(int) e]);
        ASSERT_TRUE (out.openedOk());
        for (int eighth = 1; eighth < 8; eighth += 2)
        {
            const std::vector<float> values (50, kinds[e][(size_t) eighth / 2 % kinds[e].size()]);
            ASSERT_TRUE (out.setPosition (samples * eighth / 8 * (int64_t) sizeof (float)));
            ASSERT_TRUE (out.write (values.data(), values.size() * sizeof (float)));
        }
    }
    ASSERT_FALSE (contents (cache) == cleanCache);
    expectAsClean (tokens, clean, mix, cleanMix, cache, cleanCache);
}

// A cache file of the right size holding wrong but finite samples (zeros, as a power cut or a disk
// error leaves it, a constant, another file's samples behind a link at its name) was used as it was:
// no lines, a silent mix measured at -100 LUFS, status 0 and nothing said. So was one written before
// cache files had checks. Each is now decoded again, and the run is as with a clean cache.
TEST_F (HeadlessInputs, RegressionWrongButFiniteSamplesInACacheFileWereUsed)
{
    const juce::StringArray tokens { "clips", "exportwith:mix|together", "measureshow" };
    const auto cache = folder().getChildFile (".config/LUMEQ/Velmora/Cache");
    const auto mix = folder().getChildFile ("mix");
    const auto elsewhere = folder().getChildFile ("elsewhere");

    const auto clean = play (tokens);
    ASSERT_EQ (clean.status, 0) << clean.errors;
    ASSERT_EQ (clean.errors, "");
    const auto cleanMix = contents (mix), cleanCache = contents (cache);
    const auto entries = cache.findChildFiles (juce::File::findFiles, false, "*.f32");
    ASSERT_EQ (entries.size(), 2);
    ASSERT_EQ (cleanMix.size(), 1u);

    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };
    const auto samplesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes));
        const auto* first = static_cast<const float*> (bytes.getData());
        return std::vector<float> (first, first + bytes.getSize() / sizeof (float));
    };
    const auto overwrite = [] (const juce::File& f, const std::vector<float>& samples)
    { EXPECT_TRUE (f.replaceWithData (samples.data(), samples.size() * sizeof (float))); };

    const std::pair<const char*, std::function<void (const juce::File&)>> kinds[] {
        { "zeroed to its size",
          [&] (const juce::File& entry)
          {
              const auto size = (off_t) entry.getSize();
              EXPECT_TRUE (::truncate (path (entry), 0) == 0 && ::truncate (path (entry), size) == 0);
          } },
        { "its second half zeroed",
          [&] (const juce::File& entry)
          {
              auto samples = samplesOf (entry);
              std::fill (samples.begin() + (ptrdiff_t) samples.size() / 2, samples.end(), 0.0f);
              overwrite (entry, samples);
          } },
        { "a constant 0.5", [&] (const juce::File& entry) { overwrite (entry, std::vector<float> (samplesOf (entry).size(), 0.5f)); } },
        { "a link to another file of its size",
          [&] (const juce::File& entry)
          {
              auto samples = samplesOf (entry);
              std::reverse (samples.begin(), samples.end());
              const auto target = elsewhere.getChildFile (entry.getFileName());
              EXPECT_TRUE (elsewhere.createDirectory());
              overwrite (target, samples);
              EXPECT_TRUE (entry.deleteFile() && ::symlink (path (target), path (entry)) == 0);
          } },
        { "as an older version left it, without its check",
          [&] (const juce::File&)
          {
              for (const auto& f : cache.findChildFiles (juce::File::findFiles, true))
                  if (! f.hasFileExtension ("f32"))
                      EXPECT_TRUE (f.deleteFile());
          } },
    };

    for (const auto& [what, damage] : kinds)
    {
        SCOPED_TRACE (what);
        ASSERT_TRUE (mix.deleteRecursively() && cache.deleteRecursively());
        for (const auto& [name, bytes] : cleanCache)
            ASSERT_TRUE (cache.getChildFile (name).getParentDirectory().createDirectory()
                         && cache.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
        for (const auto& entry : entries)
            damage (entry);
        ASSERT_FALSE (contents (cache) == cleanCache);
        const auto elsewhereBefore = contents (elsewhere);
        expectAsClean (tokens, clean, mix, cleanMix, cache, cleanCache);
        EXPECT_TRUE (contents (elsewhere) == elsewhereBefore) << "what a link led to was written";
    }
}

// A time selection on lanes far past the tracks ("sel:1-3:3300000-3300000") reached the lane geometry
// as it stood: the picture's painting multiplied the lane by the lane height and overflowed an int.
// Lanes outside the tracks are now not selected; a selection on none of them is no selection.
TEST_F (HeadlessInputs, RegressionASelectionOnLanesFarPastTheTracksIsNoOverflow)
{
    const struct
    {
        const char* lanes;
        bool selected;  // the status line tells of a time selection
    } cases[] = {
        { "3300000-3300000", false },
        { "2147483647", false },
        { "-2147483648", false },
        { "-2147483648-2147483647", true },
        { "1-2147483647", true },
    };
    for (const auto& c : cases)
    {
        const juce::StringArray tokens { juce::String ("sel:1-3:") + c.lanes };
        // Tall lanes (900 px), so that even the smallest lane here overflowed.
        SCOPED_TRACE (c.lanes);
        const auto steps = playCleanly (tokens, { "--size", "1400x2000" });
        ASSERT_EQ (steps.size(), 1u);
        EXPECT_EQ (steps[0].status.contains ("2.00 s selected"), c.selected) << c.lanes << ": " << steps[0].status;
        EXPECT_TRUE (pictureIsNew()) << c.lanes;
    }
}

// A playhead put near the end of a 100-hour show, with the view zoomed in to the full at its start,
// lay some four billion pixels to the right: painting it took its column as an int and overflowed.
TEST_F (HeadlessInputs, RegressionAPlayheadBillionsOfPixelsAwayIsNoOverflow)
{
    juce::StringArray tokens { "moveclip:0,359000" };
    for (int i = 0; i < 32; ++i)
        tokens.add ("+");  // to the closest zoom, four samples a pixel
    tokens.add ("@359000");
    const auto steps = playCleanly (tokens);
    ASSERT_EQ (steps.size(), (size_t) tokens.size());
    EXPECT_THAT (steps.back().position.toStdString(), StartsWith ("5983:20.00 / "));
    EXPECT_TRUE (pictureIsNew());
}

TEST_F (HeadlessInputs, MalformedScriptTokens)
{
    readOnlyFolder (folder().getChildFile ("locked"));
    permissionsApply = true;
    folder().getChildFile ("notes.txt").replaceWithText ("keep me");
    const struct
    {
        const char* token;
        int status;
        const char* message;  // on standard error, "" for none
    } cases[] = {
        // Unknown commands are typed as keys.
        { "frobnicate:1,2", 0, "" },
        { "Clips", 0, "" },
        // Missing arguments read as 0 or empty.
        { "moveclip:", 0, "" },
        { "click:", 0, "" },
        { "mousedrag:", 0, "" },
        { "marker:", 0, "" },
        { "fadein:", 0, "" },
        { "tempo:", 0, "" },
        { "warpdrag:", 0, "" },
        { "clipstrip:", 0, "" },
        // Numbers out of range, huge counts, negative indices, lanes, clips and tracks no session has.
        { "moveclip:999,1", 0, "" },
        { "dupclip:-1", 0, "" },
        { "anchor:99999999999", 0, "" },
        { "warpsel:-2147483648", 0, "" },
        { "warpinfo:2147483647", 0, "" },
        { "colour:0,10", 0, "" },
        { "colour:-1,1", 0, "" },
        { "arm:99,0", 0, "" },
        { "deltrack:-1", 0, "" },
        { "import:7,notes.txt", 0, "" },
        { "laneedge:99,100000", 0, "" },
        { "sel:0-1e300:5-9", 0, "" },
        { "glide:0-1e300", 0, "" },
        { "glide:nan-inf", 0, "" },
        { "clipgain:1e308", 0, "" },
        { "fadein:1e308,1e308,-1e308", 0, "" },
        { "volume:-1e308", 0, "" },
        { "overviewh:-2147483648", 0, "" },
        { "overview:1e308,-1e308", 0, "" },
        { "peaks:1e308,-1e308,nan", 0, "" },
        { "masterpeak:-1e12", 0, "" },
        { "warpdrag:0,1e300,1e300,ctrl", 0, "" },
        { "dragbar:0,2147483647,2147483647,q", 0, "" },
        { "mousedrag:-2147483648,-2147483648,2147483647,2147483647", 0, "" },
        { "laneedge:0,2147483647", 0, "" },
        { "clipstrip:0,knob,-2147483648,shift", 0, "" },
        { "warpdbl:0,-1e300", 0, "" },
        { "menulist:99", 0, "" },
        { "@1e300", 0, "" },
        // Paths to folders, to places that can't be written, to a file that isn't audio.
        { "savesession:locked", 1, "couldn't save the session" },
        { "savesession:locked/show.vl", 1, "Permission denied" },
        { "menushot:locked", 1, "Couldn't write" },
        { "menushot:locked/menu.png", 1, "Permission denied" },
        { "import:0", 1, "import: needs a file" },
        { "import:0,locked", 1, "it's a folder" },
        { "import:0,notes.txt", 1, "it isn't audio" },
        { "exportwith:locked", 1, "the export failed" },
        { "exportwith:notes.txt", 1, "the export failed" },
    };
    // Those that fail run alone, each with its message; the rest in one run, each again alone when
    // that run breaks a rule, so that the failure names its token.
    const auto check = [this] (const juce::StringArray& tokens, int status, const char* message)
    {
        const auto what = tokens.joinIntoString (" ").substring (0, 200);
        const auto outcome = play (tokens);
        std::vector<test::ScriptStep> steps;
        juce::StringArray rest;
        const bool whole = outcome.status == status && test::splitIntoSteps (outcome.lines, tokens, steps, rest)
                        && (*message == 0 ? outcome.errors.isEmpty() : outcome.errors.contains (message));
        EXPECT_TRUE (whole) << what << "\nstatus " << outcome.status << "\n" << outcome.errors;
        expectMessages (outcome, what);
        EXPECT_TRUE (pictureIsNew()) << what;
        return whole;
    };

    test::StoppingTable table;
    juce::StringArray quiet;
    for (const auto& c : cases)
    {
        const juce::String token = juce::CharPointer_UTF8 (c.token);
        if (c.status == 0 && *c.message == 0)
            quiet.add (token);
        else
            table.row ([&] { check ({ token }, c.status, c.message); });
    }
    if (! table.row ([&] { check (quiet, 0, ""); }) && ! table.stopped())
        for (const auto& token : quiet)
            table.row ([&] { check ({ token }, 0, ""); });

    // Bytes that are no UTF-8 text are typed as keys.
    const auto bytes = play ({ juce::CharPointer_UTF8 ("\xff\xfe\x80"), "clips" });
    EXPECT_EQ (bytes.status, 0) << bytes.errors;
    ASSERT_EQ (bytes.lines.size(), 3);
    EXPECT_THAT (bytes.lines[2].toStdString(), StartsWith ("clips    "));

    EXPECT_EQ (folder().getChildFile ("notes.txt").loadFileAsString(), "keep me");
    EXPECT_EQ (folder().getChildFile ("locked").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (HeadlessInputs, FilesThatCannotBeRead)
{
    const auto write = [this] (const char* name, const void* data, size_t size)
    {
        EXPECT_TRUE (folder().getChildFile (name).replaceWithData (data, size));
    };
    const auto cut = [&write] (const juce::File& whole, const char* name, double share)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (whole.loadFileAsData (bytes));
        write (name, bytes.getData(), (size_t) ((double) bytes.getSize() * share));
    };

    const auto tone = folder().getChildFile ("tone.wav");
    ASSERT_TRUE (test::writeAudioFile (tone, { test::sine (96000, 220.0, 48000.0, 0.3f) }, 48000.0, 16));
    for (const char* format : { "flac", "ogg" })
    {
        const auto whole = folder().getChildFile (juce::String ("whole.") + format);
        // Ten seconds: half the file holds audio after the codec's headers.
        ASSERT_TRUE (test::writeAudioFile (whole, { test::sine (480000, 220.0, 48000.0, 0.3f) }, 48000.0, 16));
        cut (whole, (juce::String ("cut.") + format).toRawUTF8(), 0.5);
        cut (whole, (juce::String ("stub.") + format).toRawUTF8(), 0.02);
    }
    cut (tone, "cut.wav", 0.5);
    cut (tone, "stub.wav", 0.0002);
    if (test::haveLame())
    {
        ASSERT_TRUE (test::encodeMp3 (tone, folder().getChildFile ("whole.mp3")));
        cut (folder().getChildFile ("whole.mp3"), "cut.mp3", 0.5);
    }
    write ("empty.wav", "", 0);
    ASSERT_TRUE (folder().getChildFile ("folder.wav").createDirectory());
    ASSERT_EQ (mkfifo (folder().getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0644), 0);
    {
        // A header that claims four gigabytes of 65535 channels.
        juce::MemoryOutputStream header;
        header.write ("RIFF", 4);
        header.writeInt (-1);
        header.write ("WAVEfmt ", 8);
        header.writeInt (16);
        header.writeShort (1);
        header.writeShort (-1);
        header.writeInt (48000);
        header.writeInt (-1);
        header.writeShort (-2);
        header.writeShort (16);
        header.write ("data", 4);
        header.writeInt (-16);
        write ("huge.wav", header.getData(), header.getDataSize());
    }

    // Sessions: the recordings are tone.wav.
    const auto session = [&] (const char* name, const juce::String& text) { folder().getChildFile (name).replaceWithText (text); };
    const auto base = juce::String (R"({"app": "Velmora", "format": 1, "sampleRate": 48000.0, "tracks": [{"file": ")")
                    + tone.getFullPathName() + R"(", "name": "tone"}], "regions": [], "markers": [])";
    session ("deep.vl", "{\"app\": \"Velmora\", \"tracks\": " + juce::String::repeatedString ("[", 100000)
                            + juce::String::repeatedString ("]", 100000) + "}");
    session ("huge.vl", base + R"(, "barOne": 1e300, "bpm": -1e308})");
    session ("rate.vl", base.replace ("48000.0", "1e308") + "}");
    session ("types.vl", R"({"app": "Velmora", "sampleRate": "fast", "tracks": "all", "regions": 5})");
    session ("missing.vl", base.replace (R"("sampleRate": 48000.0, )", "") + "}");
    session ("halfway.vl", base);
    session ("kind.vl", base + R"(, "regions": [{"track": 0, "start": 0, "end": 1e30, "audioStart": 0, "audioEnd": 1e30}]})");

    const struct
    {
        const char* file;
        int status;
        const char* message;
    } cases[] = {
        { "empty.wav", 1, "it's empty" },
        { "cut.wav", 0, "warning: Opened, with some things mended: cut.wav ends early" },
        { "stub.wav", 1, "stub.wav" },
        { "cut.flac", 0, "warning: " },
        { "stub.flac", 0, "stub.flac ends early" },
        { "cut.ogg", 0, "warning: " },
        { "stub.ogg", 1, "stub.ogg" },
        { "cut.mp3", 0, "warning: " },
        { "folder.wav", 1, "not a file: " },
        { "pipe.wav", 1, "it isn't a regular file" },
        { "huge.wav", 1, "huge.wav" },
        { "deep.vl", 1, "deep.vl: This isn't a Velmora session." },
        { "huge.vl", 1, "huge.vl: The session is longer than 100 hours." },
        { "rate.vl", 1, "rate.vl: The session has no usable sample rate." },
        { "types.vl", 1, "types.vl: " },
        { "missing.vl", 1, "missing.vl: The session has no usable sample rate." },
        { "halfway.vl", 1, "halfway.vl: This isn't a Velmora session." },
        { "kind.vl", 1, "kind.vl: The session is longer than 100 hours." },
    };
    test::StoppingTable table;
    for (const auto& c : cases)
    {
        if (! folder().getChildFile (c.file).exists())
            continue;  // no MP3 encoder here
        table.row ([&]
        {
            const auto outcome = run ({ "--snapshot", "shot.png", c.file, "--keys", "clips" });
            EXPECT_EQ (outcome.status, c.status) << c.file << "\n" << outcome.errors;
            EXPECT_THAT (outcome.errors.toStdString(), HasSubstr (c.message)) << c.file;
            EXPECT_EQ (juce::StringArray::fromLines (outcome.errors.trimEnd()).size(), 1) << c.file << "\n" << outcome.errors;
            expectMessages (outcome, c.file);
            EXPECT_EQ (outcome.lines.size(), 2) << c.file;
            EXPECT_TRUE (pictureIsNew()) << c.file;
        });
    }
}

TEST_F (HeadlessInputs, AnExportFolderThatCannotBeWritten)
{
    readOnlyFolder (folder().getChildFile ("locked"));
    permissionsApply = true;
    folder().getChildFile ("notes.txt").replaceWithText ("keep me");
    const struct
    {
        const char* folder;
        const char* message;
    } cases[] = {
        { "locked", "the export failed: Couldn't write " },
        { "locked/out", "couldn't make the export folder " },
        { "notes.txt", "it's a file, not a folder" },
        { "/proc/out", "couldn't make the export folder /proc/out" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray arguments { "--snapshot", "shot.png", "--export", c.folder };
        arguments.addArray (conversation);
        const auto outcome = run (arguments);
        EXPECT_EQ (outcome.status, 1) << c.folder;
        EXPECT_THAT (outcome.errors.toStdString(), HasSubstr (c.message)) << c.folder << "\n" << outcome.errors;
        expectMessages (outcome, c.folder);
        ASSERT_EQ (outcome.lines.size(), 1) << c.folder;
        EXPECT_THAT (outcome.lines[0].toStdString(), StartsWith ("export: ")) << c.folder;
        EXPECT_TRUE (pictureIsNew()) << c.folder;
    }
    EXPECT_EQ (folder().getChildFile ("locked").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (folder().getChildFile ("notes.txt").loadFileAsString(), "keep me");
}

} // namespace
} // namespace vl
