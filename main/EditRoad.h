#pragma once

#include <juce_core/juce_core.h>

namespace vl
{

/** Whether an undo step of this label keeps the lines' held shifts: trims, fades, splits, clip
    volume and pitch (by their label's beginning), and the marker and warp commands (by their
    whole label). Any other label clears them. Names that a label carries (a track's "Move " +
    name) never count, whatever words they contain. */
bool keepsHeldShifts (const juce::String& label);

} // namespace vl
