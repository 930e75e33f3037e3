#include "ui/TimingPanel.h"

#include "ui/Drawing.h"
#include "ui/Palette.h"
#include "ui/TimingTexts.h"

namespace vl::ui
{
namespace
{
const juce::Colour secondaryText { 0xffc5cacf };

constexpr int left = 16;
constexpr int rowHeight = 26;
constexpr int rowNeeds = 22; // a row is drawn only when this much height is left
constexpr int valueGap = 8;  // least space between a label and its value

int textWidth (const juce::Font& font, const juce::String& text)
{
    return juce::roundToInt (font.getStringWidthFloat (text));
}

// The label from indent, left-aligned; the value right-aligned in what the label leaves, with an
// ellipsis rather than over the label when it is too long.
void drawLabelAndValue (juce::Graphics& g, juce::Rectangle<int> r, const juce::Font& font, const juce::String& label,
                        int indent, juce::Colour labelColour, const juce::String& value, juce::Colour valueColour)
{
    g.setFont (font);
    g.setColour (labelColour);
    g.drawText (label, r.withTrimmedLeft (indent), juce::Justification::centredLeft, false);

    const int labelEnd = indent + textWidth (font, label) + valueGap;
    g.setColour (valueColour);
    g.drawText (value, r.withTrimmedLeft (juce::jmin (r.getWidth(), labelEnd)), juce::Justification::centredRight,
                true);
}

// Takes a row off the top of area and draws it; nothing when it doesn't fit.
void drawRow (juce::Graphics& g, juce::Rectangle<int>& area, const TimingRow& row)
{
    if (area.getHeight() < rowNeeds)
        return;

    const auto r = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));
    drawLabelAndValue (g, r, juce::Font (row.sub ? 15.0f : 16.0f), row.label, row.sub ? 12 : 0,
                       row.sub ? palette::dim : secondaryText, row.value, row.sub ? secondaryText : palette::text);
}
} // namespace

TimingPanel::TimingPanel()
{
    header.setText ("Timing", juce::dontSendNotification);
    header.setFont (juce::Font (19.0f, juce::Font::bold));
    header.setColour (juce::Label::textColourId, palette::text);
    addAndMakeVisible (header);
}

TimingPanel::~TimingPanel() = default;

void TimingPanel::setControls (std::vector<Row> newRows, juce::Component* robot, juce::Component* timingSwitchToUse)
{
    rows = std::move (newRows);
    robotButton = robot;
    timingSwitch = timingSwitchToUse;

    for (const auto& [label, control] : rows)
        for (auto* c : { label, control })
            if (c != nullptr)
                addAndMakeVisible (c);

    for (auto* c : { robotButton, timingSwitch })
        if (c != nullptr)
            addAndMakeVisible (c);

    resized();
}

void TimingPanel::setStats (const TimingStats& newStats, const std::vector<juce::String>& names, bool on)
{
    stats = newStats;
    speakerNames = names;
    timingOn = on;
    hasStats = true;
    repaint();
}

int TimingPanel::contentWidth() const
{
    return juce::jmax (0, getWidth() - 2 * left);
}

void TimingPanel::resized()
{
    const int W = contentWidth();
    int heightLeft = juce::jmax (0, getHeight());

    heightLeft -= juce::jmin (heightLeft, 10);
    const int hh = juce::jmin (heightLeft, 36);
    heightLeft -= hh;

    const int headerWidth = juce::jmin (W, textWidth (header.getFont(), header.getText()) + 12);
    header.setBounds (left, 10, headerWidth, hh);

    int x = left + headerWidth;
    int widthLeft = W - headerWidth;
    const int buttonY = 10 + (hh - 30) / 2;

    if (timingSwitch != nullptr)
    {
        const int slot = juce::jmin (widthLeft, 40);
        timingSwitch->setBounds (x + (slot - 38) / 2, buttonY, 38, 30);
        x += slot;
        widthLeft -= slot;
    }

    if (robotButton != nullptr)
        robotButton->setBounds (x + (juce::jmin (widthLeft, 34) - 30) / 2, buttonY, 30, 30);

    const int gap = juce::jmin (heightLeft, 8);
    int y = 10 + hh + gap;
    heightLeft -= gap;

    if (rows.empty())
    {
        statsTop = y + 14;
        return;
    }

    int widest = 0;
    for (const auto& row : rows)
        if (auto* label = dynamic_cast<juce::Label*> (row.first))
        {
            const auto border = label->getBorderSize();
            const auto font = getLookAndFeel().getLabelFont (*label);
            widest = juce::jmax (widest, textWidth (font, label->getText()) + border.getLeftAndRight() + 12);
        }

    const int L = juce::jmin (W, widest);
    const int G = juce::jmin (W - L, 8);
    const int S = W - L - G;
    const int C = juce::jlimit (90, 200, S);

    for (const auto& [label, control] : rows)
    {
        const int r = juce::jmin (heightLeft, 42);
        if (label != nullptr)
            label->setBounds (left, y, L, r);
        if (control != nullptr)
            control->setBounds (left + L + G + (juce::jmin (S, C) - C) / 2, y + (r - 30) / 2, C, 30);
        y += r;
        heightLeft -= r;
    }

    statsTop = y + 14;
}

void TimingPanel::paint (juce::Graphics& g)
{
    g.fillAll (palette::bg);
    g.setColour (palette::line);
    drawOpenFrame (g, getLocalBounds());

    if (! hasStats)
        return;

    juce::Rectangle<int> area (left, statsTop, contentWidth(), juce::jmax (0, getHeight() - statsTop));
    g.setColour (palette::line);
    g.fillRect (area.removeFromTop (1));
    area.removeFromTop (10);

    g.setColour (secondaryText);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (timingStatsTitle(), area.removeFromTop (juce::jmin (22, area.getHeight())),
                juce::Justification::centredLeft, false);
    area.removeFromTop (juce::jmin (4, area.getHeight()));

    for (const auto& row : timingRows (stats))
        drawRow (g, area, row);

    for (size_t i = 0; i < stats.perSpeaker.size() && i < speakerNames.size(); ++i)
    {
        if (area.getHeight() < rowNeeds)
            break;
        const auto r = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));
        drawLabelAndValue (g, r, juce::Font (15.0f), speakerNames[i], 12, palette::dim,
                           speakerShareText (stats.perSpeaker[i]), secondaryText);
    }

    if (! timingOn && area.getHeight() >= 36)
    {
        area.removeFromTop (juce::jmin (8, area.getHeight()));
        g.setFont (juce::Font (15.0f));
        g.setColour (palette::dim);
        g.drawFittedText (timingOffNote(), area.removeFromTop (juce::jmin (40, area.getHeight())),
                          juce::Justification::topLeft, 2);
    }
}

} // namespace vl::ui
