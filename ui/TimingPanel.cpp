/*
 * Lays out the Timing tool's panel and scrolls its header row, the owner's rule rows and the
 * painted statistics together. setControls and setStats store what to show. resized places the
 * children in content coordinates shifted up by scrollOffset and records statsTop, which
 * statsHeight and contentHeight build on. updateScrollBar then clamps the offset, and
 * setScrollOffset re-runs resized and repaints. paint draws statsTexts under the same offset, so
 * statsHeight and statsTexts must add up the same heights.
 */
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

constexpr int bottomMargin = 10;

int textWidth (const juce::Font& font, const juce::String& text)
{
    return juce::roundToInt (font.getStringWidthFloat (text));
}
} // namespace

TimingPanel::TimingPanel()
{
    header.setText ("Timing", juce::dontSendNotification);
    header.setFont (juce::Font (19.0f, juce::Font::bold));
    header.setColour (juce::Label::textColourId, palette::text);
    addAndMakeVisible (header);

    // With auto-hide off, only updateScrollBar decides when the bar shows; it starts hidden until
    // the content overflows.
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    addChildComponent (scrollBar);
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
    scrollBar.toFront (false);  // over the controls, the last child

    resized();
}

void TimingPanel::setStats (const TimingStats& newStats, const std::vector<juce::String>& names, bool on)
{
    stats = newStats;
    speakerNames = names;
    timingOn = on;
    hasStats = true;
    // The row and speaker counts can change the statistics' height, so the scroll range and offset
    // are refitted before the repaint.
    updateScrollBar();
    repaint();
}

int TimingPanel::contentWidth() const
{
    return juce::jmax (0, getWidth() - 2 * left);
}

void TimingPanel::resized()
{
    const int W = contentWidth();
    // Laid out as if the panel were tall enough for everything, then moved up by the scroll offset.
    int heightLeft = juce::jmax (getHeight(), contentHeight());
    // contentHeight above reads the statsTop of the previous layout; top is the header's on-screen
    // y, 10 px under the content's top less the scroll.
    const int top = 10 - scrollOffset;

    heightLeft -= juce::jmin (heightLeft, 10);
    // Each band takes only what heightLeft still holds, so bands shrink instead of going negative;
    // with room, the header is 36 px.
    const int hh = juce::jmin (heightLeft, 36);
    heightLeft -= hh;

    const int headerWidth = juce::jmin (W, textWidth (header.getFont(), header.getText()) + 12);
    header.setBounds (left, top, headerWidth, hh);

    int x = left + headerWidth;
    int widthLeft = W - headerWidth;
    // Centres the 30 px buttons in the header band: with hh 36 they sit 3 px below its top.
    const int buttonY = top + (hh - 30) / 2;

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
    // y stays in unscrolled content coordinates (54 with a full header), and scrollOffset is
    // subtracted only where bounds are set, so statsTop is unscrolled too.
    int y = 10 + hh + gap;
    heightLeft -= gap;

    if (rows.empty())
    {
        statsTop = y + 14;
        updateScrollBar();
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
    // L is the label column, G a gap of up to 8 px and S the rest; C clamps S to 90..200, e.g. S
    // 150 gives 150 and S 300 gives 200.
    const int C = juce::jlimit (90, 200, S);

    for (const auto& [label, control] : rows)
    {
        const int r = juce::jmin (heightLeft, 42);
        if (label != nullptr)
            label->setBounds (left, y - scrollOffset, L, r);
        if (control != nullptr)
            control->setBounds (left + L + G + (juce::jmin (S, C) - C) / 2, y - scrollOffset + (r - 30) / 2, C, 30);
        y += r;
        heightLeft -= r;
    }

    statsTop = y + 14;
    updateScrollBar();
}

int TimingPanel::statsHeight() const
{
    if (! hasStats)
        return 0;
    const int speakers = (int) juce::jmin (stats.perSpeaker.size(), speakerNames.size());
    // Must match statsTexts: 1 px separator, 10 px space, 22 px title, 4 px gap, 26 px per timing
    // row and per named speaker, and 8 + 40 px for the note when timing is off. With the eight
    // timing rows and two speakers, that is 37 + 260 = 297 px.
    return 1 + 10 + 22 + 4 + rowHeight * ((int) timingRows (stats).size() + speakers) + (timingOn ? 0 : 8 + 40);
}

int TimingPanel::contentHeight() const
{
    return statsTop + statsHeight() + bottomMargin;
}

void TimingPanel::updateScrollBar()
{
    const int height = getHeight(), content = contentHeight();
    const bool scrolls = content > height && height > 0;
    const int offset = scrolls ? juce::jlimit (0, content - height, scrollOffset) : 0;
    scrollBar.setBounds (getWidth() - 12, 2, 8, juce::jmax (0, height - 4));
    scrollBar.setRangeLimits (0.0, (double) content, juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) offset, (double) height, juce::dontSendNotification);
    scrollBar.setVisible (scrolls);
    // setScrollOffset re-runs resized, which calls back here; that second pass finds the offset
    // unchanged and stops.
    if (offset != scrollOffset)
        setScrollOffset (offset);
}

void TimingPanel::setScrollOffset (int pixels)
{
    const int offset = juce::jlimit (0, juce::jmax (0, contentHeight() - getHeight()), pixels);
    if (offset == scrollOffset)
        return;
    scrollOffset = offset;
    resized();
    repaint();
}

void TimingPanel::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    setScrollOffset (juce::roundToInt (newRangeStart));
}

void TimingPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! scrollBar.isVisible())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    // 160 px per unit of deltaY; a positive deltaY lowers the offset and brings earlier content
    // into view, e.g. 0.25 scrolls up 40 px.
    setScrollOffset (scrollOffset - juce::roundToInt (wheel.deltaY * 160.0f));
}

std::vector<TimingPanel::StatsText> TimingPanel::statsTexts() const
{
    std::vector<StatsText> texts;
    if (! hasStats)
        return texts;

    juce::Rectangle<int> area (left, statsTop, contentWidth(), statsHeight());
    area.removeFromTop (1 + 10);  // the separator and the space under it
    texts.push_back ({ timingStatsTitle(), area.removeFromTop (22), juce::Font (15.0f, juce::Font::bold), secondaryText,
                       juce::Justification::centredLeft });
    area.removeFromTop (4);

    // Values are right-aligned across the whole row, over the label if they must.
    const auto labelAndValue = [&] (const juce::String& label, int indent, juce::Colour labelColour,
                                    const juce::String& value, juce::Colour valueColour, const juce::Font& font)
    {
        const auto row = area.removeFromTop (rowHeight);
        texts.push_back ({ label, row.withTrimmedLeft (indent), font, labelColour, juce::Justification::centredLeft });
        texts.push_back ({ value, row, font, valueColour, juce::Justification::centredRight, true });
    };
    for (const auto& row : timingRows (stats))
        labelAndValue (row.label, row.sub ? 12 : 0, row.sub ? palette::dim : secondaryText, row.value,
                       row.sub ? secondaryText : palette::text, juce::Font (row.sub ? 15.0f : 16.0f));
    // Only speakers with both a share and a name get a row, the same count statsHeight uses.
    for (size_t i = 0; i < stats.perSpeaker.size() && i < speakerNames.size(); ++i)
        labelAndValue (speakerNames[i], 12, palette::dim, speakerShareText (stats.perSpeaker[i]), secondaryText,
                       juce::Font (15.0f));

    if (! timingOn)
    {
        area.removeFromTop (8);
        texts.push_back ({ timingOffNote(), area.removeFromTop (40), juce::Font (15.0f), palette::dim,
                           juce::Justification::topLeft, false, 2 });
    }
    return texts;
}

void TimingPanel::paint (juce::Graphics& g)
{
    g.fillAll (palette::bg);
    g.setColour (palette::line);
    drawOpenFrame (g, getLocalBounds());

    if (! hasStats)
        return;

    juce::Graphics::ScopedSaveState state (g);
    // The areas are in content coordinates; the saved state drops this shift when paint returns.
    g.addTransform (juce::AffineTransform::translation (0.0f, (float) -scrollOffset));
    g.setColour (palette::line);
    g.fillRect (left, statsTop, contentWidth(), 1);

    for (const auto& t : statsTexts())
    {
        g.setFont (t.font);
        g.setColour (t.colour);
        if (t.maxLines > 1)
            g.drawFittedText (t.text, t.area, t.justification, t.maxLines);
        else
            g.drawText (t.text, t.area, t.justification, t.ellipsis);
    }
}

} // namespace vl::ui
