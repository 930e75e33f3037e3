// Ctrl+C and a termination stop a headless run at its next step or block of work, wherever it is:
// nothing more is written, no earlier output is replaced, no temporary file stays, and the status is
// the shell's for the signal. Each run is held at a known check (VELMORA_TEST_HOLD) while the
// signal is sent, so the test never waits on time.

#include "tests/app/HeadlessRun.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace vl
{
namespace
{

const juce::String earlierPicture = "the old picture", earlierExport = "the old export";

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
            EXPECT_TRUE (filesUnder (folder.getChildFile ("pictures")) == before) << c.what << ": the picture was written";
            EXPECT_TRUE (filesUnder (exported.getParentDirectory()) == exportsBefore) << c.what << ": the export folder changed";
            const auto cache = home.folder().getChildFile (".config/LUMEQ/Velmora/Cache");
            EXPECT_EQ (cache.findChildFiles (juce::File::findFiles, true, "*.part").size(), 0) << c.what;
        });
}

} // namespace
} // namespace vl
