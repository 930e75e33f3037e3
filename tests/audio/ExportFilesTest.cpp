#include "audio/BounceConversion.h"
#include "audio/ExportFiles.h"

#include "ExportTestKit.h"
#include "tests/support/AudioFiles.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace vl::test;

// The intermediate WAV of an export used to be "<name>.bounce-tmp.wav": two running instances shared
// it, and a user's own file of that name was deleted afterwards.
TEST (ExportFiles, bounceFilesAreUniqueHiddenSiblingsAndAlwaysDeleted)
{
    ExportFolder temp;
    const auto out = temp.file ("Interview.flac");
    const auto a = temporaryBounceFileFor (out), b = temporaryBounceFileFor (out);

    EXPECT_NE (a, b);
    EXPECT_EQ (a.getParentDirectory(), temp.folder);
    EXPECT_TRUE (a.getFileName().startsWith (".Interview"));
    EXPECT_TRUE (a.getFileName().endsWith (".bounce-tmp.wav"));
    EXPECT_NE (a.getFileName(), "Interview.bounce-tmp.wav");

    {
        ScopedFileDeleter deleter (a);
        ASSERT_TRUE (writeAudioFile (a, { sine (1000, 440.0, 48000.0) }, 48000.0, 32));
        const auto r = convertBounceFile (formatManager(), a, out, { 2, 0, 0, true }, 24, {}, {});
        ASSERT_TRUE (r.ok) << r.error;
    }

    EXPECT_EQ (temp.entries(), juce::StringArray ("Interview.flac"));
}

TEST (ExportFiles, sameFileByInodeOrCanonicalPath)
{
    ExportFolder temp;
    const auto file = temp.file ("a.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    ASSERT_TRUE (temp.file ("sub").createDirectory());
    ASSERT_TRUE (temp.file ("sub").createSymbolicLink (temp.file ("linkdir"), false));

    EXPECT_TRUE (isSameFile (file, temp.file ("linkdir/../a.wav")));
    EXPECT_TRUE (isSameFile (temp.file ("sub/new.wav"), temp.file ("linkdir/new.wav")));  // neither exists
    EXPECT_FALSE (isSameFile (file, temp.file ("A.wav")));
    EXPECT_FALSE (isSameFile (file, juce::File()));
}
