// The real program in its headless mode: what it prints, the picture it writes, its exit status, and
// that it runs alike with a display and without one.

#include "app/PictureFile.h"
#include "tests/app/HeadlessRun.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/BuildPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

/** The share of a picture's pixels that are not the window's black. */
double shareDrawn (const juce::Image& picture)
{
    if (! picture.isValid())
        return 0.0;
    int drawn = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            drawn += picture.getPixelAt (x, y).getBrightness() > 0.05f ? 1 : 0;
    return (double) drawn / (picture.getWidth() * picture.getHeight());
}

/** Two seconds of a tone as a 16-bit WAV file. */
juce::File writeTone (const juce::File& file)
{
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (test::writeAudioFile (file, { test::sine (96000, 220.0, 48000.0, 0.3f) }, 48000.0, 16));
    return file;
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

        // The path as the shell gives it: one argument, its blank and all.
        ASSERT_TRUE (folder.getChildFile ("odd dir").createDirectory());
        outcome = runProgram (folder, { "--size", "1600x900", "--snapshot", "odd dir/shot.png" }, display);
        EXPECT_EQ (outcome.status, 0) << outcome.errors;
        picture = readPicture (folder.getChildFile ("odd dir/shot.png"));
        EXPECT_EQ (picture.getWidth(), 1600);
        EXPECT_EQ (picture.getHeight(), 900);
    }
}

TEST (HeadlessProgram, ScriptLinesGoToStandardOutput)
{
    test::TempHome home;
    const auto outcome = runProgram (home.folder(), { "--snapshot", "shot.png", "--keys", "clips  savesession:" }, false);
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
        { "--snapshot" },
        { "--snapshot", "shot.png", "--strike", "1,x" },
    };
    test::StoppingTable table;
    for (const bool display : { false, true })
    {
        for (const auto& arguments : mistakes)
            table.row ([&]
            {
                picture.replaceWithText ("the old picture");
                const auto outcome = runProgram (home.folder(), arguments, display);
                EXPECT_EQ (outcome.status, 2) << arguments.joinIntoString (" ");
                EXPECT_THAT (outcome.errors.toStdString(), StartsWith ("velmora: "));
                EXPECT_EQ (picture.loadFileAsString(), "the old picture") << arguments.joinIntoString (" ");
                EXPECT_TRUE (outcome.lines.isEmpty());
            });
    }
}

// Each of these used to end in a segmentation fault: at once without a display, with one when the
// program ended. The editor showed an alert window that nobody could answer. Now each file that can't
// be opened is named on standard error with why (status 1), a recording mended on reading is a
// warning (status 0), and the run goes on: the script plays and the picture is written.
TEST (HeadlessProgram, RegressionFilesThatCannotBeOpenedAreNamedAndTheRunGoesOn)
{
    test::TempHome home;
    const auto folder = home.folder();
    writeTone (folder.getChildFile ("tone.wav"));
    folder.getChildFile ("text.wav").replaceWithText ("not a recording");
    folder.getChildFile ("notes.txt").replaceWithText ("notes");
    folder.getChildFile ("other.vl").replaceWithText ("{\"app\": \"something else\"}");
    // A session naming a recording that isn't where it was saved.
    ASSERT_TRUE (vl::test::sourceFile ("tests/data").getChildFile ("sessions/minimal.vl").copyFileTo (folder.getChildFile ("moved.vl")));

    const auto full = folder.getChildFile ("full.flac");
    ASSERT_TRUE (test::writeAudioFile (full, { test::sine (240000, 220.0, 48000.0, 0.3f) }, 48000.0, 16));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (full.loadFileAsData (bytes));
    ASSERT_TRUE (folder.getChildFile ("cut.flac").replaceWithData (bytes.getData(), bytes.getSize() / 3));

    const struct
    {
        juce::StringArray files;
        int status;
        const char* lead;   // how standard error begins
        const char* named;  // the file it names
        const char* why;
    } cases[] = {
        { { "text.wav" }, 1, "velmora: Couldn't open: ", "text.wav", "isn't audio" },
        { { "notes.txt" }, 1, "velmora: Couldn't open: ", "notes.txt", "isn't audio" },
        { { "cut.flac" }, 0, "velmora: warning: ", "cut.flac", "ends early" },
        { { "other.vl" }, 1, "velmora: Couldn't open: ", "other.vl", "isn't a Velmora session" },
        { { "moved.vl" }, 1, "velmora: Couldn't open: ", "solo.wav", "isn't there" },
        { { "other.vl", "tone.wav" }, 1, "velmora: Couldn't open: ", "other.vl", "open it on its own" },
        { { "tone.wav", "nothere.wav" }, 1, "velmora: no such file: ", "nothere.wav", "" },
    };

    test::StoppingTable table;
    for (const bool display : { false, true })
    {
        for (const auto& c : cases)
            table.row ([&]
            {
                const auto what = c.files.joinIntoString (" ") + (display ? " with a display" : " without a display");
                const auto picture = folder.getChildFile ("shot.png");
                picture.deleteFile();
                juce::StringArray arguments { "--snapshot", "shot.png", "--keys", "clips" };
                arguments.addArray (c.files);

                const auto outcome = runProgram (folder, arguments, display);
                EXPECT_EQ (outcome.status, c.status) << what << "\n" << outcome.errors;
                EXPECT_THAT (outcome.errors.toStdString(), StartsWith (c.lead)) << what;
                EXPECT_THAT (outcome.errors.toStdString(), HasSubstr (c.named)) << what;
                EXPECT_THAT (outcome.errors.toStdString(), HasSubstr (c.why)) << what;
                EXPECT_EQ (juce::StringArray::fromLines (outcome.errors.trimEnd()).size(), 1) << what << "\n" << outcome.errors;
                ASSERT_EQ (outcome.lines.size(), 2) << what;
                EXPECT_THAT (outcome.lines[1].toStdString(), StartsWith ("clips    ")) << what;
                EXPECT_EQ (readPicture (picture).getWidth(), 1400) << what;
            });
    }
}

// The keys that open a file chooser or the export dialog used to crash the headless run (at once
// without a display; with one, ^+E when the program ended, deleting the dialog still open). Now
// nothing opens: a chooser is cancelled, the dialogs stay shut, and each key has its report line.
TEST (HeadlessProgram, RegressionKeysThatWouldOpenAWindowOpenNone)
{
    test::TempHome home;
    const auto folder = home.folder();
    writeTone (folder.getChildFile ("tone.wav"));
    const juce::StringArray keys { "^O", "^+O", "^S", "^+S", "^+E", "^/", "unsaved" };

    for (const bool display : { false, true })
    {
        const auto outcome = runProgram (folder, { "--snapshot", "shot.png", "tone.wav", "--keys", keys.joinIntoString (" ") },
                                         display);
        EXPECT_EQ (outcome.status, 0) << outcome.errors;
        EXPECT_TRUE (outcome.errors.isEmpty()) << outcome.errors;
        std::vector<test::ScriptStep> steps;
        juce::StringArray rest;
        ASSERT_TRUE (test::splitIntoSteps (outcome.lines, keys, steps, rest)) << outcome.lines.joinIntoString ("\n");
        for (size_t i = 0; i + 1 < steps.size(); ++i)
        {
            EXPECT_TRUE (steps[i].output.empty()) << steps[i].token;
            EXPECT_EQ (steps[i].status, steps[0].status) << steps[i].token;
        }
        EXPECT_EQ (steps.back().output, std::vector<std::string> { "unsaved 0 label Untitled" }) << "nothing saved, nothing changed";
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.vl").size(), 0);
        EXPECT_EQ (readPicture (folder.getChildFile ("shot.png")).getWidth(), 1400);
    }
}

// "aboutshot:" used to picture nothing (the About box did not open without audio) and "exportshot:"
// needed a display to open the dialog in. Both now paint the components themselves.
TEST (HeadlessProgram, RegressionAboutAndExportPicturesNeedNoDisplay)
{
    test::TempHome home;
    const auto folder = home.folder();
    writeTone (folder.getChildFile ("tone.wav"));

    for (const bool display : { false, true })
    {
        const auto outcome = runProgram (folder, { "--snapshot", "shot.png", "tone.wav", "--keys",
                                                   "aboutshot:about.png exportshot:export.png shortcutsshot:keys.png" },
                                         display);
        EXPECT_EQ (outcome.status, 0) << outcome.errors;

        const struct
        {
            const char* file;
            int width, height;
            bool widerWhenTextNeeds; // the sheet widens when a description would not fit
        } pictures[] = { { "about.png", 480, 280, false }, { "export.png", 0, 0, false }, { "keys.png", 920, 500, true } };
        for (const auto& p : pictures)
        {
            const auto picture = readPicture (folder.getChildFile (p.file));
            ASSERT_TRUE (picture.isValid()) << p.file;
            if (p.width > 0)
            {
                if (p.widerWhenTextNeeds)
                    EXPECT_GE (picture.getWidth(), p.width) << p.file;
                else
                    EXPECT_EQ (picture.getWidth(), p.width) << p.file;
                EXPECT_EQ (picture.getHeight(), p.height) << p.file;
            }
            EXPECT_GT (shareDrawn (picture), 0.01) << p.file << " is blank";
            folder.getChildFile (p.file).deleteFile();
        }
    }

    // With no tracks there is no export dialog to picture: said, and a failure.
    const auto outcome = runProgram (folder, { "--snapshot", "shot.png", "--keys", "exportshot:export.png" }, false);
    EXPECT_EQ (outcome.status, 1);
    EXPECT_EQ (outcome.errors, "velmora: no export dialog to picture: no tracks are open\n");
    EXPECT_FALSE (folder.getChildFile ("export.png").exists());
}

// The arguments used to be joined into one text and split again at every blank: a path with a blank
// in it became two files to open, and a script's quoted path was cut, its pieces typed as keys.
TEST (HeadlessProgram, RegressionArgumentsWithBlanksStayWhole)
{
    test::TempHome home;
    const auto folder = home.folder();
    const auto recording = writeTone (folder.getChildFile ("my tracks/take one.wav"));

    for (const bool display : { false, true })
    {
        ASSERT_TRUE (folder.getChildFile ("odd dir").createDirectory());
        const auto outcome = runProgram (folder, { "--snapshot", "odd dir/shot.png", recording.getFullPathName(),
                                                   "--keys", "savesession:\"odd dir/the show.vl\" unsaved",
                                                   "--export", "out dir" },
                                         display);
        EXPECT_EQ (outcome.status, 0) << outcome.errors;
        ASSERT_EQ (outcome.lines.size(), 5) << outcome.lines.joinIntoString ("\n");
        EXPECT_EQ (outcome.lines[0], "saved 1");
        EXPECT_EQ (outcome.lines[2], "unsaved 0 label the show");
        EXPECT_THAT (outcome.lines[4].toStdString(), StartsWith ("export:  Editing took"));
        EXPECT_TRUE (folder.getChildFile ("odd dir/the show.vl").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("out dir/take one_vl.wav").existsAsFile());
        EXPECT_EQ (readPicture (folder.getChildFile ("odd dir/shot.png")).getWidth(), 1400);

        // Nothing but what was asked for: no file named after a piece of a path.
        juce::StringArray names;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            names.add (entry.getFileName());
        names.sort (false);
        EXPECT_EQ (names, juce::StringArray ({ "my tracks", "odd dir", "out dir", "stderr.txt", "stdout.txt" }));

        folder.getChildFile ("odd dir").deleteRecursively();
        folder.getChildFile ("out dir").deleteRecursively();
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

    juce::StringArray arguments { "--snapshot", "shot.png", "--keys", "tools:meter overviewh:90 tools:close r t ^Z" };
    for (const auto& file : test::conversationFiles())
        arguments.add (file.getFullPathName());
    const auto outcome = runProgram (home.folder(), arguments, false);
    EXPECT_EQ (outcome.status, 0) << outcome.errors;
    EXPECT_EQ (outcome.lines.size(), 8) << outcome.lines.joinIntoString ("\n");

    // Only the cache of decoded audio, which any open fills, may be there.
    for (const auto& entry : settings.findChildFiles (juce::File::findFilesAndDirectories, false))
        EXPECT_EQ (entry.getFileName(), "Cache");
}

/** A stand-in for an X server of its own display number: it listens where a client of that display
    connects first (the abstract socket), counts who comes and sends each away at once. */
class CountingDisplay
{
public:
    CountingDisplay()
    {
        for (number = 7000; number < 7100; ++number)
        {
            socketFd = ::socket (AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto name = "/tmp/.X11-unix/X" + std::to_string (number);
            std::memcpy (address.sun_path + 1, name.data(), name.size());  // abstract: a leading zero byte
            const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.size());
            if (::bind (socketFd, (sockaddr*) &address, length) == 0 && ::listen (socketFd, 8) == 0)
                break;
            ::close (socketFd);
            socketFd = -1;
        }
        listener = std::thread ([this]
        {
            while (true)
            {
                const int client = ::accept (socketFd, nullptr, nullptr);
                if (client < 0 || stopping)
                {
                    if (client >= 0)
                        ::close (client);
                    return;
                }
                ++clients;
                ::close (client);
            }
        });
    }

    ~CountingDisplay()
    {
        stopping = true;
        ::shutdown (socketFd, SHUT_RDWR);
        listener.join();
        ::close (socketFd);
    }

    juce::String name() const { return ":" + juce::String (number); }
    bool isListening() const { return socketFd >= 0; }

    std::atomic<int> clients { 0 };

private:
    int number = 0, socketFd = -1;
    std::atomic<bool> stopping { false };
    std::thread listener;
};

// The headless mode connected to whatever display DISPLAY named (or to :0 without one) as the framework
// started, and with the pointer commands it used that display: its run could differ with the desktop
// it was started from, and the libraries it loaded for it left allocations behind.
TEST (HeadlessProgram, RegressionARunNeverReachesTheDisplayItWasGiven)
{
    test::TempHome home;
    CountingDisplay display;
    ASSERT_TRUE (display.isListening());

    test::RunOptions options;
    options.environment.set ("DISPLAY", display.name());
    juce::StringArray arguments { "--snapshot", "shot.png", "--keys", "mousedrag:700,300,800,300 hover:700,300 ^o ^/" };
    for (const auto& file : test::conversationFiles())
        arguments.add (file.getFullPathName());
    const auto outcome = runProgram (home.folder(), arguments, options);
    EXPECT_EQ (outcome.status, 0) << outcome.errors;
    EXPECT_EQ (outcome.lines.size(), 6) << outcome.lines.joinIntoString ("\n");
    EXPECT_EQ (display.clients.load(), 0) << "the headless run connected to " << display.name();
}

/** The processes of the program still running with folder as their working folder. */
int programsRunningIn (const juce::File& folder)
{
    const auto program = vl::test::buildFile ("app/velmora").getFullPathName().toStdString();
    const auto where = folder.getFullPathName().toStdString();
    const auto target = [] (const juce::File& link)
    {
        char path[4096];
        const auto length = ::readlink (link.getFullPathName().toRawUTF8(), path, sizeof (path));
        return length > 0 ? std::string (path, (size_t) length) : std::string();
    };
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto process = entry.getFile();
        if (process.getFileName().containsOnly ("0123456789"))
            count += target (process.getChildFile ("exe")) == program && target (process.getChildFile ("cwd")) == where ? 1 : 0;
    }
    return count;
}

// A run past its time limit was ended by killing the shell that waited for it: the program under it
// ran on (one spun for half an hour on two cores). The limit ends the program and all it started.
TEST (HeadlessProgram, RegressionARunPastItsTimeLimitLeavesNoProgramBehind)
{
    test::TempHome home;
    test::RunOptions options;
    options.display = false;
    options.environment.set ("VELMORA_TEST_HOLD", juce::String (paintingWork) + "@1");
    // Far past the hold, which the program reaches within a second.
    options.timeLimitMs = 10'000;

    // Held at its picture, under a shell that waits for it, its input a pipe that nothing is written to.
    const auto outcome = test::runCommand (home.folder(),
                                           { "/bin/sh", "-c", "sleep 600 | \"$0\" \"$@\"; exit $?",
                                             vl::test::buildFile ("app/velmora").getFullPathName(), "--snapshot", "shot.png" },
                                           options);
    EXPECT_EQ (outcome.status, -1) << "the run wasn't held";
    EXPECT_EQ (outcome.errors, juce::String ("velmora: held at ") + paintingWork + " check 1\n");

    // A killed process is gone once the system has taken it down: a bounded wait, a safety net.
    int left = programsRunningIn (home.folder());
    for (int i = 0; i < 600 && left > 0; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        left = programsRunningIn (home.folder());
    }
    EXPECT_EQ (left, 0) << "the program ran on";
}

} // namespace
} // namespace vl
