// The headless report on standard output: written in blocks, each line whole and in its place, before
// any failure said after it; a standard output that can't take it fails the run; a reader that stops
// reading can't hold the run.

#include "app/StandardDescriptors.h"
#include "session/Interrupt.h"
#include "tests/app/HeadlessRun.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vl
{
namespace
{

std::string program()
{
    return vl::test::buildFile ("app/velmora").getFullPathName().toStdString();
}

int pictureWidth (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file).getWidth();
}

/** The real program started in folder with its standard output on `output` (which it closes here)
    and its standard error in errors; the process number, or -1. */
pid_t startReporting (const juce::File& folder, const std::vector<std::string>& arguments, int output, const juce::File& errors)
{
    std::vector<std::string> command { program() };
    command.insert (command.end(), arguments.begin(), arguments.end());
    const int input = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    const int said = ::open (errors.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = input >= 0 && said >= 0 ? test::spawnProgram (command, test::testEnvironment(), folder, input, output, said) : -1;
    for (const int descriptor : { input, said, output })
        if (descriptor >= 0)
            ::close (descriptor);
    return pid;
}

// Standard output closed (>&-): the framework's message socket took its number, and the report went
// into it with status 0, or blocked the run for good once the socket was full. Into a pipe whose
// reader had gone, SIGPIPE ended the run without a word before its picture. Each now fails the run,
// said on standard error at the token whose lines it couldn't take, the picture written all the same;
// a run with nothing to report is clean.
TEST (HeadlessStandardOutput, RegressionStandardOutputThatCantTakeTheReportFailsTheRun)
{
    const auto recordings = test::conversationFiles();
    const auto large = juce::String::repeatedString ("clips ", 2000).trimEnd();  // some 650 KB
    const juce::String closed = "exec \"$0\" \"$@\" >&-",
                       pipe = "{ \"$0\" \"$@\"; echo $? >status; } | :; exit $(cat status)",
                       saidClosed = "velmora: couldn't write standard output (it is closed)\n";
    const struct
    {
        const char* what;
        juce::String shell;  // starts the program as "$0" "$@"
        juce::String keys;
        int status;
        juce::String errors;
    } cases[] = {
        { "closed, nothing to report", closed, {}, 0, {} },
        { "closed, a small report", closed, "clips", 1, saidClosed },
        { "closed, a report larger than the socket takes", closed, large, 1, saidClosed },
        { "closed, a failure after the report", closed, "clips exportwith:", 1,
          saidClosed + "velmora: exportwith: needs a folder\n" },
        { "into a pipe whose reader has gone", pipe, large, 1, "velmora: couldn't write standard output (broken pipe)\n" },
    };

    test::StoppingTable table;
    for (const auto& c : cases)
        table.row ([&]
        {
            SCOPED_TRACE (c.what);
            test::TempHome home;
            juce::StringArray command { "/bin/sh", "-c", c.shell, juce::String (program()), "--snapshot", "shot.png",
                                        recordings[0].getFullPathName(), recordings[1].getFullPathName() };
            if (c.keys.isNotEmpty())
                command.addArray ({ "--keys", c.keys });
            const auto outcome = test::runCommand (home.folder(), command, { false, false, {} });
            EXPECT_EQ (outcome.status, c.status);
            EXPECT_EQ (outcome.errors, c.errors);
            EXPECT_EQ (pictureWidth (home.folder().getChildFile ("shot.png")), 1400);
        });
}

/** Whether the process sleeps in poll, as the headless run does alone when it waits for room in its
    standard output (a process preempted in the call would be running, not sleeping). */
bool waitsForRoom (pid_t pid)
{
    const auto process = juce::File ("/proc/" + juce::String (pid));
    const auto state = process.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim();
    const auto call = process.getChildFile ("syscall").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
    return state.startsWith ("S") && (call == "7" || call == "271");  // poll, ppoll
}

// Standard output into a pipe whose reader stopped reading: the report's write waited for room, and a
// termination (SIGTERM, as `timeout` sends) wasn't heard for as long as the reader stayed. A reader
// that then left, the pipe still full, had the wait go on for ever, for its poll answers with an
// error alone and no room. The termination ends the run as at any other step; the reader's leaving
// fails the report as a broken pipe, and the run writes its picture.
TEST (HeadlessStandardOutput, RegressionAReaderThatStopsReadingCantHoldTheRun)
{
    const struct
    {
        const char* what;
        bool readerLeaves;  // else a termination
        int status;
        juce::String errors;
        int pictureWidth;
    } cases[] = {
        { "a termination", false, 143, "velmora: interrupted\n", 0 },
        { "the reader leaving", true, 1, "velmora: couldn't write standard output (broken pipe)\n", 1400 },
    };

    const auto recordings = test::conversationFiles();
    test::StoppingTable table;
    for (const auto& c : cases)
        table.row ([&]
        {
            SCOPED_TRACE (c.what);
            test::TempHome home;
            const auto errors = home.folder().getChildFile ("errors.txt");
            int report[2];
            ASSERT_EQ (::pipe2 (report, O_CLOEXEC), 0);
            const pid_t pid = startReporting (home.folder(),
                                              { "--snapshot", "shot.png", recordings[0].getFullPathName().toStdString(),
                                                recordings[1].getFullPathName().toStdString(), "--keys",
                                                juce::String::repeatedString ("clips ", 2000).trimEnd().toStdString() },
                                              report[1], errors);
            if (pid <= 0)
                ::close (report[0]);
            ASSERT_GT (pid, 0);

            // The run waits on its reader once the pipe is full. The wait's bound is a safety net.
            bool waiting = false;
            for (int i = 0; i < 12000 && ! (waiting = waitsForRoom (pid)); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            int held = 0;
            ::ioctl (report[0], FIONREAD, &held);
            EXPECT_TRUE (waiting) << "the run never waited on its reader";
            EXPECT_GE (held, 32768) << "the report never filled the pipe";

            if (c.readerLeaves)
                ::close (report[0]);
            else
                ::kill (pid, SIGTERM);
            // A generous bound, a safety net: the run ends at once or never.
            const int status = test::waitForProgram (pid, 60'000);
            if (! c.readerLeaves)
                ::close (report[0]);

            EXPECT_NE (status, -1) << "the run never ended";
            EXPECT_EQ (status, c.status);
            EXPECT_EQ (errors.loadFileAsString(), c.errors);
            EXPECT_EQ (pictureWidth (home.folder().getChildFile ("shot.png")), c.pictureWidth);
        });
}

/** "1.234" for 1234 thousandths. */
std::string thousandths (int n)
{
    const auto fraction = std::to_string (n % 1000);
    return std::to_string (n / 1000) + "." + std::string (3 - fraction.size(), '0') + fraction;
}

/** Where two lists of lines part, for a failure's message; "" when they don't. */
std::string firstDifference (const std::vector<std::string>& got, const std::vector<std::string>& wanted)
{
    for (size_t i = 0; i < std::max (got.size(), wanted.size()); ++i)
        if (i >= got.size() || i >= wanted.size() || got[i] != wanted[i])
            return "line " + std::to_string (i) + ": \"" + (i < got.size() ? got[i] : "(none)") + "\", not \""
                 + (i < wanted.size() ? wanted[i] : "(none)") + "\"";
    return {};
}

// The report went out a line at a time, a poll and a write for each: the 300,000 lines of a session of
// 150,000 markers cost 600,000 system calls. It goes in blocks, every line whole and in its place.
TEST (HeadlessStandardOutput, RegressionALargeReportIsWrittenInBlocks)
{
    const auto recordings = test::conversationFiles();
    test::TempHome home;

    // The conversation with markers a millisecond apart.
    constexpr int count = 20000;
    juce::StringArray tracks, markers;
    for (const auto& recording : recordings)
        tracks.add (R"({"file":")" + recording.getFullPathName() + R"("})");
    for (int i = 0; i < count; ++i)
        markers.add (R"({"id":)" + juce::String (i + 1) + R"(,"name":"m)" + juce::String (i) + R"(","track":-1,"at":)"
                     + juce::String (48 * i) + "}");
    ASSERT_TRUE (home.folder().getChildFile ("show.vl").replaceWithText (
        R"({"app":"Velmora","sampleRate":48000,"nextId":)" + juce::String (count + 1) + R"(,"tracks":[)"
        + tracks.joinIntoString (",") + R"(],"markers":[)" + markers.joinIntoString (",") + "]}"));

    // Standard output is a socket that keeps each write a record of its own: the records count the writes.
    int report[2];
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, report), 0);
    const auto errors = home.folder().getChildFile ("errors.txt");
    const pid_t pid = startReporting (home.folder(), { "--snapshot", "shot.png", "show.vl", "--keys", "markers markerjson" },
                                      report[1], errors);
    if (pid <= 0)
        ::close (report[0]);
    ASSERT_GT (pid, 0);

    std::string text;
    int writes = 0;
    bool whole = true;
    std::vector<char> record (1 << 20);
    // A generous bound for each record, a safety net.
    for (pollfd ready { report[0], POLLIN, 0 }; ::poll (&ready, 1, 300'000) > 0;)
    {
        const auto got = ::recv (report[0], record.data(), record.size(), MSG_TRUNC);
        if (got <= 0)
            break;
        whole = whole && (size_t) got <= record.size();
        text.append (record.data(), std::min ((size_t) got, record.size()));
        ++writes;
    }
    ::close (report[0]);
    EXPECT_EQ (test::waitForProgram (pid, 300'000), 0);
    EXPECT_EQ (errors.loadFileAsString(), "");
    EXPECT_TRUE (whole) << "a write larger than the test reads";

    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (text.data(), (int) text.size()));
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    std::vector<test::ScriptStep> steps;
    juce::StringArray rest;
    ASSERT_TRUE (test::splitIntoSteps (lines, { "markers", "markerjson" }, steps, rest)) << lines.size() << " lines";
    std::vector<std::string> listed, saved;
    for (int i = 0; i < count; ++i)
    {
        listed.push_back ("marker m" + std::to_string (i) + " track -1 at " + thousandths (i));
        saved.push_back ("saved marker " + std::to_string (i + 1) + " m" + std::to_string (i) + " track -1 src 0 at "
                         + std::to_string (48 * i));
    }
    EXPECT_EQ (firstDifference (steps[0].output, listed), "");
    EXPECT_EQ (firstDifference (steps[1].output, saved), "");
    EXPECT_TRUE (rest.isEmpty()) << rest.joinIntoString ("\n");

    // Some kilobytes a write, where a line is some 30 bytes.
    EXPECT_LE (writes, (int) text.size() / 1024) << writes << " writes for " << lines.size() << " lines";
}

// A failure said on standard error follows the report lines printed before it where the two share a
// stream (2>&1), though a token's lines are held to be written together.
TEST (HeadlessStandardOutput, AFailureFollowsTheLinesPrintedBeforeIt)
{
    test::TempHome home;
    const auto outcome = test::runCommand (home.folder(),
                                           { "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", juce::String (program()),
                                             "--snapshot", "shot.png", "--keys", "clips exportwith: clips" },
                                           { false, false, {} });
    EXPECT_EQ (outcome.status, 1);
    EXPECT_EQ (outcome.lines.joinIntoString ("\n"), juce::StringArray ({ "clips:",
                                                                          "clips    0:00.00 | No session open.",
                                                                          "export: exportwith: needs a folder",
                                                                          "velmora: exportwith: needs a folder",
                                                                          "exportwith: 0:00.00 | No session open.",
                                                                          "clips:",
                                                                          "clips    0:00.00 | No session open." })
                                                        .joinIntoString ("\n"));
}

/** What a process that holds report text when it is interrupted writes to a pipe of a page: `before`
    given before the interrupt, `after` after it, then a flush. The pipe is read once the process has
    ended; -1 in `status` when it never did. */
std::string writtenAroundAnInterrupt (const std::string& before, const std::string& after, int& status)
{
    int report[2];
    if (::pipe (report) != 0)
        return {};
    ::fcntl (report[1], F_SETPIPE_SZ, 4096);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::setpgid (0, 0);
        ::dup2 (report[1], STDOUT_FILENO);
        installInterruptHandlers ("");
        writeStandardOutput (before);
        ::raise (SIGINT);
        writeStandardOutput (after);
        flushStandardOutput();
        ::_exit (0);
    }
    ::close (report[1]);
    if (child > 0)
        ::setpgid (child, child);
    // A generous bound, a safety net: the child never waits on its reader once interrupted.
    status = child > 0 ? test::waitForProgram (child, 60'000) : -1;

    std::string text;
    char buffer[4096];
    for (auto got = ::read (report[0], buffer, sizeof (buffer)); got > 0; got = ::read (report[0], buffer, sizeof (buffer)))
        text.append (buffer, (size_t) got);
    ::close (report[0]);
    return text;
}

// An interrupt writes what standard output takes at once of the report held, as a report written line
// by line would have had it, and drops the rest and whatever comes after it; it never waits on a
// reader.
TEST (StandardOutput, AnInterruptWritesWhatIsHeldAsFarAsItGoesAtOnce)
{
    int status = 0;
    EXPECT_EQ (writtenAroundAnInterrupt ("before\n", "after\n", status), "before\n");
    EXPECT_EQ (status, 0);

    // More than the pipe holds (less than a block, so all of it is held), no reader until the end.
    const auto text = writtenAroundAnInterrupt (std::string (6000, 'x'), "after\n", status);
    EXPECT_EQ (status, 0) << "the flush waited on its reader";
    EXPECT_EQ (text.size(), (size_t) 4096);
    EXPECT_EQ (text.find_first_not_of ('x'), std::string::npos);
}

} // namespace
} // namespace vl
