#pragma once

#include "session/TimingStats.h"
#include "ui/IconButton.h"
#include "ui/PowerSwitch.h"
#include "ui/TimingPanel.h"
#include "ui/ToolsDock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vl::test
{

/** What the rules did to a short interview of two speakers. */
TimingStats sampleTimingStats();

/** The timing panel with the editor's five rule rows (labels and bar sliders), the robot button and
    the timing switch, owned here as the editor owns them. */
struct TimingControls
{
    TimingControls();

    std::array<juce::Label, 5> labels;
    std::array<juce::Slider, 5> sliders;
    ui::IconButton robot { "robot" };
    ui::PowerSwitch timingSwitch { "timing" };
    ui::TimingPanel panel;
};

/** A framed stand-in for a tool's panel, showing its name. */
class StandInPanel : public juce::Component
{
public:
    explicit StandInPanel (const juce::String& name) : juce::Component (name) {}
    void paint (juce::Graphics&) override;
};

/** An owner of the tools dock laid out as the editor lays it out: the tab strip at the right of a
    40 px transport row, the content area under it along the right edge. Registers Timing (the real
    panel), Meter and Warp (stand-ins). */
class DockOwner : public juce::Component
{
public:
    DockOwner();

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    /** The content area for the current size. */
    juce::Rectangle<int> contentArea() const;

    TimingControls timing;
    StandInPanel meter { "Meter" }, warp { "Warp" };
    ui::ToolsDock dock { *this };
    int layouts = 0; // onLayoutChanged calls
};

} // namespace vl::test
