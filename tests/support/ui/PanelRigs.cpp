/*
 * Builds the fixtures that panel tests draw and click on: a fixed set of timing figures, the
 * timing panel wired to five labelled slider rows with its robot button and switch, a framed
 * placeholder panel, and a dock owner that registers three panels and lays the dock out again
 * whenever it reports a change. DockOwner declares its panels before the dock, so they already
 * exist when its constructor hands them to dock.addTool.
 */
#include "tests/support/ui/PanelRigs.h"

#include "ui/Drawing.h"
#include "ui/Palette.h"

namespace vl::test
{

TimingStats sampleTimingStats()
{
    TimingStats s;
    s.originalSeconds = 1874.3;
    s.timedSeconds = 1702.8;
    s.lines = 412;
    s.leftOut = 9;
    s.anchored = 3;
    s.pauses = { 138, 61, 0, 48.2, 0.0, 3.9, 0.5 };
    s.medianOriginalPause = 0.62;
    s.medianTimedPause = 0.48;
    s.replies = { 265, 120, 14, 97.6, 2.1, 2.8, 0.35 };
    s.medianOriginalReply = 0.41;
    s.medianTimedReply = 0.27;
    s.overlapsFixed = 37;
    s.overlapsKept = 6;
    s.perSpeaker = { { 221, 912.4 }, { 191, 688.0 } };
    return s;
}

TimingControls::TimingControls()
{
    const char* names[] = { "Max pause", "Reply gap from", "Reply gap to", "Fix overlaps up to", "Fades" };
    const double values[] = { 0.5, 0.1, 0.35, 0.3, 0.0 };
    std::vector<std::pair<juce::Label*, juce::Slider*>> rows;

    // The loop runs over labels.size(), so names and values must keep one entry per row, five
    // each, in the same order.
    for (size_t i = 0; i < labels.size(); ++i)
    {
        labels[i].setText (names[i], juce::dontSendNotification);
        labels[i].setFont (juce::Font (15.0f));
        auto& s = sliders[i];
        s.setSliderStyle (juce::Slider::LinearBar);
        // Every starting value lies in this 0 to 2 s range; a value set outside it would be
        // clamped by the slider.
        s.setRange (0.0, 2.0, 0.01);
        s.setValue (values[i], juce::dontSendNotification);
        s.setTextValueSuffix (" s");
        s.getProperties().set ("valueFont", 16.0);
        s.setColour (juce::Slider::trackColourId, ui::palette::accent.withAlpha ((juce::uint8) 0x73));
        s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        rows.emplace_back (&labels[i], &s);
    }

    robot.setIcon ("bot.svg", false);
    robot.setOnColour (ui::palette::accent);
    timingSwitch.setToggleState (true, juce::dontSendNotification);
    panel.setControls (rows, &robot, &timingSwitch);
}

void StandInPanel::paint (juce::Graphics& g)
{
    g.fillAll (ui::palette::bg);
    g.setColour (ui::palette::line);
    ui::drawOpenFrame (g, getLocalBounds());
    g.setColour (ui::palette::dim);
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawText (getName(), getLocalBounds().reduced (16, 10).removeFromTop (36), juce::Justification::centredLeft);
}

DockOwner::DockOwner()
{
    // The panel is picked by how many tools the dock already holds: the first gets the real timing
    // panel, the second meter, and the third and any after it warp.
    for (const auto& tool : ui::ToolsDock::editorTools())
    {
        juce::Component& panel = dock.toolCount() == 0   ? static_cast<juce::Component&> (timing.panel)
                                 : dock.toolCount() == 1 ? static_cast<juce::Component&> (meter)
                                                         : static_cast<juce::Component&> (warp);
        dock.addTool (tool.name, tool.description, panel);
    }
    // Counts each change in layouts, then lays the tabs and content out again and repaints so the
    // join drawn over the children follows.
    dock.onLayoutChanged = [this] {
        ++layouts;
        resized();
        repaint();
    };
    setSize (820, 640);
}

juce::Rectangle<int> DockOwner::contentArea() const
{
    // The content is at least 430 px wide and widens to the tab strip when that is wider. For the
    // default 820 by 640 size and a 300 px strip: x = 820 - 10 - 430 = 380, y = 40, height 590;
    // the height stops at 0 below 50 px.
    const int width = juce::jmax (430, dock.tabStripWidth());
    return { getWidth() - 10 - width, 40, width, juce::jmax (0, getHeight() - 50) };
}

void DockOwner::resized()
{
    dock.layoutTabs (getWidth() - 10, 20);
    // A closed dock is given an empty rectangle for its content.
    dock.layoutContent (dock.open ? contentArea() : juce::Rectangle<int>());
}

void DockOwner::paintOverChildren (juce::Graphics& g)
{
    // Painted after the children, so the join lies over the panels.
    dock.paintJoin (g);
}

} // namespace vl::test
