/*
 * Runs the built program as a child process for tests and collects what it printed. runCommand
 * puts /usr/bin/env first, then optional prlimit and setpriv words, so each word execs the next
 * and the program is the process that spawnProgram starts and waitForProgram polls; standard
 * output and error go to files in the run folder. HeldRun starts it with a hold variable and reads
 * standard error through a pipe, so a test can wait for the hold, signal the program, then finish
 * it. splitIntoSteps cuts the output at each script token's report line, StoppingTable counts
 * failed rows, and conversationFiles renders one two-track scene per process.
 */
#include "tests/app/HeadlessRun.h"

#include "tests/support/Scene.h"
#include "tests/support/SceneFiles.h"
#include "tests/support/TempHome.h"
#include "tests/support/BuildPaths.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace vl::test
{

namespace
{
/** A file's bytes as the program's text (loadFileAsString reads bytes that aren't UTF-8 as Windows-1252). */
juce::String textOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

/** The lines of what the program wrote to a file, without the empty one after the last line end. */
juce::StringArray linesOf (const juce::File& file)
{
    auto lines = juce::StringArray::fromLines (textOf (file));
    if (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    return lines;
}
} // namespace

ProgramOutcome runProgram (const juce::File& folder, const juce::StringArray& arguments, bool display)
{
    RunOptions options;
    options.display = display;
    return runProgram (folder, arguments, options);
}

ProgramOutcome runProgram (const juce::File& folder, const juce::StringArray& arguments, const RunOptions& options)
{
    // The program's absolute path comes first: posix_spawn is given it as a path, not a name to
    // look up.
    juce::StringArray command { vl::test::buildFile ("app/velmora").getFullPathName() };
    command.addArray (arguments);
    return runCommand (folder, command, options);
}

ProgramOutcome runCommand (const juce::File& folder, const juce::StringArray& program, const RunOptions& options)
{
    const auto out = folder.getChildFile ("stdout.txt"), err = folder.getChildFile ("stderr.txt");
    juce::StringArray command { "/usr/bin/env" };
    // A limit as a shell sets it: the signal at its default (the tests ignore it), the limit soft.
    if (options.fileSizeLimit > 0)
        command.add ("--default-signal=XFSZ");
    if (! options.display)
        command.addArray ({ "-u", "DISPLAY" });
    for (const auto& name : options.environment.getAllKeys())
        command.add (name + "=" + options.environment[name]);
    if (options.fileSizeLimit > 0)
        command.addArray ({ "/usr/bin/prlimit", "--fsize=" + juce::String (options.fileSizeLimit) + ":" });
    // Root passes every permission check; without these capabilities, which no program it starts can
    // take back, it meets them as any user does.
    if (options.permissionsApply && geteuid() == 0)
        command.addArray ({ "/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner" });
    command.addArray (program);

    // No shell in between: each of these becomes the next, and the program is the process waited for.
    std::vector<std::string> words;
    for (const auto& word : command)
        words.push_back (word.toStdString());

    ProgramOutcome outcome;
    // O_CLOEXEC keeps these out of the child except as the copies dup2 makes on 0, 1 and 2. If any
    // open or the spawn fails, nothing runs and status keeps ProgramOutcome's default.
    const int input = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = ::open (out.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errors = ::open (err.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (input >= 0 && output >= 0 && errors >= 0)
        if (const pid_t pid = spawnProgram (words, testEnvironment(), folder, input, output, errors); pid > 0)
            outcome.status = waitForProgram (pid, options.timeLimitMs);
    for (const int descriptor : { input, output, errors })
        if (descriptor >= 0)
            ::close (descriptor);

    // Read back only after the child is reaped, so a run killed at its time limit still gives what
    // it wrote.
    outcome.lines = linesOf (out);
    outcome.errors = textOf (err);
    return outcome;
}

std::vector<std::string> testEnvironment()
{
    std::vector<std::string> variables;
    // A copy of the whole environment as it is at the call, taken fresh each time.
    for (auto** v = environ; *v != nullptr; ++v)
        variables.emplace_back (*v);
    return variables;
}

pid_t spawnProgram (const std::vector<std::string>& command, const std::vector<std::string>& environment,
                    const juce::File& folder, int input, int output, int errors)
{
    // These pointers point into the callers' strings, which outlive the posix_spawn call below.
    std::vector<char*> argv, envp;
    for (const auto& word : command)
        argv.push_back (const_cast<char*> (word.c_str()));
    argv.push_back (nullptr);
    for (const auto& variable : environment)
        envp.push_back (const_cast<char*> (variable.c_str()));
    envp.push_back (nullptr);

    const auto where = folder.getFullPathName().toStdString();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, errors, STDERR_FILENO);
    // The child starts in the run folder, so relative names such as shot.png land there.
    posix_spawn_file_actions_addchdir_np (&actions, where.c_str());

    // The runner's own dispositions and mask stay with the tests. A process group of its own lets a
    // run that never ends be killed with all it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t taken, none;
    sigemptyset (&taken);
    sigaddset (&taken, SIGINT);
    sigaddset (&taken, SIGTERM);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &taken);
    posix_spawnattr_setsigmask (&attributes, &none);
    // Group 0 makes the child's pid its group id, which endProgram's kill of -pid relies on.
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    pid_t child = -1;
    const bool started = posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0;
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return started ? child : -1;
}

int waitForProgram (pid_t pid, int limitMs)
{
    // It waits for the program, it doesn't time it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
    for (;;)
    {
        int status = 0;
        // Polled every 2 ms; a result of 0 means it is still running. A signal death maps to 128
        // plus its number: SIGINT (2) gives 130.
        const auto ended = ::waitpid (pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        // An interrupted waitpid is just tried again.
        if (ended < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= end)
        {
            // Past the limit the whole group is killed and reaped, and the run reports -1, as a
            // waitpid error does.
            endProgram (pid);
            return -1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

void endProgram (pid_t pid)
{
    ::kill (-pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}

HeldRun::HeldRun (const juce::File& runFolder, const juce::StringArray& arguments, const juce::String& work, int check,
                  const juce::String& ignoring)
    : folder (runFolder)
{
    // An ignore is set by a shell that then becomes the program: a signal ignored stays so over exec.
    std::vector<std::string> words;
    // "sh" fills $0, so "$@" is the program and its arguments.
    if (ignoring.isNotEmpty())
        words = { "/bin/sh", "-c", "trap '' " + ignoring.toStdString() + "; exec \"$@\"", "sh" };
    words.push_back (vl::test::buildFile ("app/velmora").getFullPathName().toStdString());
    for (const auto& argument : arguments)
        words.push_back (argument.toStdString());

    // The test's own environment (its HOME), without a display, with the hold.
    std::vector<std::string> variables;
    // Any DISPLAY or earlier hold is dropped, and the hold is added as work@check, e.g. "Velmora
    // fake input@200".
    for (auto& v : testEnvironment())
        if (! v.starts_with ("DISPLAY=") && ! v.starts_with ("VELMORA_TEST_HOLD="))
            variables.push_back (std::move (v));
    variables.push_back ("VELMORA_TEST_HOLD=" + (work + "@" + juce::String (check)).toStdString());

    // The child reads in[0] and writes err[1]; the test keeps in[1] and err[0]. The child's ends
    // are closed here after the spawn, so the error pipe reaches end of file once the child and
    // all it started are gone.
    int in[2], err[2];
    if (::pipe2 (in, O_CLOEXEC) != 0)
        return;
    if (::pipe2 (err, O_CLOEXEC) != 0)
    {
        ::close (in[0]);
        ::close (in[1]);
        return;
    }

    const auto out = folder.getChildFile ("stdout.txt").getFullPathName().toStdString();
    const int output = ::open (out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output >= 0)
    {
        // If stdout.txt can't be opened, nothing is spawned, but the pipe ends are still closed
        // and kept below.
        pid = spawnProgram (words, variables, folder, in[0], output, err[1]);
        ::close (output);
    }

    ::close (in[0]);
    ::close (err[1]);
    input = in[1];
    errorsPipe = err[0];
}

HeldRun::~HeldRun()
{
    // A run never finished is killed with its group rather than left behind.
    if (pid > 0)
        endProgram (pid);
    if (input >= 0)
        ::close (input);
    if (errorsPipe >= 0)
        ::close (errorsPipe);
}

bool HeldRun::readErrors (int waitMs)
{
    pollfd fd { errorsPipe, POLLIN, 0 };
    // A wait that ends with nothing to read, or a poll error, returns false.
    const int ready = ::poll (&fd, 1, waitMs);
    if (ready <= 0)
        return false;

    char buffer[4096];
    const auto got = ::read (errorsPipe, buffer, sizeof (buffer));
    // 0 is end of file: every writer of the pipe has closed it.
    if (got <= 0)
        return false;
    errors.append (buffer, (size_t) got);
    return true;
}

bool HeldRun::waitUntilHeld()
{
    // Waits for the program, it doesn't time it.
    while (errors.find ("velmora: held at ") == std::string::npos)
        if (errorsPipe < 0 || ! readErrors (300'000))
            return false;
    return true;
}

void HeldRun::signal (int number)
{
    if (pid > 0)
        ::kill (pid, number);
}

void HeldRun::release()
{
    // Writes one line end to the program's input; a short or failed write is ignored.
    if (input >= 0)
        [[maybe_unused]] const auto written = ::write (input, "\n", 1);
}

ProgramOutcome HeldRun::finish()
{
    ProgramOutcome outcome;
    // Closing the input first gives the program end of input before it is waited for.
    if (input >= 0)
        ::close (std::exchange (input, -1));

    // Drains standard error until end of file, or until five minutes pass with nothing new.
    while (errorsPipe >= 0 && readErrors (300'000))
    {
    }

    if (pid > 0)
        outcome.status = waitForProgram (std::exchange (pid, -1), 300'000);

    outcome.lines = linesOf (folder.getChildFile ("stdout.txt"));
    outcome.errors = juce::String::fromUTF8 (errors.data(), (int) errors.size());
    return outcome;
}

bool splitIntoSteps (const juce::StringArray& lines, const juce::StringArray& tokens, std::vector<ScriptStep>& steps,
                     juce::StringArray& rest)
{
    steps.clear();
    int line = 0;
    for (const auto& token : tokens)
    {
        // The report line: the token padded to eight characters, a blank, the position, " | ", the status.
        const auto lead = token.paddedRight (' ', 8) + " ";
        ScriptStep step;
        step.token = token;
        for (; line < lines.size(); ++line)
        {
            const auto& text = lines[line];
            // The bar is looked for only after the lead, so a " | " inside the token can't match.
            const int bar = text.indexOf (lead.length(), " | ");
            if (text.startsWith (lead) && bar >= 0)
            {
                step.position = text.substring (lead.length(), bar);
                step.status = text.substring (bar + 3);
                break;
            }
            // Lines before a token's report line are what that step printed.
            step.output.push_back (text.toStdString());
        }
        // Out of lines before a token's report line fails the split; otherwise the post-increment
        // steps past the report line.
        if (line++ >= lines.size())
            return false;
        steps.push_back (std::move (step));
    }
    rest = juce::StringArray();
    for (; line < lines.size(); ++line)
        rest.add (lines[line]);
    return true;
}

StoppingTable::~StoppingTable()
{
    // Reported once, at the end, so skipped rows can't pass unnoticed.
    if (notRun > 0)
        ADD_FAILURE() << "the table stopped after " << failedRows << " failed rows: " << notRun << " rows were not run";
}

bool StoppingTable::row (const std::function<void()>& checks)
{
    if (stopped())
    {
        ++notRun;
        return false;
    }

    // The row's results are caught to be counted, then reported as they came.
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher (::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                            &results);
        checks();
    }

    bool failed = false;
    for (int i = 0; i < results.size(); ++i)
    {
        const auto& result = results.GetTestPartResult (i);
        failed = failed || result.failed();
        // Each result is reported again with its own file, line and kind, so the test shows it as
        // if never caught.
        GTEST_MESSAGE_AT_ (result.file_name(), result.line_number(), result.message(), result.type());
    }
    // A row counts once however many of its checks failed.
    failedRows += failed ? 1 : 0;
    return ! failed;
}

juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray names;
    // Paths are relative to the folder; the second pass adds names that begin with a dot, skipping
    // any already listed.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        names.add (entry.getFile().getRelativePathFrom (folder));
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*", juce::File::findFiles))
        names.addIfNotAlreadyThere (entry.getFile().getRelativePathFrom (folder));
    // Sorted case-sensitively, so the order is the same every run.
    names.sort (false);
    return names;
}

namespace
{
struct Conversation
{
    Conversation()
    {
        folder = makeTemporaryFolder ("velmora-conversation-");
        // An empty juce::File means no folder could be made; the conversation then has no files
        // and only this error.
        if (folder == juce::File())
        {
            error = "couldn't make a folder for the conversation";
            return;
        }
        auto spec = makeSceneSpec (2, 60.0, 3);
        spec.leakDb = -25.0f;
        spec.speakers[1].startSeconds = 1.5;
        spec.countIn.enabled = true;
        const auto scene = renderScene (spec);
        // Empty on success: the scene's own error wins, else whatever writing its files reports.
        error = scene.error.isNotEmpty() ? scene.error : writeSceneFiles (scene, folder, 16);
        for (int t = 0; t < 2; ++t)
            files.add (sceneTrackFile (scene, folder, t));
    }

    ~Conversation() { folder.deleteRecursively(); }

    juce::File folder;
    juce::Array<juce::File> files;
    juce::String error;
};
} // namespace

juce::Array<juce::File> conversationFiles()
{
    // Rendered on the first call only and shared by every later call in the process; each caller's
    // test fails while the error is set.
    static Conversation conversation;
    EXPECT_TRUE (conversation.error.isEmpty()) << conversation.error;
    return conversation.files;
}

} // namespace vl::test
