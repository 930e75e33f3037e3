/*
 * Draws a tools-dock tab and splits its presses between the button and the optional close cross.
 * mouseDown decides where a press belongs, mouseUp either hands it back to the button or posts
 * onClose, and paintButton uses the last pointer position to light the cross.
 */
#include "ui/DockTab.h"

#include "ui/Palette.h"

namespace vl::ui
{
namespace
{
const juce::Colour unselectedAttached { 0xff0d0f10 };
constexpr float captionFont = 15.0f;
constexpr int captionHeight = 28;
} // namespace

DockTab::DockTab (const juce::String& caption, bool hasCloseCross) : juce::Button (caption), hasClose (hasCloseCross)
{
    setButtonText (caption);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

DockTab::~DockTab() = default;

int DockTab::idealWidth() const
{
    // A caption 60 px wide gives 110 with a cross and 90 without.
    return juce::roundToInt (juce::Font (captionFont).getStringWidthFloat (getButtonText())) + (hasClose ? 50 : 30);
}

juce::Rectangle<float> DockTab::closeZone() const
{
    if (! hasClose)
        return {};
    // A 20 px square 6 px in from the right edge and 4 px from the top; on a 100 px tab it spans x
    // 74..94.
    return { (float) getWidth() - 26.0f, 4.0f, 20.0f, 20.0f };
}

void DockTab::mouseMove (const juce::MouseEvent& e)
{
    juce::Button::mouseMove (e);
    lastMouse = e.position;
    // Repainting on every move lets the cross light up as soon as the pointer enters its zone.
    repaint();
}

void DockTab::mouseDown (const juce::MouseEvent& e)
{
    lastMouse = e.position;
    closePending = closeZone().contains (e.position);
    // Skipping the button here means it never saw the press, so mouseUp must not forward this
    // release to it either.
    if (! closePending)
        juce::Button::mouseDown (e);
}

void DockTab::mouseUp (const juce::MouseEvent& e)
{
    if (! closePending)
    {
        juce::Button::mouseUp (e);
        return;
    }

    closePending = false;
    // The close happens only if the release is also over the cross; releasing elsewhere cancels
    // it.
    if (closeZone().contains (e.position) && onClose)
    {
        // The SafePointer lets the posted call do nothing if the tab is deleted before it runs.
        juce::Component::SafePointer<DockTab> tab (this);
        juce::MessageManager::callAsync ([tab] {
            if (tab != nullptr && tab->onClose)
                tab->onClose();
        });
    }
}

void DockTab::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth();

    if (attached)
    {
        g.fillAll (selected ? palette::bg : unselectedAttached);
        g.setColour (palette::line);
        g.fillRect (0, 0, w, 1);
        g.fillRect (0, 0, 1, getHeight());
        g.fillRect (w - 1, 0, 1, getHeight());
    }
    else
    {
        g.fillAll (down ? palette::faceDown : highlighted ? palette::faceOver : palette::face);
    }

    int captionWidth = w;
    if (hasClose)
    {
        const bool hot = isOver() && closeZone().contains (lastMouse);
        g.setColour (hot ? palette::text : palette::dim);
        g.drawLine ((float) w - 20.0f, 10.0f, (float) w - 12.0f, 18.0f, 1.6f);
        g.drawLine ((float) w - 12.0f, 10.0f, (float) w - 20.0f, 18.0f, 1.6f);
        // The caption's box loses up to 22 px at the right so the text stays clear of the cross.
        captionWidth -= juce::jmin (w, 22);
    }

    g.setColour ((attached && selected) || highlighted ? palette::text : palette::dim);
    g.setFont (juce::Font (captionFont));
    g.drawText (getButtonText(), juce::Rectangle<int> (0, 0, captionWidth, captionHeight), juce::Justification::centred,
                true);
}

} // namespace vl::ui
