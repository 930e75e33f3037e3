#include "ui/PanelKit.h"

#include "ui/Palette.h"

#include <cmath>
#include <cstdio>

namespace vl::ui
{

void setUpPanelHeader (juce::Component& panel, juce::Label& header, const juce::String& text)
{
    header.setText (text, juce::dontSendNotification);
    header.setFont (juce::Font (19.0f, juce::Font::bold));
    header.setColour (juce::Label::textColourId, palette::text);
    panel.addAndMakeVisible (header);
}

int panelHeaderWidth (const juce::Label& header, int contentWidth)
{
    const int textWidth = juce::roundToInt (header.getFont().getStringWidthFloat (header.getText())) + 12;
    return juce::jlimit (0, juce::jmax (0, contentWidth), textWidth);
}

juce::String formatFixed (double value, int decimals)
{
    if (! std::isfinite (value))
        return "-";

    // Rounded here rather than by printf, which rounds halves to even and keeps the sign of a
    // value that rounds to zero.
    const double scale = std::pow (10.0, decimals);
    double rounded = std::abs (value) < 1.0e15 ? std::round (value * scale) / scale : value;
    if (rounded == 0.0)
        rounded = 0.0;

    char text[64];
    std::snprintf (text, sizeof text, "%.*f", decimals, rounded);
    return text;
}

} // namespace vl::ui
