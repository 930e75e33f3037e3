#include "session/FileState.h"
#include "session/SafeFile.h"
#include "session/TextBytes.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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

// Pictures and exports wrote through a symbolic link standing at their name: a link planted in a
// shared folder let a run replace any file the user could write. The link itself is replaced now;
// sessions and settings (written with LinkAtTarget::follow) still replace what their link points to.
TEST (SafeFile, regressionALinkAtTheNameIsReplacedNotWrittenThrough)
{
    TempFolder temp;
    const auto victim = temp.folder.getChildFile ("victim.txt");
    const auto folder = temp.folder.getChildFile ("folder");
    ASSERT_EQ (replaceFileWithText (victim, "keep me"), "");
    ASSERT_EQ (::chmod (victim.getFullPathName().toRawUTF8(), 0604), 0);  // a mode no umask gives
    ASSERT_TRUE (folder.createDirectory());

    const struct
    {
        const char* name;
        juce::File pointsTo;
    } links[] = {
        { "to-a-file.png", victim },
        { "to-a-folder.png", folder },
        { "to-nothing.png", temp.folder.getChildFile ("nothing") },
        { "round-a-loop.png", temp.folder.getChildFile ("round-a-loop.png") },
    };
    for (const auto& l : links)
    {
        const auto link = temp.folder.getChildFile (l.name);
        ASSERT_EQ (::symlink (l.pointsTo.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << l.name;
        EXPECT_EQ (replaceFileSafely (link, [] (juce::OutputStream& out) { return out.write ("new", 3); }), "") << l.name;
        EXPECT_FALSE (link.isSymbolicLink()) << l.name;
        EXPECT_EQ (contentsOf (link), "new") << l.name;

        struct stat info = {};
        ASSERT_EQ (::stat (link.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_NE (info.st_mode & 0777, 0604u) << l.name << ": the linked file's permissions are not taken";
    }
    EXPECT_EQ (contentsOf (victim), "keep me");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    const auto kept = temp.folder.getChildFile ("session.vl");
    ASSERT_TRUE (victim.createSymbolicLink (kept, true));
    EXPECT_EQ (replaceFileSafely (kept, [] (juce::OutputStream& out) { return out.write ("saved", 5); }, LinkAtTarget::follow), "");
    EXPECT_TRUE (kept.isSymbolicLink());
    EXPECT_EQ (contentsOf (victim), "saved");
}

// A link followed to a name that isn't UTF-8 text was read as text: a lead byte in a folder's name
// let the framework's reading of the path step past its end.
TEST (SafeFile, regressionALinkToANameThatIsNotTextIsRefused)
{
    TempFolder temp;
    const auto folder = temp.folder.getFullPathName().toStdString() + "/take\xf0";
    const auto victim = folder + "/show.vl";
    ASSERT_EQ (::mkdir (folder.c_str(), 0777), 0);
    if (auto* f = std::fopen (victim.c_str(), "w"))
    {
        std::fputs ("keep me", f);
        std::fclose (f);
    }
    const auto link = temp.folder.getChildFile ("show.vl");
    ASSERT_EQ (::symlink (victim.c_str(), link.getFullPathName().toRawUTF8()), 0);

    const auto error = replaceFileSafely (link, [] (juce::OutputStream& out) { return out.write ("new", 3); }, LinkAtTarget::follow);
    EXPECT_TRUE (error.startsWith ("Couldn't write " + link.getFullPathName() + " (it's a link to a name that isn't UTF-8 text: /"))
        << error;
    EXPECT_TRUE (error.endsWith ("/take\\xf0/show.vl)")) << error;

    char kept[16] = {};
    if (auto* f = std::fopen (victim.c_str(), "r"))
    {
        [[maybe_unused]] const auto got = std::fread (kept, 1, sizeof (kept) - 1, f);
        std::fclose (f);
    }
    EXPECT_STREQ (kept, "keep me");

    // Gone before the folder is listed as text.
    ::unlink (victim.c_str());
    ::rmdir (folder.c_str());
}

TEST (SafeFile, makeFolderSaysWhyAFolderCannotBeMade)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("notes.txt");
    ASSERT_EQ (replaceFileWithText (file, "keep me"), "");
    const auto nowhere = temp.folder.getChildFile ("nowhere");
    ASSERT_EQ (::symlink ("gone", nowhere.getFullPathName().toRawUTF8()), 0);
    // One name over the 255 bytes a name may have; 21 names of 250 over the 4096 of a path.
    const auto longName = juce::String::repeatedString ("n", 300);
    auto deep = temp.folder;
    for (int i = 0; i < 21; ++i)
        deep = deep.getChildFile (juce::String::repeatedString ("d", 250));

    const struct
    {
        juce::File folder;
        juce::String why;
    } cases[] = {
        { temp.folder, "" },
        { temp.folder.getChildFile ("a/b/c"), "" },
        { file, "it's a file, not a folder" },
        { file.getChildFile ("sub"), "the path goes through a file: " + file.getFullPathName() },
        { file.getChildFile ("sub/deeper"), "the path goes through a file: " + file.getFullPathName() },
        { nowhere.getChildFile ("sub"), "the path goes through a link that leads nowhere: " + nowhere.getFullPathName() },
        // A folder that takes no new entries says only "no such file": no reason is given then.
        { juce::File ("/proc/velmora-test"), "the folder /proc can't be written" },
        // A name too long is said whether the system tells it or a missing folder above hides it.
        { temp.folder.getChildFile (longName), "the folder's name is too long for this system" },
        { temp.folder.getChildFile ("above/" + longName), "the folder's name is too long for this system" },
        { temp.folder.getChildFile (longName + "/sub"), "the name of a folder above it is too long for this system" },
        { deep, "the path is too long for this system" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeFolder (c.folder), c.why) << c.folder.getFullPathName().substring (0, 200);

    EXPECT_EQ (temp.entries(), juce::StringArray ("a", "notes.txt", "nowhere")) << "no folder is made on the way to a name too long";
    EXPECT_TRUE (temp.folder.getChildFile ("a/b/c").isDirectory());
    EXPECT_EQ (contentsOf (file), "keep me");

    // A file's missing folder is made, or said why not, by the writer itself; a file where its own
    // folder should be is named, not called "it" as if it were the file being written.
    for (const auto& through : { file.getChildFile ("sub/out.png"), file.getChildFile ("out.png") })
        EXPECT_EQ (replaceFileSafely (through, [] (juce::OutputStream& out) { return out.write ("x", 1); }),
                   "Couldn't write " + through.getFullPathName() + " (the path goes through a file: " + file.getFullPathName() + ")");
}

// An export into a folder named with 130,000 characters blamed the folder it would have been made in:
// "the folder <the current folder> can't be written: file name too long".
TEST (SafeFile, regressionTooLongFolderNameBlamedTheFolderAboveIt)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile (juce::String::repeatedString ("x", 130000)).getChildFile ("a_vl.wav");
    EXPECT_EQ (replaceFileSafely (file, [] (juce::OutputStream& out) { return out.write ("x", 1); }),
               "Couldn't write " + file.getFullPathName() + " (the folder's name is too long for this system)");
    EXPECT_EQ (temp.entries(), juce::StringArray());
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

    // A child process whose files may not grow beyond 4 KiB: writing fails as on a full disk, in the
    // limit's words.
    const auto error = test::runWithFileSizeLimit (4096, [&]
                                                   { return replaceFileWithText (target, juce::String::repeatedString ("0123456789", 20000)); });
    EXPECT_EQ (error, "Couldn't write " + target.getFullPathName() + " (it is larger than this process may write)");
    EXPECT_EQ (contentsOf (target), "old contents");
    EXPECT_EQ (temp.entries(), juce::StringArray ("keep.vl"));
}

// A write past the process's file-size limit (EFBIG) was "disk full?", as ENOSPC; a full quota is a
// full disk, and the other reasons are the system's.
TEST (SafeFile, regressionAFileThatCantGrowSaysWhy)
{
    const struct
    {
        int error;
        const char* why;
    } cases[] = {
        { ENOSPC, "disk full?" },
        { EDQUOT, "disk full?" },
        { EFBIG, "it is larger than this process may write" },
        { EIO, "input/output error" },
        { EACCES, "permission denied" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (whyNotWritten (c.error), c.why) << c.error;
        if (c.error != ENOSPC && c.error != EDQUOT)
            EXPECT_EQ (systemReason (c.error), c.why) << c.error;
    }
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

// Names were cut by characters where the system counts bytes: a temporary companion kept 64
// characters of its file's name (256 bytes of four-byte ones, where 255 fit), so a name that fitted
// couldn't be written, and an export's name of 128 two-byte characters was too long for the system.
// The framework's legal names also wrote a byte that isn't text as the UTF-8 of the character it is
// read as. Every cut is now by bytes, between characters, and every byte is kept.
TEST (SafeFile, regressionNamesAreCutByBytesBetweenCharacters)
{
    const auto bytes = [] (const juce::String& s) { return std::string (s.toRawUTF8()); };
    const auto times = [] (const char* s, int n)
    { return juce::String::repeatedString (juce::String::fromUTF8 (s), n); };
    const auto mic = "\xf0\x9f\x8e\x99", e = "\xc3\xa9";

    const struct
    {
        juce::String text;
        size_t maxBytes;
        std::string first;
    } cuts[] = {
        { times (e, 3), 5, "\xc3\xa9\xc3\xa9" },
        { "a" + times (mic, 1), 4, "a" },
        { juce::String::fromUTF8 ("x\xff\xffy"), 2, "x\xff" },
        { juce::String::fromUTF8 ("\xe2\x82" "A"), 2, "\xe2\x82" },  // each byte of a sequence cut short is a character
        { "abc", 0, "" },
    };
    for (const auto& c : cuts)
        EXPECT_EQ (bytes (firstBytes (c.text, c.maxBytes)), c.first) << c.maxBytes;

    const struct
    {
        juce::String name;
        int room;
        juce::String legal;
    } names[] = {
        { "a/b: c?", 251, "ab c" },
        { juce::String::fromUTF8 ("x\xff#_vl"), 251, juce::String::fromUTF8 ("x\xff_vl") },
        { times ("x", 200), 251, times ("x", 128) },
        { times ("x", 200) + ".part2", 251, times ("x", 122) + ".part2" },
        { times (mic, 62) + "_vl", 251, times (mic, 62) + "_vl" },  // 251 bytes: kept whole
        { times (e, 125) + "_vl", 251, times (e, 125) + "_" },
        { times (e, 125) + ".ab", 251, times (e, 124) + ".ab" },
    };
    for (const auto& c : names)
        EXPECT_EQ (bytes (legalFileName (c.name, c.room)), bytes (c.legal)) << c.name.length();

    // A temporary companion fits wherever its file's name does (255 bytes here).
    for (const auto& name : { times (mic, 63) + ".vl", times (e, 125) + "_.wav", times ("x", 255) })
        for (const juce::String ending : { ".tmp", ".bounce-tmp.wav" })
        {
            const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
            ASSERT_EQ (target.getFileName().getNumBytesAsUTF8(), 255u);
            const auto temporary = temporarySiblingFor (target, ending).getFileName();
            EXPECT_LE (temporary.getNumBytesAsUTF8(), 255u) << ending;
            EXPECT_TRUE (temporary.endsWith (ending));
            const auto part = temporary.substring (1).upToFirstOccurrenceOf (".", false, false);
            EXPECT_TRUE (part.isNotEmpty() && bytes (name).rfind (bytes (part), 0) == 0);
            EXPECT_TRUE (isUtf8Text (part.toRawUTF8())) << "cut between characters";
        }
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
