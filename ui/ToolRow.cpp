/*
 * Paints one row of the tools list over a TextButton: a fill for press or hover, a bottom rule,
 * the accent bar for the toggle state, the bold name, and the note right-aligned after it.
 */
#include "ui/ToolRow.h"

#include "ui/Palette.h"

namespace vl::ui
{
namespace
{
const juce::Colour hoverFill { 0xff131313 };
const juce::Colour downFill { 0xff1b1b1b };
const juce::Colour noteText { 0xffc5cacf };
constexpr int barWidth = 3;
constexpr int nameInset = barWidth + 11;
constexpr int rightInset = 14;
} // namespace

ToolRow::ToolRow (const juce::String& toolName) : juce::TextButton (toolName), name (toolName), tab (toolName, true)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

ToolRow::~ToolRow() = default;

void ToolRow::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth();
    const int h = getHeight();

    if (down)
        g.fillAll (downFill);
    else if (highlighted)
        g.fillAll (hoverFill);

    g.setColour (palette::line);
    g.fillRect (0, h - 1, w, 1);

    if (getToggleState())
    {
        g.setColour (palette::accent);
        // Ends 1 px short of the bottom so the rule under the row stays visible.
        g.fillRect (0, 0, juce::jmin (w, barWidth), h - 1);
    }

    const juce::Font nameFont (16.0f, juce::Font::bold);
    // The name gets its measured width plus 4 px, capped to the room between the insets and never
    // negative, and the note starts 12 px after it.
    const int nameWidth = juce::jmin (juce::roundToInt (nameFont.getStringWidthFloat (name)) + 4,
                                      juce::jmax (0, w - nameInset - rightInset));
    g.setFont (nameFont);
    g.setColour (palette::text);
    g.drawText (name, nameInset, 0, nameWidth, h - 1, juce::Justification::centredLeft, false);

    const int noteX = nameInset + nameWidth + 12;
    g.setFont (juce::Font (15.0f));
    g.setColour (highlighted ? palette::text : noteText);
    g.drawText (note, noteX, 0, juce::jmax (0, w - rightInset - noteX), h - 1, juce::Justification::centredRight, true);
}

} // namespace vl::ui
