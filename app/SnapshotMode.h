#pragma once

#include "app/SnapshotOptions.h"

#include <juce_core/juce_core.h>

namespace vl
{

/** Runs the headless mode as the options say, printing the script's lines and the export line to
    standard output and every failure to standard error. Returns the exit status: 0 when everything
    worked, 1 when something failed, 2 for a mistake in the options (nothing is done then, nor when
    the working folder is gone: that is said, with status 1). A picture replaces the target only once
    it has been made and written whole, and never replaces a recording of the session. Message
    thread. */
int runSnapshot (const SnapshotOptions& options);

/** The headless mode: reads the options (readSnapshotOptions), runs, sets the process's exit status
    and asks the application to quit. notText are the arguments that were not UTF-8 text
    (SortedArguments::notText). Message thread. */
void runSnapshotMode (const juce::StringArray& tokens, const juce::StringArray& notText = {});

} // namespace vl
