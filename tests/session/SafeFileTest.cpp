#include "session/SafeFile.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vl;

namespace
{
/** A fresh empty folder, deleted afterwards. */
struct TempFolder
{
    TempFolder()
    {
        // Created atomically: ctest runs test processes side by side, and two must never share it.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("velmora-safe-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        folder = ::mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    /** Every entry, hidden ones included. */
    juce::StringArray entries() const
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }

    juce::File folder;
};

juce::String contentsOf (const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return bytes.toString();
}
} // namespace

TEST (SafeFile, replacesTextWithCrLfAndNoByteOrderMark)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("session.vl");
    ASSERT_EQ (replaceFileWithText (target, "old"), "");
    ASSERT_EQ (replaceFileWithText (target, juce::String::fromUTF8 ("\xef\xbb\xbf" "a\nb\r\nc\rd\n")), "");

    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes, juce::MemoryBlock ("a\r\nb\r\nc\r\nd\r\n", 12));
    EXPECT_EQ (temp.entries(), juce::StringArray ("session.vl"));  // no temporary file left behind
}

TEST (SafeFile, createsMissingFoldersFollowsLinksAndKeepsPermissions)
{
    TempFolder temp;
    const auto deep = temp.folder.getChildFile ("a/b/settings.txt");
    EXPECT_EQ (replaceFileWithText (deep, "x"), "");
    EXPECT_EQ (contentsOf (deep), "x");

    const auto real = temp.folder.getChildFile ("real.vl");
    const auto link = temp.folder.getChildFile ("link.vl");
    ASSERT_EQ (replaceFileWithText (real, "old"), "");
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    EXPECT_EQ (replaceFileWithText (link, "new"), "");
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (contentsOf (real), "new");

    struct stat info = {};
    ASSERT_EQ (::stat (real.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u);
}

TEST (SafeFile, failuresLeaveTheOldFileWhole)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("keep.vl");
    ASSERT_EQ (replaceFileWithText (target, "old contents"), "");

    // The writer itself fails halfway.
    const auto failed = replaceFileSafely (target, [] (juce::OutputStream& out)
                                           { return out.writeText ("half", false, false, nullptr) && false; });
    EXPECT_TRUE (failed.startsWith ("Couldn't write " + target.getFullPathName())) << failed;
    EXPECT_EQ (contentsOf (target), "old contents");

    // A folder where the file should be, and a file where a folder should be: refused as root too.
    const auto folder = temp.folder.getChildFile ("folder.vl");
    folder.createDirectory();
    EXPECT_NE (replaceFileWithText (folder, "x"), "");
    EXPECT_TRUE (folder.isDirectory());

    const auto inside = target.getChildFile ("child.vl");
    EXPECT_NE (replaceFileWithText (inside, "x"), "");
    EXPECT_EQ (contentsOf (target), "old contents");

    // A pipe is never replaced (a rename would destroy it) nor opened.
    const auto pipe = temp.folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (replaceFileWithText (pipe, "x").endsWith ("(not a regular file)"));

    EXPECT_EQ (temp.entries(), juce::StringArray ("folder.vl", "keep.vl", "pipe"));
}

TEST (SafeFile, fullDiskLeavesTheOldFileWholeAndSaysSo)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("keep.vl");
    ASSERT_EQ (replaceFileWithText (target, "old contents"), "");

    // A child process whose files may not grow beyond 4 KiB: writing fails as on a full disk.
    const auto error = test::runWithFileSizeLimit (4096, [&]
                                                   { return replaceFileWithText (target, juce::String::repeatedString ("0123456789", 20000)); });
    EXPECT_EQ (error, "Couldn't write " + target.getFullPathName() + " (disk full?)");
    EXPECT_EQ (contentsOf (target), "old contents");
    EXPECT_EQ (temp.entries(), juce::StringArray ("keep.vl"));
}

TEST (SafeFile, temporaryNamesAreHiddenSiblingsUniquePerCall)
{
    const auto target = juce::File ("/some/folder/" + juce::String::repeatedString ("long name ", 40) + ".vl");
    const auto a = temporarySiblingFor (target);
    const auto b = temporarySiblingFor (target);
    EXPECT_NE (a, b);
    EXPECT_EQ (a.getParentDirectory(), target.getParentDirectory());
    EXPECT_TRUE (a.getFileName().startsWith ("."));
    EXPECT_LT (a.getFileName().getNumBytesAsUTF8(), 255);
}

TEST (SafeFile, aKilledSaveLeavesNothingBehind)
{
    // A save killed while writing used to leave its hidden temporary file beside the user's file.
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("session.vl");
    ASSERT_EQ (replaceFileWithText (target, "old"), "");

    juce::StringArray whileWriting;
    ASSERT_EQ (replaceFileSafely (target, [&] (juce::OutputStream& out)
                                  {
                                      whileWriting = temp.entries();
                                      return out.write ("new", 3);
                                  }),
               "");
    EXPECT_EQ (whileWriting, juce::StringArray ("session.vl"));

    const pid_t child = ::fork();

    if (child == 0)
    {
        replaceFileSafely (target, [] (juce::OutputStream& out)
                           {
                               out.write ("half", 4);
                               out.flush();
                               ::_exit (0);  // killed mid-save
                               return true;
                           });
        ::_exit (1);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_EQ (temp.entries(), juce::StringArray ("session.vl"));
    EXPECT_EQ (contentsOf (target), "new");
}

TEST (SafeFile, pendingFileTakesItsNameOnlyWhenCommitted)
{
    for (const bool unnamed : { true, false })
    {
        SCOPED_TRACE (unnamed ? "unnamed" : "named");
        TempFolder temp;
        const auto target = temp.folder.getChildFile ("out.wav");
        const auto makeName = [&] { return temporarySiblingFor (target); };

        {
            PendingFile file (temp.folder, makeName, 0644, unnamed);
            ASSERT_TRUE (file.isOpen());
            EXPECT_EQ (file.isUnnamed(), unnamed);
            ASSERT_EQ (::write (file.getDescriptor(), "abc", 3), 3);
            EXPECT_EQ (temp.entries().size(), unnamed ? 0 : 1);
            EXPECT_EQ (contentsOf (file.getPath()), "abc");  // readable while it is written
            ASSERT_EQ (file.commit (target), 0);
        }

        EXPECT_EQ (temp.entries(), juce::StringArray ("out.wav"));
        EXPECT_EQ (contentsOf (target), "abc");

        {
            PendingFile dropped (temp.folder, makeName, 0644, unnamed);
            ASSERT_EQ (::write (dropped.getDescriptor(), "xyz", 3), 3);
        }

        EXPECT_EQ (temp.entries(), juce::StringArray ("out.wav"));
        EXPECT_EQ (contentsOf (target), "abc");
    }
}

TEST (SafeFile, readsOnlyRegularFilesWithinTheirLimit)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("a.txt");
    ASSERT_EQ (replaceFileWithText (file, "hello"), "");

    juce::MemoryBlock bytes;
    EXPECT_EQ (readRegularFile (file, 100, bytes), "");
    EXPECT_EQ (bytes.toString(), "hello");
    EXPECT_TRUE (isRegularFile (file));

    EXPECT_TRUE (readRegularFile (file, 4, bytes).endsWith ("(too large)"));
    EXPECT_EQ (bytes.getSize(), 0u);
    EXPECT_NE (readRegularFile (temp.folder.getChildFile ("missing"), 100, bytes), "");
    EXPECT_NE (readRegularFile (temp.folder, 100, bytes), "");
    EXPECT_FALSE (isRegularFile (temp.folder));

    // A pipe with no writer would block a plain open forever.
    const auto pipe = temp.folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (readRegularFile (pipe, 100, bytes).endsWith ("(not a regular file)"));
    EXPECT_FALSE (isRegularFile (pipe));
}
