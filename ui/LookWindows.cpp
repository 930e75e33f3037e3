#include "ui/Look.h"

#include "ui/Palette.h"

#include <algorithm>

// Alert boxes and the frames of windows that have no title bar of their own (the file choosers).

namespace vl::ui
{
namespace
{
// The framework lays an alert's text out beside an icon column this wide, from its top.
constexpr int alertIconColumn = 80;
constexpr int alertTextTop = 30;
} // namespace

juce::Rectangle<float> Look::alertIconArea()
{
    return { 22.0f, 24.0f, 36.0f, 36.0f };
}

void Look::drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area)
{
    if (type == juce::MessageBoxIconType::NoIcon || area.isEmpty())
        return;

    // A shape with its sign cut out of it: an amber triangle with "!", or a teal disc with "?" or "i".
    juce::Path icon;
    char sign = '!';
    auto signArea = area;
    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
        icon = icon.createPathWithRoundedCorners (3.0f);
        signArea = area.withTrimmedTop (area.getHeight() * 0.3f).withTrimmedBottom (area.getHeight() * 0.05f);
        g.setColour (palette::amber);
    }
    else
    {
        icon.addEllipse (area);
        sign = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
        signArea = area.reduced (area.getWidth() * 0.15f);
        g.setColour (palette::accent);
    }

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (juce::Font (signArea.getHeight() * 0.9f, juce::Font::bold), juce::String::charToString (sign),
                          signArea.getX(), signArea.getY(), signArea.getWidth(), signArea.getHeight(),
                          juce::Justification::centred, 1);
    glyphs.createPath (icon);
    icon.setUsingNonZeroWinding (false);
    g.fillPath (icon);
}

void Look::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                         juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRect (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (bounds, 1);

    const bool hasIcon = alert.getAlertType() != juce::MessageBoxIconType::NoIcon;
    drawAlertIcon (g, alert.getAlertType(), alertIconArea());

    // The text where the framework's layout expects it: right of the icon column, under the top.
    const int left = hasIcon ? alertIconColumn : 0;
    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + 1 + left, alertTextTop, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}

void Look::drawResizableWindowBorder (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                      juce::ResizableWindow&)
{
    // Only windows without a title bar of the system's have a border: a frame in the outline colour.
    g.setColour (palette::outline);
    for (int i = 0; i < border.getTop() && i * 2 < std::min (w, h); ++i)
        g.drawRect (i, i, w - 2 * i, h - 2 * i, 1);
}

} // namespace vl::ui
