#pragma once

#include "session/Progress.h"

namespace vl
{

/** A stop asked of the whole process: Ctrl+C (SIGINT) or a termination signal (SIGTERM) in the
    headless mode, which installs the handlers. Every worker job hears it at its next check, and the
    headless editor's own long steps (open, measurement, reads, export, the picture) at their next
    block; no file is put in place once it is heard (replaceFileSafely). A signal the process
    inherited as ignored (a script's background job starts with SIGINT ignored) stays ignored, as
    the shell and the standard tools keep it. */

/** Called first thing in main(), before the framework starts: notes which of SIGINT and SIGTERM the
    process inherited as ignored, and blocks both in the calling thread (and so in every thread it
    starts) until endAtInterruptUntilTaken, installInterruptHandlers or releaseInterruptSignals takes
    them. The framework installs a SIGINT handler of its own as its message loop starts, over an
    inherited ignore. */
void holdInterruptSignals();

/** Called once the framework has started, before the application is made, whose start (the
    framework's font scan, the display's opening) may be long and writes nothing: from here until
    installInterruptHandlers or releaseInterruptSignals takes them, SIGINT or SIGTERM says `words`
    on standard error and ends the process at once with 128 + the signal (one held since
    holdInterruptSignals is heard now), but one inherited as ignored stays ignored. Unblocks both in
    the calling thread; the hand-over holds them again and puts back the actions this replaced (the
    framework's SIGINT handler). */
void endAtInterruptUntilTaken (const char* words);

/** Called first thing in main(), in both modes: a write past the process's file-size limit
    (RLIMIT_FSIZE, `ulimit -f`) fails with EFBIG and is said as any failed write, where SIGXFSZ
    would end the process without a word and lose standard output's buffered lines. A handler that
    does nothing rather than an ignore, so that a program started from here (the file manager)
    starts with the signal as usual; an ignore the process inherited stays. */
void keepWritingPastFileSizeLimit();

/** The same for a write into a pipe whose reader has gone (SIGPIPE: standard output into `head`
    that has ended): it fails with EPIPE and is said, where the signal would end the process there
    without a word, before its picture or export. */
void keepWritingIntoABrokenPipe();

/** The window's road: a signal the process inherited as ignored is ignored again (the framework's
    handler taken away, and one that arrived meanwhile dropped); both are unblocked in the calling
    thread. A termination not ignored is only noted (terminationRequested), for the window to quit
    as after Ctrl+C, through its shutdown, rather than end the process where it stands; so is a
    hang-up (SIGHUP, the terminal closed) not inherited as ignored. */
void releaseInterruptSignals();

/** True once the window's process was asked to terminate (SIGTERM or SIGHUP). Any thread. */
bool terminationRequested() noexcept;

/** Takes SIGINT and SIGTERM from now on, each but one the process inherited as ignored, and
    unblocks them in the calling thread. `words` is the line an interrupt says on standard error
    (text that lives as long as the process). Once. */
void installInterruptHandlers (const char* words);

/** The signal that interrupted the process, or 0. Any thread. */
int interruptSignal() noexcept;

inline bool interrupted() noexcept
{
    return interruptSignal() != 0;
}

/** Says the interrupt's words on standard error (standard output flushed first), once for the
    process. Message thread. */
void sayInterrupted();

/** The run's end, once its outputs are all in place or dropped: the status to end the process with,
    `status` or, once the process is interrupted, 128 + the signal with the words said (once). From
    this call to the process's exit a signal is still heard: it says the words and ends the process
    at once with that status. A check of the work "Velmora end" follows (see WorkerThread::noteCheck).
    Message thread; once. */
int statusAtTheEnd (int status);

/** A descriptor that turns readable once the process is interrupted, for a thread that waits on
    other descriptors too; -1 before the handlers are installed. */
int interruptWakeDescriptor() noexcept;

/** A check for work that runs on the calling thread rather than a worker's: true once the process
    is interrupted. A worker watcher hears each call as a check of `work`. */
CancelCheck interruptCheck (juce::String work);

/** The same as a progress report that cancels. */
ProgressCallback interruptProgress (juce::String work);

} // namespace vl
