#pragma once

#include "ui/DockTab.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vl::ui
{

/** One row of the tools dock's list: the tool's name, a short note at the right and, while the tool
    has a tab, an accent bar at the left (the toggle state). Owns the tool's tab; the panel belongs to
    whoever registered the tool. Takes no keyboard focus. Message thread only. */
class ToolRow : public juce::TextButton
{
public:
    explicit ToolRow (const juce::String& toolName);
    ~ToolRow() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String name;
    juce::String note; // empty at first; the owner keeps it current
    DockTab tab;
    juce::Component* panel = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolRow)
};

} // namespace vl::ui
