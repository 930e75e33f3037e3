// Two runs that open one recording at once share its decoded copy in the cache: one run is held
// (VELMORA_TEST_HOLD) between the steps that put its copy in place while another opens the same
// recording, or while the copy's name is taken away.

#include "tests/app/HeadlessRun.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vl
{
namespace
{

uint64_t inodeOf (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (uint64_t) info.st_ino : 0;
}

// A decode named its copy first and wrote the copy's check after: a second run that looked in
// between took the copy for damaged and deleted it, and the first, mapping the name, failed with
// "Couldn't open: Ana.wav has no audio in it." (2 of 24 of four runs at once). Now the check is in
// place before the name, a copy in place is used by the other run as it is, and each run uses the
// decode it made itself, whatever happens to the name meanwhile.
TEST (HeadlessCache, RegressionTwoRunsOpeningOneRecordingAtOnceBothOpen)
{
    const struct
    {
        const char* what;
        int check;             // 1: the check in place, the copy not yet named; 2: named
        bool nameTakenAway;    // the copy and its check deleted, as another run's trim would
        bool otherUsesTheCopy; // the other run finds the held run's copy and keeps it
    } cases[] = {
        { "another run opens it before the copy is named", 1, false, false },
        { "another run opens it once the copy is named", 2, false, true },
        { "the copy's name is taken away once it is named", 2, true, false },
    };

    test::RunOptions headless;
    headless.display = false;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::TempHome home;
        const auto folder = home.folder(), cache = folder.getChildFile (".config/LUMEQ/Velmora/Cache");
        const auto ana = folder.getChildFile ("Ana.wav");
        ASSERT_TRUE (test::conversationFiles()[0].copyFileTo (ana));
        const juce::StringArray arguments { "--snapshot", "shot.png", "--size", "200x100", ana.getFullPathName() };

        test::HeldRun held (folder, arguments, "cache Ana.wav", c.check);
        ASSERT_TRUE (held.waitUntilHeld());
        const auto copies = cache.findChildFiles (juce::File::findFiles, false, "*.f32");
        ASSERT_EQ (copies.size(), c.check == 1 ? 0 : 1);

        if (c.nameTakenAway)
        {
            ASSERT_TRUE (copies[0].deleteFile());
            ASSERT_TRUE (cache.getChildFile ("Checks").deleteRecursively());
        }
        else
        {
            const auto inode = copies.isEmpty() ? 0 : inodeOf (copies[0]);
            const auto other = test::runProgram (
                folder, { "--snapshot", "other.png", "--size", "200x100", ana.getFullPathName() }, headless);
            EXPECT_EQ (other.status, 0) << other.errors;
            if (c.otherUsesTheCopy)
                EXPECT_EQ (inodeOf (copies[0]), inode) << "the copy was replaced";
        }

        const auto outcome = held.finish();
        EXPECT_EQ (outcome.status, 0) << outcome.errors;
        EXPECT_TRUE (folder.getChildFile ("shot.png").existsAsFile());

        // What stays is one whole copy with its check and note, which a later run uses.
        const auto later = test::runProgram (folder, arguments, headless);
        EXPECT_EQ (later.status, 0) << later.errors;
        EXPECT_EQ (cache.findChildFiles (juce::File::findFiles, false, "*.f32").size(), 1);
        EXPECT_EQ (test::filesUnder (cache).size(), 3) << test::filesUnder (cache).joinIntoString (", ");
    }
}

} // namespace
} // namespace vl
