/*
 * Draws one of four prebuilt drawables instead of a face and text. The setters store the file
 * names, solidity and on colour, then call rebuildIcons to parse all four. paintButton only picks
 * one by on state and hover, and draws it centred.
 */
#include "ui/IconButton.h"

#include "ui/Icons.h"
#include "ui/Palette.h"

namespace vl::ui
{
IconButton::IconButton (const juce::String& name) : juce::TextButton (name)
{
    setWantsKeyboardFocus (false);
}

IconButton::~IconButton() = default;

void IconButton::setIcon (const juce::String& fileName, bool solidIcon)
{
    setIcons (fileName, fileName, solidIcon);
}

void IconButton::setIcons (const juce::String& iconFileToUse, const juce::String& onIconFileToUse, bool solidIcons)
{
    iconFile = iconFileToUse;
    onIconFile = onIconFileToUse;
    solid = solidIcons;
    rebuildIcons();
}

void IconButton::setOnColour (juce::Colour colour)
{
    hasOnColour = true;
    onColour = colour;
    setColour (juce::TextButton::buttonOnColourId, colour);
    rebuildIcons();
}

void IconButton::rebuildIcons()
{
    if (iconFile.isEmpty())
        return;

    idleIcon = loadIcon (iconFile, palette::dim, solid);
    hoverIcon = loadIcon (iconFile, palette::text, solid);
    // Without an on colour the on-icons take the same dim and text colours as the off ones.
    onIcon = loadIcon (onIconFile, hasOnColour ? onColour : palette::dim, solid);
    onHoverIcon = loadIcon (onIconFile, hasOnColour ? onColour : palette::text, solid);
    repaint();
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto* icon = (showOn || getToggleState()) ? (highlighted ? onHoverIcon : onIcon).get()
                                                    : (highlighted ? hoverIcon : idleIcon).get();
    if (icon == nullptr)
        return;

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // At most 24 px, keeping 3 px free at each side and 4 at top and bottom. A 30 by 28 button
    // gets 20, and 18 while pressed.
    const float s = juce::jmin (24.0f, w - 6.0f, h - 8.0f) * (down ? 0.9f : 1.0f);
    // A button too small for any icon draws nothing.
    if (s <= 0.0f)
        return;

    icon->drawWithin (g, { w / 2.0f - s / 2.0f, h / 2.0f - s / 2.0f, s, s }, juce::RectanglePlacement::centred,
                      isEnabled() ? 1.0f : disabledIconOpacity);
}

} // namespace vl::ui
