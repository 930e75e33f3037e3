// Ctrl+C and a termination stop a headless run at its next step or block of work, wherever it is:
// nothing more is written, no earlier output is replaced, no temporary file stays, and the status is
// the shell's for the signal. Each run is held at a known check (VELMORA_TEST_HOLD) while the
// signal is sent, so the test never waits on time.

#include "app/PictureFile.h"
#include "tests/app/HeadlessRun.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace vl
{
namespace
{

const juce::String earlierPicture = "the old picture", earlierExport = "the old export", earlierSession = "the old session";

/** The files under folder, with their contents. */
std::map<juce::String, juce::String> filesUnder (const juce::File& folder)
{
    std::map<juce::String, juce::String> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
        files[file.getRelativePathFrom (folder)] = file.loadFileAsString();
    return files;
}

// A batch user's Ctrl+C went unheard until the whole script and the export had run: the framework's
// handler only noted it for the event loop, which runs after the headless work, and the run ended
// in success with every output written.
TEST (HeadlessInterrupt, RegressionASignalStopsTheRunAtItsNextBlock)
{
    const struct
    {
        const char* what;
        const char* work;  // held at its n-th check while the signal is sent
        int check;
        int signal, times;
        int scriptLines;  // on standard output: the steps finished before the signal, two lines each
        // The script, its session saved last, and whether --export follows it.
        const char* keys = "measureshow clips savesession:show.vl";
        bool exportOption = true;
    } cases[] = {
        { "Ctrl+C in the open", "Velmora open", 2, SIGINT, 1, 0 },
        { "a termination in the open", "Velmora open", 2, SIGTERM, 1, 0 },
        { "Ctrl+C three times in the measurement", "Velmora loudness", 3, SIGINT, 3, 0 },
        { "Ctrl+C in the export", "Velmora export", 3, SIGINT, 1, 6 },
        { "a termination in the export", "Velmora export", 3, SIGTERM, 1, 6 },
        // The script's own export says nothing of its stop ("the export failed: Export stopped ..."):
        // the run's "interrupted" is all.
        { "Ctrl+C in exportwith:", "Velmora export", 3, SIGINT, 1, 4,
          "measureshow clips exportwith:out savesession:show.vl", false },
        // A step after the signal that the safe-file writer can't keep out: a take makes its folder.
        { "Ctrl+C in exportwith: before a take", "Velmora export", 3, SIGINT, 1, 4,
          "measureshow clips exportwith:out recdir:takes arm:0,0 fakerec:1", false },
    };

    test::TempHome home;
    const auto recordings = test::conversationFiles();
    test::StoppingTable table;
    for (const auto& c : cases)
        table.row ([&]
        {
            const auto folder = home.folder().getChildFile (c.what);
            const auto picture = folder.getChildFile ("pictures/shot.png");
            const auto exported = folder.getChildFile ("out/Ana_vl.wav");
            ASSERT_TRUE (picture.getParentDirectory().createDirectory() && picture.replaceWithText (earlierPicture));
            ASSERT_TRUE (exported.getParentDirectory().createDirectory() && exported.replaceWithText (earlierExport));
            const auto before = filesUnder (folder.getChildFile ("pictures")), exportsBefore = filesUnder (exported.getParentDirectory());

            // A cold cache for each case: the open decodes.
            home.folder().getChildFile (".config").deleteRecursively();

            juce::StringArray arguments { "--snapshot", "pictures/shot.png", recordings[0].getFullPathName(),
                                          recordings[1].getFullPathName(), "--keys", c.keys };
            if (c.exportOption)
                arguments.addArray ({ "--export", "out" });
            test::HeldRun run (folder, arguments, c.work, c.check);
            ASSERT_TRUE (run.waitUntilHeld()) << c.what << "\n" << run.finish().errors;
            // Each step's lines are written as it ends.
            EXPECT_EQ (juce::StringArray::fromLines (folder.getChildFile ("stdout.txt").loadFileAsString().trimEnd()).size(),
                       c.scriptLines) << c.what << ": the lines of the steps before the hold";
            for (int i = 0; i < c.times; ++i)
                run.signal (c.signal);
            const auto outcome = run.finish();

            EXPECT_EQ (outcome.status, 128 + c.signal) << c.what;
            EXPECT_EQ (outcome.errors, juce::String ("velmora: held at ") + c.work + " check " + juce::String (c.check)
                                           + "\nvelmora: interrupted\n") << c.what;
            EXPECT_EQ (outcome.lines.size(), c.scriptLines) << c.what << "\n" << outcome.lines.joinIntoString ("\n");
            const bool wholeScript = c.scriptLines == 2 * juce::StringArray::fromTokens (c.keys, " ", "").size();
            EXPECT_EQ (folder.getChildFile ("show.vl").existsAsFile(), wholeScript)
                << c.what << ": the script goes on no further than the step it was in";
            EXPECT_FALSE (folder.getChildFile ("takes").exists()) << c.what << ": a take was begun after the signal";
            EXPECT_TRUE (filesUnder (folder.getChildFile ("pictures")) == before) << c.what << ": the picture was written";
            EXPECT_TRUE (filesUnder (exported.getParentDirectory()) == exportsBefore) << c.what << ": the export folder changed";
            const auto cache = home.folder().getChildFile (".config/LUMEQ/Velmora/Cache");
            EXPECT_EQ (cache.findChildFiles (juce::File::findFiles, true, "*.part").size(), 0) << c.what;
        });
}

// The steps after the script and the export never listened: a signal while the picture was painted or
// encoded, or put in place, gave status 0 and the picture written over the earlier one, and one that
// came after the picture was in place was lost at the run's end. A final savesession: (or a picture
// of the script's) put its file in place over the earlier one though the signal came while it was
// written. Now each listens, no file is put in place once the signal is heard, and the run's end
// hears one up to the process's exit.
TEST (HeadlessInterrupt, RegressionASignalInTheLastStepsIsHeard)
{
    const struct
    {
        const char* what;
        bool recording;   // a short recording opened (a session to save)
        const char* script;
        juce::String work;
        int check;
        int signal;
        int scriptLines;     // on standard output: the steps finished before the signal
        bool pictureInPlace; // before the signal
    } cases[] = {
        { "Ctrl+C in the picture's painting", false, "", paintingWork, 1, SIGINT, 0, false },
        { "a termination in the picture's painting", false, "", paintingWork, 3, SIGTERM, 0, false },
        { "a termination in the picture's encoding", false, "", encodingWork, 410, SIGTERM, 0, false },
        { "Ctrl+C as the picture is put in place", false, "", "write shot.png", 1, SIGINT, 0, false },
        { "Ctrl+C after the picture is in place", false, "", "Velmora end", 1, SIGINT, 0, true },
        { "Ctrl+C in a final aboutshot:", false, "unsaved aboutshot:about.png", encodingWork, 1, SIGINT, 2, false },
        { "Ctrl+C in a final savesession:", true, "clips savesession:show.vl", "write show.vl", 1, SIGINT, 2, false },
    };

    test::TempHome home;
    const auto tone = home.folder().getChildFile ("tone.wav");
    ASSERT_TRUE (test::writeAudioFile (tone, { test::sine (96000, 220.0, 48000.0) }, 48000.0, 16));
    test::StoppingTable table;
    for (const auto& c : cases)
        table.row ([&]
        {
            const auto folder = home.folder().getChildFile (c.what);
            const auto picture = folder.getChildFile ("shot.png");
            ASSERT_TRUE (folder.createDirectory() && picture.replaceWithText (earlierPicture)
                         && folder.getChildFile ("about.png").replaceWithText (earlierPicture)
                         && folder.getChildFile ("show.vl").replaceWithText (earlierSession));
            auto before = filesUnder (folder);
            before.erase ("shot.png");

            juce::StringArray arguments { "--snapshot", "shot.png", "--keys", c.script };
            if (c.recording)
                arguments.add (tone.getFullPathName());
            test::HeldRun run (folder, arguments, c.work, c.check);
            ASSERT_TRUE (run.waitUntilHeld()) << c.what << "\n" << run.finish().errors;
            run.signal (c.signal);
            const auto outcome = run.finish();

            EXPECT_EQ (outcome.status, 128 + c.signal) << c.what;
            EXPECT_EQ (outcome.errors, "velmora: held at " + c.work + " check " + juce::String (c.check)
                                           + "\nvelmora: interrupted\n") << c.what;
            EXPECT_EQ (outcome.lines.size(), c.scriptLines) << c.what << "\n" << outcome.lines.joinIntoString ("\n");
            if (c.pictureInPlace)
                EXPECT_TRUE (juce::ImageFileFormat::loadFrom (picture).isValid()) << c.what;
            else
                EXPECT_EQ (picture.loadFileAsString(), earlierPicture) << c.what;

            // The earlier files as they were, and nothing new but the run's standard output.
            auto after = filesUnder (folder);
            after.erase ("shot.png");
            after.erase ("stdout.txt");
            EXPECT_TRUE (after == before) << c.what << ": a file was written or left";
        });
}

// A script's background job, which a shell starts with SIGINT ignored so that a Ctrl+C meant for the
// foreground leaves it running, was stopped by it all the same: the program took the signal over the
// ignore it inherited. Now an ignore inherited stays, for a termination too; the other signal is
// still heard.
TEST (HeadlessInterrupt, RegressionASignalInheritedAsIgnoredStaysIgnored)
{
    const struct
    {
        const char* ignoring;  // as trap names it
        int signal;
        int status;
    } cases[] = {
        { "INT", SIGINT, 0 },
        { "TERM", SIGTERM, 0 },
        { "INT", SIGTERM, 128 + SIGTERM },
    };

    test::TempHome home;
    test::StoppingTable table;
    for (const auto& c : cases)
        table.row ([&]
        {
            const auto what = juce::String (c.ignoring) + " ignored, signal " + juce::String (c.signal);
            const auto folder = home.folder().getChildFile (what);
            const auto picture = folder.getChildFile ("shot.png");
            ASSERT_TRUE (folder.createDirectory() && picture.replaceWithText (earlierPicture));

            test::HeldRun run (folder, { "--snapshot", "shot.png" }, paintingWork, 1, c.ignoring);
            ASSERT_TRUE (run.waitUntilHeld()) << what << "\n" << run.finish().errors;
            run.signal (c.signal);
            run.release();
            const auto outcome = run.finish();

            const bool heard = c.status != 0;
            EXPECT_EQ (outcome.status, c.status) << what;
            EXPECT_EQ (outcome.errors, juce::String ("velmora: held at ") + paintingWork + " check 1\n"
                                           + (heard ? "velmora: interrupted\n" : "")) << what;
            EXPECT_EQ (juce::ImageFileFormat::loadFrom (picture).isValid(), ! heard) << what;
        });
}

} // namespace
} // namespace vl
