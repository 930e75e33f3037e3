#pragma once

#include "session/Progress.h"

namespace vl
{

/** A stop asked of the whole process: Ctrl+C (SIGINT) or a termination signal (SIGTERM) in the
    headless mode, which installs the handlers. Every worker job hears it at its next check, and the
    headless editor's own long steps (open, measurement, reads, export) at their next block. */

/** Takes SIGINT and SIGTERM from now on, and unblocks them in the calling thread (the program
    blocks them until this runs, so none is lost to the framework's own handler). Once. */
void installInterruptHandlers();

/** The signal that interrupted the process, or 0. Any thread. */
int interruptSignal() noexcept;

inline bool interrupted() noexcept
{
    return interruptSignal() != 0;
}

/** A descriptor that turns readable once the process is interrupted, for a thread that waits on
    other descriptors too; -1 before the handlers are installed. */
int interruptWakeDescriptor() noexcept;

/** A check for work that runs on the calling thread rather than a worker's: true once the process
    is interrupted. A worker watcher hears each call as a check of `work`. */
CancelCheck interruptCheck (juce::String work);

/** The same as a progress report that cancels. */
ProgressCallback interruptProgress (juce::String work);

} // namespace vl
