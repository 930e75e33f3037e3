#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vl::test
{

/** How a run of the real program ended. */
struct ProgramOutcome
{
    int status = -1;
    juce::StringArray lines;  // standard output
    juce::String errors;      // standard error
};

/** How a run is started. */
struct RunOptions
{
    bool display = true;              // without one, DISPLAY is taken out of the program's environment
    bool permissionsApply = false;    // file permissions hold for the program even when the tests run as root
    juce::StringPairArray environment;  // variables set for the program alone
    int64_t fileSizeLimit = 0;  // bytes each file the program writes may grow to (ulimit -f), with
                                // SIGXFSZ at its default whatever the tests left it; 0: no limit
    int timeLimitMs = 300'000;  // a generous limit for a loaded machine, a safety net (waitForProgram)
};

/** Runs the real program in folder (its working folder) with the test's HOME, standard input on
    /dev/null; standard output and error are kept apart. A program ended by a signal reports 128 +
    the signal's number, as a shell does; one still running at the time limit is killed with all it
    started and reports -1. */
ProgramOutcome runProgram (const juce::File& folder, const juce::StringArray& arguments, bool display = true);
ProgramOutcome runProgram (const juce::File& folder, const juce::StringArray& arguments, const RunOptions& options);

/** The same for any command (its program and arguments). */
ProgramOutcome runCommand (const juce::File& folder, const juce::StringArray& command, const RunOptions& options);

/** The test's own environment (its HOME), as NAME=value. */
std::vector<std::string> testEnvironment();

/** Starts command (a program and its arguments) in folder with environment, its standard input,
    output and error on these descriptors, SIGINT and SIGTERM at their defaults and unblocked
    whatever the tests' runner left them, in a process group of its own. The process number, or -1. */
pid_t spawnProgram (const std::vector<std::string>& command, const std::vector<std::string>& environment,
                    const juce::File& folder, int input, int output, int errors);

/** Waits for a program that spawnProgram started to end: its status as a shell gives it (128 + the
    signal that ended it). One still running after limitMs (a safety net, not a timing) is ended
    with its process group (endProgram) and reports -1. */
int waitForProgram (pid_t pid, int limitMs);

/** Kills the program and all it started (its process group), and waits for it. */
void endProgram (pid_t pid);

/** A headless run of the real program that the test acts on at a known point: VELMORA_TEST_HOLD
    holds the thread making the n-th check of the named work (a worker's name, such as
    "Velmora export") until the test sends a signal or releases it. Without a display. Standard
    output goes to a file, standard error is read as it comes. */
class HeldRun
{
public:
    /** The program starts with SIGINT and SIGTERM taken as by default, whatever the tests' runner
        left them (a shell starts a background job with SIGINT ignored), but those named in
        `ignoring` as trap names them ("INT", "INT TERM"), which it starts with ignored. */
    HeldRun (const juce::File& folder, const juce::StringArray& arguments, const juce::String& work, int check,
             const juce::String& ignoring = {});

    /** Kills a program still running with all it started, and waits for it. */
    ~HeldRun();

    /** Waits until the program says it is held; false when it ended first, or said nothing for a
        generous while (a safety net, not a timing). */
    bool waitUntilHeld();

    void signal (int number);

    /** Lets the held thread go on. */
    void release();

    /** Waits for the program to end (releasing a thread still held) and says how it ended; one that
        never ends is killed after a generous while and reports -1. */
    ProgramOutcome finish();

private:
    bool readErrors (int waitMs);

    const juce::File folder;
    int pid = -1, input = -1, errorsPipe = -1;
    std::string errors;

    JUCE_DECLARE_NON_COPYABLE (HeldRun)
};

/** What one script token printed: its own lines, then the position and status of its report line. */
struct ScriptStep
{
    juce::String token;
    std::vector<std::string> output;
    juce::String position, status;
};

/** Standard output cut into one step per token, in order, by the report lines. Lines after the last
    report line (the headless "export:" line) are left in `rest`. False when a report line is missing. */
bool splitIntoSteps (const juce::StringArray& lines, const juce::StringArray& tokens, std::vector<ScriptStep>& steps,
                     juce::StringArray& rest);

/** A table of cases that each start the program, which stops once a few of its rows have failed: a
    fault that fails every row (a report line in another format, say) then costs a few program
    starts, not one for every row. The failures of the rows that ran keep their messages; when the
    table ends with rows not run, one more failure says how many. */
class StoppingTable
{
public:
    explicit StoppingTable (int failedRowsToStop = 3) : failedRowsToStop (failedRowsToStop) {}
    ~StoppingTable();

    /** Runs a row, whose checks are the test's own (EXPECT_..., ASSERT_...), unless the table has
        stopped; true when it ran and none of its checks failed. */
    bool row (const std::function<void()>& checks);

    /** Counts rows that will not be run now that the table has stopped. */
    void leaveOut (int rows) { notRun += rows; }

    bool stopped() const { return failedRows >= failedRowsToStop; }

private:
    const int failedRowsToStop;
    int failedRows = 0, notRun = 0;

    JUCE_DECLARE_NON_COPYABLE (StoppingTable)
};

/** Every file under folder, hidden ones included, as paths relative to it, sorted. */
juce::StringArray filesUnder (const juce::File& folder);

/** A one-minute conversation of Ana and Ben, Ben's recorder 1.5 s late, a three-word count-in before
    it: Ana.wav and Ben.wav (16-bit mono WAV), written once per test program and read-only. */
juce::Array<juce::File> conversationFiles();

} // namespace vl::test
