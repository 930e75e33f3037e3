/*
 * Draws an on/off toggle button as one of four SVG toggle icons, chosen by toggle state and hover,
 * scaled into a centred square that shrinks slightly while the button is held down.
 */
#include "ui/PowerSwitch.h"

#include "ui/Icons.h"
#include "ui/Palette.h"

namespace vl::ui
{
PowerSwitch::PowerSwitch (const juce::String& name) : juce::ToggleButton (name)
{
    setWantsKeyboardFocus (false);
    setClickingTogglesState (true);

    // The slots follow paintButton's lookup of state times two plus hover: off, off hovered, on,
    // on hovered.
    icons[0] = loadIcon ("toggle-left.svg", palette::dim, false);
    icons[1] = loadIcon ("toggle-left.svg", palette::text, false);
    icons[2] = loadIcon ("toggle-right.svg", palette::accent, false);
    icons[3] = loadIcon ("toggle-right.svg", palette::accent.brighter (0.3f), false);
}

PowerSwitch::~PowerSwitch() = default;

void PowerSwitch::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& icon = icons[(getToggleState() ? 2 : 0) + (highlighted ? 1 : 0)];
    if (icon == nullptr)
        return;

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // The square is capped at 34 px and at the button's smaller side; held down, a 34 px square
    // becomes about 31.3 px.
    const float s = juce::jmin (34.0f, w, h) * (down ? 0.92f : 1.0f);
    if (s <= 0.0f)
        return;

    // The icons are drawn in their 24-unit view box.
    const auto placement = juce::AffineTransform::scale (s / 24.0f).translated (w / 2.0f - s / 2.0f, h / 2.0f - s / 2.0f);
    icon->draw (g, isEnabled() ? 1.0f : disabledIconOpacity, placement);
}

} // namespace vl::ui
