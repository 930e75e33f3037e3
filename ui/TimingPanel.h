#pragma once

#include "session/TimingStats.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace vl::ui
{

/** The panel of the "Timing" tool: a header row with the title, the timing switch and the robot
    button, one row per timing rule (a label and its control), and under them what the rules did,
    painted from a copy of the statistics. The rule controls and the two buttons belong to the owner;
    the panel only lays them out. Message thread only. */
class TimingPanel : public juce::Component
{
public:
    using Row = std::pair<juce::Component*, juce::Component*>; // a juce::Label and its control

    TimingPanel();
    ~TimingPanel() override;

    /** Takes the rule rows (replacing earlier ones) and the two buttons as visible children, in that
        order; null pointers are skipped. */
    void setControls (std::vector<Row> rows, juce::Component* robotButton, juce::Component* timingSwitch);

    /** The same for rows held as typed pairs, such as (label, slider). */
    template <typename LabelType, typename ControlType>
    void setControls (const std::vector<std::pair<LabelType*, ControlType*>>& typedRows, juce::Component* robot,
                      juce::Component* timingSwitchToUse)
    {
        std::vector<Row> plain;
        for (const auto& [label, control] : typedRows)
            plain.emplace_back (label, control);
        setControls (std::move (plain), robot, timingSwitchToUse);
    }

    /** Copies the statistics and each track's name, and repaints. timingOn false adds a note that
        timing is off. */
    void setStats (const TimingStats& stats, const std::vector<juce::String>& speakerNames, bool timingOn);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label header;
    std::vector<Row> rows;
    juce::Component* robotButton = nullptr;
    juce::Component* timingSwitch = nullptr;
    TimingStats stats;
    std::vector<juce::String> speakerNames;
    bool hasStats = false; // the owner clears it (and repaints) when the session has no tracks
    bool timingOn = true;
    int statsTop = 260; // y of the statistics, 14 px under the last rule row

private:
    int contentWidth() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimingPanel)
};

} // namespace vl::ui
