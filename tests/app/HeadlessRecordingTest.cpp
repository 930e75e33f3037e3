// Fake takes in the headless mode, run by the real program without a display on an empty track of
// its own (^T): a take whose folder can't be made, or that the disk cuts short, fails the run, and
// Ctrl+C ends a take at its next block, leaving what was fed as a whole WAV file.

#include "tests/app/HeadlessRun.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace vl
{
namespace
{

/** How many data bytes a WAV file's header claims, and how many follow its data chunk's header. */
std::pair<int64_t, int64_t> claimedAndHeldDataBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return { -1, -1 };
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    const auto size = bytes.getSize();
    const auto word = [b] (size_t at)
    { return (int64_t) b[at] | (int64_t) b[at + 1] << 8 | (int64_t) b[at + 2] << 16 | (int64_t) b[at + 3] << 24; };
    for (size_t at = 12; at + 8 <= size; at += 8 + (size_t) word (at + 4) + (size_t) (word (at + 4) & 1))
        if (std::memcmp (b + at, "data", 4) == 0)
            return { word (at + 4), (int64_t) (size - at - 8) };
    return { -1, -1 };
}

// A take whose folder couldn't be made said so only in the status line: the run printed "fakerec:
// 0.00 s recorded on 0 tracks", nothing on standard error, and ended in success. A folder under a
// long name also left the folders above it made. A take folder that couldn't be made in a folder
// without write permission said "Couldn't write" and its path, and nothing of why.
TEST (HeadlessRecording, RegressionATakeWhoseFolderCantBeMadeFailsTheRun)
{
    test::TempHome home;
    const auto folder = home.folder().getChildFile ("run");
    ASSERT_TRUE (folder.createDirectory());
    const auto longFolder = "on/the/way/" + juce::String::repeatedString ("x", 130000);
    const auto locked = home.folder().getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);

    const struct
    {
        juce::String recordings;  // as the script names them
        juce::String error;       // the start of the run's line on standard error
        juce::String ending = ")";
    } cases[] = {
        { "/proc/nope", "velmora: Couldn't record: Couldn't write /proc/nope (the folder /proc can't be written" },
        { longFolder, "velmora: Couldn't record: Couldn't write " + folder.getChildFile (longFolder).getFullPathName()
                          + " (the folder's name is too long for this system)" },
        { "/dev/null/x",
          "velmora: Couldn't record: Couldn't write /dev/null/x (the path goes through a file: /dev/null)" },
        // The take's own folder, named by the time.
        { locked.getFullPathName(), "velmora: Couldn't record: Couldn't write " + locked.getFullPathName() + "/",
          " (the folder " + locked.getFullPathName() + " can't be written: permission denied)" },
        { "/proc", "velmora: Couldn't record: Couldn't write /proc/", " (the folder /proc can't be written)" },
    };

    // One run takes every folder in turn.
    juce::StringArray tokens { "^T", "arm:0,0" };
    for (const auto& c : cases)
        tokens.addArray ({ "recdir:" + c.recordings, "fakerec:1" });
    test::RunOptions options;
    options.display = false;
    options.permissionsApply = true;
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
        EXPECT_TRUE (line.endsWith (c.ending)) << "the reason is said whole: " << line.substring (0, 300);
        EXPECT_EQ (step.output, std::vector<std::string> { "fakerec: 0.00 s recorded on 0 tracks" });
        EXPECT_EQ ("velmora: " + step.status, line) << "the status line says the same";
    }

    EXPECT_FALSE (juce::File ("/proc/nope").exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findDirectories, true).size(), 0) << "nothing is made on the way";
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

// Ctrl+C during a fake take waited out the recorder's stall limit, a minute: the writer of the takes
// heard the interrupt and stopped, and the feed waited for it to catch up. The feed now hears it at
// its next block. Here the run is held at the check before its 200th block while it is signalled.
TEST (HeadlessRecording, RegressionCtrlCEndsAFakeTakeAtItsNextBlock)
{
    constexpr int check = 200;
    constexpr int64_t fedSamples = (check - 1) * 512;

    test::TempHome home;
    const auto folder = home.folder().getChildFile ("run");
    ASSERT_TRUE (folder.createDirectory());
    test::HeldRun run (folder, { "--snapshot", "shot.png", "--keys", "^T recdir:takes arm:0,0 fakerec:1200 recstop" },
                       "Velmora fake input", check);
    ASSERT_TRUE (run.waitUntilHeld()) << run.finish().errors;
    run.signal (SIGINT);
    const auto outcome = run.finish();

    EXPECT_EQ (outcome.status, 130);
    EXPECT_EQ (outcome.errors,
               "velmora: held at Velmora fake input check " + juce::String (check) + "\nvelmora: interrupted\n");
    EXPECT_EQ (outcome.lines.size(), 3) << "the take and the script end there\n" << outcome.lines.joinIntoString ("\n");
    EXPECT_FALSE (folder.getChildFile ("shot.png").exists());

    // The take holds every block fed before the interrupt, under a header that says so, and nothing
    // else is left in its folder.
    const auto takes = folder.getChildFile ("takes");
    const auto files = takes.findChildFiles (juce::File::findFiles, true);
    ASSERT_EQ (files.size(), 1);
    ASSERT_EQ (takes.findChildFiles (juce::File::findDirectories, true).size(), 1);
    const auto take = files[0];
    EXPECT_EQ (take.getFileName(), "speaker 1.wav");
    const auto [claimed, held] = claimedAndHeldDataBytes (take);
    EXPECT_EQ (claimed, fedSamples * 3);
    EXPECT_EQ (held, claimed);
    const auto samples = test::readAudioFile (take);
    ASSERT_EQ (samples.size(), 1u);
    EXPECT_EQ ((int64_t) samples[0].size(), fedSamples);
}

// A take the script left running was closed as the editor went, and what the disk couldn't take was
// said nowhere: the run ended in success with the take cut short. Here a file size limit (a full
// disk, as the writer meets it) cuts the take short.
TEST (HeadlessRecording, RegressionATakeLeftRunningThatTheDiskCutShortFailsTheRun)
{
    test::TempHome home;
    const auto folder = home.folder().getChildFile ("run");
    ASSERT_TRUE (folder.createDirectory());

    // 16 KiB a file: the small picture fits, two seconds of the take don't.
    const auto outcome = test::runCommand (
        folder, { "/bin/sh", "-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\"",
                  test::buildFile ("app/velmora").getFullPathName(), "--snapshot", "shot.png", "--size", "200x100",
                  "--keys", "^T recdir:takes arm:0,0 fakerec:2" },
        { false, false, {} });

    EXPECT_EQ (outcome.status, 1);
    // What the take kept is said too, as the samples the file holds.
    const auto takes = folder.getChildFile ("takes").findChildFiles (juce::File::findFiles, true);
    ASSERT_EQ (takes.size(), 1);
    const auto kept = test::readAudioFile (takes[0]);
    ASSERT_EQ (kept.size(), 1u);
    EXPECT_GT (kept[0].size(), 0u) << "every sample that fitted";
    EXPECT_EQ (outcome.errors, "velmora: the recording the script left running was cut short: it kept "
                                   + juce::String ((double) kept[0].size() / 48000.0, 2)
                                   + " s of speaker 1.wav (2.00 s recorded). Couldn't write speaker 1.wav (it is larger than this process may write)\n");
    EXPECT_TRUE (folder.getChildFile ("shot.png").existsAsFile());
}

} // namespace
} // namespace vl
