#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vl
{

/** Appends one item that carries its own action; shortcutText is shown where a key description goes
    and is text only (the keys are handled by the editor's key table). */
void addMenuItem (juce::PopupMenu& menu, int itemId, const juce::String& text, const juce::String& shortcutText,
                  bool enabled, std::function<void()> action, bool ticked = false);

} // namespace vl
