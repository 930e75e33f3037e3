#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class MainComponent;

namespace vl
{

/** Starts an export of the editor's session through `start` (which calls exportWith or
    exportToFolder) and waits for the export thread to end, since the headless editor's event loop
    does not run to deliver the export's own finish. Returns "" when every file was written, else
    why not: the editor refused (no tracks, a name clash), a file failed part-way (the export's own
    report), or tracks were left out while the others were written (why each was, as the editor says). Leaves no export running and the editor's exporting flag clear. Message thread; blocks. */
juce::String exportAndWait (MainComponent& editor, const std::function<void()>& start);

} // namespace vl
