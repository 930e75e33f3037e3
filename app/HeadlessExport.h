#pragma once

#include "audio/ExportFormat.h"

#include <juce_core/juce_core.h>

class MainComponent;

namespace vl
{

/** Exports the editor's session as `choice` asks and waits for the export thread to end, since the
    headless editor's event loop does not run to deliver the export's own finish. Returns "" when an
    export ran, else why nothing was exported (the editor refused: no tracks, a name clash). Leaves
    no export running and the editor's exporting flag clear. Message thread; blocks. */
juce::String exportAndWait (MainComponent& editor, const ExportChoice& choice);

} // namespace vl
