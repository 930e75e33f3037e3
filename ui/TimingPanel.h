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
    the panel only lays them out. When the panel is shorter than all that, it scrolls (the wheel or
    its scroll bar) rather than leave rows out. Message thread only. */
class TimingPanel : public juce::Component,
                    private juce::ScrollBar::Listener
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

    /** One text of the statistics as it is painted. */
    struct StatsText
    {
        juce::String text;
        juce::Rectangle<int> area;  // in the content, before scrolling
        juce::Font font;
        juce::Colour colour;
        juce::Justification justification;
        bool ellipsis = false;
        int maxLines = 1;  // more than one: fitted on up to that many lines
    };

    /** The statistics' texts in painting order: the title, each row's label and value, each
        speaker's name and share, and the note when timing is off. Empty without statistics. */
    std::vector<StatsText> statsTexts() const;

    /** The height the header, the rule rows and the statistics need together. */
    int contentHeight() const;

    /** How far the content is scrolled up, in pixels; 0 when it all fits. */
    int getScrollOffset() const noexcept { return scrollOffset; }
    void setScrollOffset (int pixels);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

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
    /** The statistics' height under statsTop: separator, title, rows, speakers and note. */
    int statsHeight() const;
    void updateScrollBar();
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

    juce::ScrollBar scrollBar { true };
    int scrollOffset = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimingPanel)
};

} // namespace vl::ui
