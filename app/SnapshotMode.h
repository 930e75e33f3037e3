#pragma once

#include <juce_core/juce_core.h>

namespace vl
{

/** The headless mode: opens files, runs a script, exports and writes a picture of the editor built
    off screen, printing a line per step; ends by asking the application to quit. Message thread. */
void runSnapshotMode (const juce::StringArray& tokens);

} // namespace vl
