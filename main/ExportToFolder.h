#pragma once

#include <juce_core/juce_core.h>

class MainComponent;

namespace vl
{

/** Exports the editor's session into folder as the default export choice has it (one file per
    track, every track, WAV as recorded, the suffix "_vl"), whatever the user chose last. Returns at
    once: the export runs on the editor's export thread, or, refused, starts none and says why in the
    status line. Message thread. */
void exportToFolder (MainComponent& editor, const juce::String& folder);

} // namespace vl
