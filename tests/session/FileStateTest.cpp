#include "session/FileState.h"
#include "tests/support/FileChanges.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace vl;

namespace
{
/** A file as noted at some moment: a second and a half past a whole second, 0644, one link. */
FileState noted()
{
    FileState state;
    state.device = 2049;
    state.inode = 1234;
    state.size = 100000;
    state.modifiedNs = 1700000000500000000;
    state.changedNs = 1700000000600000000;
    state.mode = S_IFREG | 0644;
    state.links = 1;
    state.owner = state.group = 1000;
    return state;
}
} // namespace

// A touched recording was said to be "changed" (it was changed), and a change the modification time
// doesn't show (a write whose times were put back, a chmod, a hard link) wasn't seen at all. Each
// change is now named, the first that applies; a touch within the same second at the same size is
// told apart by the nanosecond.
TEST (FileState, regressionHowFileChangedSaysWhatChanged)
{
    const struct
    {
        const char* what;
        std::function<void (FileState&)> change;
        const char* how;
    } cases[] = {
        { "nothing", [] (FileState&) {}, "" },
        { "another file at its name", [] (FileState& s) { s.inode = 99; }, "it was replaced" },
        { "another drive at its name", [] (FileState& s) { s.device = 7; }, "it was replaced" },
        { "cut short, touched", [] (FileState& s) { s.size -= 1; s.modifiedNs += 60000000000; }, "it got shorter" },
        { "grown", [] (FileState& s) { s.size += 1; }, "it grew" },
        { "touched a minute on", [] (FileState& s) { s.modifiedNs += 60000000000; s.changedNs += 60000000000; },
          "its modification time changed" },
        { "touched within the same second", [] (FileState& s) { s.modifiedNs += 1000000; },
          "its modification time changed" },
        { "touched within the same millisecond", [] (FileState& s) { s.modifiedNs += 1; },
          "its modification time changed" },
        { "chmod", [] (FileState& s) { s.mode = S_IFREG | 0600; s.changedNs += 1; }, "its permissions changed" },
        { "chown", [] (FileState& s) { s.owner = 0; s.changedNs += 1; }, "its owner changed" },
        { "chgrp", [] (FileState& s) { s.group = 0; s.changedNs += 1; }, "its owner changed" },
        { "a hard link made", [] (FileState& s) { s.links = 2; s.changedNs += 1; },
          "a hard link to it was made or removed" },
        { "written to, its times put back", [] (FileState& s) { s.changedNs += 1; },
          "its status changed: renamed, its permissions or attributes set, or written to in place" },
        { "gone", [] (FileState& s) { s = {}; s.error = ENOENT; }, "it was moved or deleted" },
        { "its folder now a file", [] (FileState& s) { s = {}; s.error = ENOTDIR; }, "it was moved or deleted" },
        { "unreadable", [] (FileState& s) { s = {}; s.error = EIO; }, "input/output error" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto now = noted();
        c.change (now);
        EXPECT_EQ (howFileChanged (noted(), now), juce::String (c.how));
        EXPECT_EQ (now == noted(), juce::String (c.how).isEmpty());
    }
}

// What fileStateOf notes of a real file tells each of these changes: the status-change time that
// every write moves, the permissions, the links, the modification time to the nanosecond.
TEST (FileState, regressionFileStateOfSeesWhatTheModificationTimeDoesNot)
{
    const test::TempHome home;
    const auto file = home.folder().getChildFile ("a.wav"), other = home.folder().getChildFile ("b.wav");
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toRawUTF8(); };

    const struct
    {
        const char* what;
        std::function<bool()> change;
        const char* how;
    } cases[] = {
        { "rewritten in place, its times put back", [&] { return test::rewriteInPlace (file, other, 1000, 1000); },
          "its status changed: renamed, its permissions or attributes set, or written to in place" },
        { "touched within the same second", [&] { return test::touchWithinTheSameSecond (file); },
          "its modification time changed" },
        { "chmod", [&] { return ::chmod (path (file), 0700) == 0; }, "its permissions changed" },
        { "a hard link made", [&] { return ::link (path (file), path (home.folder().getChildFile ("c.wav"))) == 0; },
          "a hard link to it was made or removed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        home.folder().getChildFile ("c.wav").deleteFile();
        ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("a", 4000)));
        ASSERT_TRUE (other.replaceWithText (juce::String::repeatedString ("b", 4000)));
        const auto before = fileStateOf (file);
        EXPECT_EQ (howFileChanged (before, fileStateOf (file)), "") << "looked at twice, unchanged";
        ASSERT_TRUE (c.change());
        EXPECT_EQ (howFileChanged (before, fileStateOf (file)), juce::String (c.how));
    }
}

// A rename away and back, a chmod to the same mode, the times put back (as a backup restores the
// access time) or an attribute written was said as "it was written to in place or its status
// changed", though nothing was written. What moved is all that is known, and said so.
TEST (FileState, regressionAStatusChangeAloneWasSaidToBeAWrite)
{
    const test::TempHome home;
    const auto file = home.folder().getChildFile ("a.wav");
    const auto path = file.getFullPathName().toStdString();
    const auto away = home.folder().getChildFile ("b.wav").getFullPathName().toStdString();
    ASSERT_TRUE (file.replaceWithText ("a"));
    ASSERT_EQ (::chmod (path.c_str(), 0644), 0);

    const struct
    {
        const char* what;
        std::function<bool()> change;
    } cases[] = {
        { "renamed away and back",
          [&] { return ::rename (path.c_str(), away.c_str()) == 0 && ::rename (away.c_str(), path.c_str()) == 0; } },
        { "set to its own mode", [&] { return ::chmod (path.c_str(), 0644) == 0; } },
        { "its times put back", [&]
          {
              struct stat info;
              if (::stat (path.c_str(), &info) != 0)
                  return false;
              const struct timespec times[2] = { info.st_atim, info.st_mtim };
              return ::utimensat (AT_FDCWD, path.c_str(), times, 0) == 0;
          } },
        { "an attribute written", [&] { return ::setxattr (path.c_str(), "user.velmora", "1", 1, 0) == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = fileStateOf (file);
        const bool changed = test::changeStatus (file, c.change);
        if (! changed && errno == ENOTSUP)
            continue;  // a file system without attributes
        ASSERT_TRUE (changed);
        EXPECT_EQ (howFileChanged (before, fileStateOf (file)),
                   "its status changed: renamed, its permissions or attributes set, or written to in place");
    }
}
