#pragma once

#include "audio/ExportFormat.h"

#include <juce_core/juce_core.h>

class MainComponent;

namespace vl
{

/** Exports the editor's session as `choice` asks and waits for the export thread to end, since the
    headless editor's event loop does not run to deliver the export's own finish. Returns "" when every
    file was written, else why not: the editor refused (no tracks, a name clash) or a file failed
    part-way (the export's own report). Leaves no export running and the editor's exporting flag
    clear. Message thread; blocks. */
juce::String exportAndWait (MainComponent& editor, const ExportChoice& choice);

} // namespace vl
