#include "audio/BounceConversion.h"
#include "audio/ExportFiles.h"

#include "ExportTestKit.h"
#include "tests/support/AudioFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

/** a.wav, holding a byte, and linkdir, a link to the folder sub beside it. */
juce::File fileBesideALinkedFolder (ExportFolder& temp)
{
    const auto file = temp.file ("a.wav");
    EXPECT_TRUE (file.replaceWithText ("x"));
    EXPECT_TRUE (temp.file ("sub").createDirectory());
    EXPECT_TRUE (temp.file ("sub").createSymbolicLink (temp.file ("linkdir"), false));
    return file;
}

TEST (ExportFiles, sameFileByInodeOrCanonicalPath)
{
    ExportFolder temp;
    const auto file = fileBesideALinkedFolder (temp);

    EXPECT_TRUE (isSameFile (file, temp.file ("linkdir/../a.wav")));
    EXPECT_TRUE (isSameFile (temp.file ("sub/new.wav"), temp.file ("linkdir/new.wav")));  // neither exists
    EXPECT_FALSE (isSameFile (file, temp.file ("A.wav")));
    EXPECT_FALSE (isSameFile (file, juce::File()));
}

// A folder reached through a link whose real name isn't UTF-8 text was read as text, which can step
// past the end of the name.
TEST (ExportFiles, regressionALinkToANameThatIsNotTextIsComparedByItsBytes)
{
    ExportFolder temp;
    const auto odd = temp.folder.getFullPathName().toStdString() + "/take\xf0";
    ASSERT_EQ (::mkdir (odd.c_str(), 0777), 0);
    for (const char* name : { "one", "two" })
        ASSERT_EQ (::symlink (odd.c_str(), temp.file (name).getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (isSameFile (temp.file ("one/new.wav"), temp.file ("two/new.wav")));  // neither exists
    EXPECT_FALSE (isSameFile (temp.file ("one/new.wav"), temp.file ("two/other.wav")));

    ::rmdir (odd.c_str());  // before the folder is listed as text
}

// Two outputs behind links to one file were taken for one output, and both tracks were left out,
// though each writer replaces its own link and the two never meet.
TEST (ExportFiles, regressionOutputsAreOneOnlyWhereTheyAreWrittenInOnePlace)
{
    ExportFolder temp;
    const auto file = fileBesideALinkedFolder (temp);
    ASSERT_TRUE (file.createSymbolicLink (temp.file ("l1.wav"), false));
    ASSERT_TRUE (file.createSymbolicLink (temp.file ("l2.wav"), false));
    ASSERT_TRUE (file.createSymbolicLink (temp.file ("sub/l3.wav"), false));
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), temp.file ("hard.wav").getFullPathName().toRawUTF8()), 0);

    const struct
    {
        juce::File a, b;
        bool same;
    } cases[] = {
        { temp.file ("l1.wav"), temp.file ("l2.wav"), false },  // two links to one file: two places
        { temp.file ("l1.wav"), file, false },
        { temp.file ("sub/l3.wav"), temp.file ("linkdir/l3.wav"), true },  // one link by two paths
        { temp.file ("sub/new.wav"), temp.file ("linkdir/new.wav"), true },
        { file, temp.file ("hard.wav"), true },  // two names of one file
        { file, temp.file ("b.wav"), false },
        { file, juce::File(), false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (isSameOutput (c.a, c.b), c.same) << c.a.getFullPathName() << " " << c.b.getFullPathName();
        EXPECT_EQ (isSameOutput (c.b, c.a), c.same) << c.b.getFullPathName() << " " << c.a.getFullPathName();
    }
}
